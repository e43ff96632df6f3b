/*
 * Writes the sheet with libxlsxwriter in constant-memory mode, where a row is flushed once a later
 * one is begun, so cells must go in row by row from the top. A first pass over the lines measures
 * the label columns and a second writes the cells. Sheet turns the library's error codes into
 * exceptions that name the shown path. The file is put together only by workbook_close, whose
 * result decides whether the write succeeded.
 */
#include "ReportXlsx.h"

#include "DisplayWidth.h"
#include "KaoqinError.h"
#include "QuietStandardError.h"
#include "ReportTable.h"

#include <QCoreApplication>
#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Frees the workbook when an exception leaves write before workbook_close has taken it over.
struct WorkbookFree
{
    void operator()(lxw_workbook *workbook) const { lxw_workbook_free(workbook); }
};

class Sheet
{
public:
    Sheet(lxw_worksheet *sheet, const QString &path)
        : m_sheet(sheet)
        , m_path(path)
    {
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw KaoqinError(QCoreApplication::translate("ReportXlsx", "Cannot write the report to %1: %2").arg(m_path, QString::fromUtf8(lxw_strerror(error))));
    }
    void text(lxw_row_t row, lxw_col_t column, const QString &value, lxw_format *format = nullptr) const
    {
        check(worksheet_write_string(m_sheet, row, column, value.toUtf8().constData(), format));
    }
    void number(lxw_row_t row, lxw_col_t column, double value, lxw_format *format = nullptr) const
    {
        check(worksheet_write_number(m_sheet, row, column, value, format));
    }
    void date(lxw_row_t row, lxw_col_t column, const QDate &date, lxw_format *format) const
    {
        if (!date.isValid())
            return;
        lxw_datetime cell{date.year(), date.month(), date.day(), 0, 0, 0.0};
        check(worksheet_write_datetime(m_sheet, row, column, &cell, format));
    }

    lxw_worksheet *m_sheet;
    QString m_path;
};

} // namespace

namespace ReportXlsx {

void write(const ReportTable &table, const QString &path, const QString &shownPath)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(
        workbook_new_opt(QFile::encodeName(path).constData(), &options));
    // A workbook that could not be created gives a null worksheet too, so one check covers both
    // failures.
    lxw_worksheet *worksheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!worksheet)
        throw KaoqinError(QCoreApplication::translate("ReportXlsx", "Cannot create the workbook %1").arg(shownPath));
    // The formats belong to the workbook and are freed with it.
    lxw_format *bold = workbook_add_format(workbook.get());
    lxw_format *hours = workbook_add_format(workbook.get());
    lxw_format *date = workbook_add_format(workbook.get());
    format_set_bold(bold);
    // A spreadsheet keeps a duration as a fraction of a day, so 90 minutes are stored as 90 / 1440
    // = 0.0625. The brackets stop the hours from wrapping at 24.
    format_set_num_format(hours, "[h]:mm");
    format_set_num_format(date, "yyyy-mm-dd");
    const Sheet sheet(worksheet, shownPath);

    const QStringList headers = table.headers();
    const auto labelCount = lxw_col_t(table.report().labelFields.size());
    QList<int> widths;
    // The minimum of 10 is the length of a yyyy-mm-dd date, so the date columns need no measuring
    // of their own.
    for (const QString &header : headers)
        widths << std::max(DisplayWidth::of(header), 10);
    for (const Report::Line &line : table.report().lines) {
        const QStringList cells = table.cells(line);
        for (qsizetype i = 0; i < labelCount; ++i)
            widths[i] = std::max(widths[i], DisplayWidth::of(cells.at(i)));
    }
    sheet.text(0, 0, table.title(), bold);
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const auto column = lxw_col_t(i);
        sheet.check(worksheet_set_column(worksheet, column, column, widths.at(i) + 2, nullptr));
        sheet.text(2, column, headers.at(i), bold);
    }
    // Rows count from 0: the title is in row 0, row 1 stays empty and the headers are in row 2, so
    // the first three rows stay in view and the lines start at row 3.
    worksheet_freeze_panes(worksheet, 3, 0);

    lxw_row_t row = 3;
    for (const Report::Line &line : table.report().lines) {
        const QStringList cells = table.cells(line);
        for (lxw_col_t i = 0; i < labelCount; ++i)
            sheet.text(row, i, cells.at(i));
        sheet.number(row, labelCount, double(line.classes));
        // Whole minutes, as the other forms show them.
        sheet.number(row, labelCount + 1, double((line.milliseconds + 30'000) / 60'000) / (24 * 60), hours);
        // Rows without a date say so in the date columns, as the other forms do.
        for (const int i : {2, 3}) {
            // Offsets 2 and 3 after the labels are the first and last date. An undated line has
            // "no date" in the first and an empty text in the last, which is left unwritten.
            const QDate &day = i == 2 ? line.first : line.last;
            if (day.isValid())
                sheet.date(row, labelCount + i, day, date);
            else if (!cells.at(labelCount + i).isEmpty())
                sheet.text(row, labelCount + i, cells.at(labelCount + i));
        }
        ++row;
    }
    int reason = 0;
    const lxw_error closed = QuietStandardError::around([&] {
        // Cleared so that an error left by an earlier call is not given as the reason.
        errno = 0;
        // workbook_close frees the workbook even when it fails, so ownership is released first;
        // otherwise the deleter would free it a second time.
        const lxw_error result = workbook_close(workbook.release());
        // Read straight after the close, before another call can change it.
        reason = errno;
        return result;
    });
    // The library's own code says only that the zip file failed; the system says why.
    if (closed != LXW_NO_ERROR)
        throw KaoqinError(QCoreApplication::translate("ReportXlsx", "Cannot write the report to %1: %2")
                              .arg(shownPath, reason ? QString::fromLocal8Bit(std::strerror(reason))
                                                     : QString::fromUtf8(lxw_strerror(closed))));
}

} // namespace ReportXlsx
