/*
 * Builds a workbook of one sheet with libxlsxwriter. The constructor creates the workbook and the
 * formats its cells share; writeHeader() must come before the rows, because it fills row 0 and
 * sets m_row to the first data row. writeRow() appends at m_row, and finish() closes the workbook,
 * which is when the library assembles the file. Without finish(), the destructor only frees the
 * workbook.
 */
#include "XlsxExportWriter.h"

#include "DisplayWidth.h"
#include "FieldCodec.h"
#include "KaoqinError.h"
#include "QuietStandardError.h"
#include "ValueText.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Width in characters of the widest value a field holds.
int valueWidth(const FieldDef &field)
{
    return FieldCodec::of(field.kind).widestChars(field);
}

} // namespace

XlsxExportWriter::XlsxExportWriter(const QString &path, QString name)
    : m_name(std::move(name))
{
    lxw_workbook_options options{};
    // In this mode the library lets go of a row once a later one is begun, so cells must be
    // written in rising row order, as the header and m_row ensure.
    options.constant_memory = LXW_TRUE;
    m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_workbook)
        throw KaoqinError(tr("Cannot create the workbook %1").arg(m_name));
    m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    m_header = workbook_add_format(m_workbook);
    m_date = workbook_add_format(m_workbook);
    m_time = workbook_add_format(m_workbook);
    m_timeWithMilliseconds = workbook_add_format(m_workbook);
    if (!m_sheet || !m_header || !m_date || !m_time || !m_timeWithMilliseconds)
        throw KaoqinError(tr("Cannot create the workbook %1: out of memory").arg(m_name));
    format_set_bold(m_header);
    format_set_num_format(m_date, "yyyy-mm-dd");
    format_set_num_format(m_time, "hh:mm:ss");
    format_set_num_format(m_timeWithMilliseconds, "hh:mm:ss.000");
}

XlsxExportWriter::~XlsxExportWriter()
{
    if (m_workbook)
        lxw_workbook_free(m_workbook);
}

void XlsxExportWriter::check(int error, const QString &what) const
{
    if (error != LXW_NO_ERROR)
        throw KaoqinError(tr("Cannot write %1 to %2: %3").arg(what, m_name, QString::fromUtf8(lxw_strerror(lxw_error(error)))));
}

void XlsxExportWriter::writeHeader(const FieldDefs &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const auto column = lxw_col_t(i);
        // A name of three Chinese characters takes 6 columns; beside values 10 characters wide the
        // column becomes 10 + 2 = 12.
        const int width = std::max(DisplayWidth::of(fields.at(i).name), valueWidth(fields.at(i))) + 2;
        check(worksheet_set_column(m_sheet, column, column, width, nullptr), tr("the column widths"));
        check(worksheet_write_string(m_sheet, 0, column, fields.at(i).name.toUtf8().constData(), m_header),
              tr("the header"));
    }
    worksheet_freeze_panes(m_sheet, 1, 0);
    m_row = 1;
}

void XlsxExportWriter::writeRow(const QList<QVariant> &values)
{
    // Row 0 is the header, so m_row is also the number of the data row about to be written:
    // 1,048,575 still passes and the next one is refused.
    if (m_row > maxRows)
        throw KaoqinError(tr("The table has more rows than a worksheet holds (%L1); export it as csv")
                              .arg(maxRows));
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        const auto column = lxw_col_t(i);
        int error = LXW_NO_ERROR;
        switch (value.typeId()) {
        case QMetaType::QString:
            // An empty text leaves its cell unwritten, just as an invalid value does in the
            // default branch.
            if (!value.toString().isEmpty())
                error = worksheet_write_string(m_sheet, m_row, column, value.toString().toUtf8().constData(), nullptr);
            break;
        case QMetaType::QDate: {
            // Spreadsheet dates start in 1900; an earlier date stays text.
            const QDate date = value.toDate();
            lxw_datetime cell{date.year(), date.month(), date.day(), 0, 0, 0.0};
            error = date.year() >= 1900
                        ? worksheet_write_datetime(m_sheet, m_row, column, &cell, m_date)
                        : worksheet_write_string(m_sheet, m_row, column, ValueText::of(date).toUtf8().constData(), nullptr);
            break;
        }
        case QMetaType::QTime: {
            const QTime time = value.toTime();
            // With a zero date the cell holds a time alone. 08:30:15.250 passes 15.25 seconds and
            // takes the format with milliseconds, which would otherwise not show.
            lxw_datetime cell{0, 0, 0, time.hour(), time.minute(), time.second() + time.msec() / 1000.0};
            error = worksheet_write_datetime(m_sheet, m_row, column, &cell,
                                             time.msec() ? m_timeWithMilliseconds : m_time);
            break;
        }
        default:
            break;
        }
        // The test is repeated here so that the row's text is built only for a failure, not for
        // each cell.
        if (error != LXW_NO_ERROR)
            check(error, tr("row %1").arg(m_row));
    }
    ++m_row;
}

void XlsxExportWriter::finish()
{
    // Closing frees the workbook even when it fails, so the pointer is given up first; otherwise
    // the destructor would free it a second time.
    lxw_workbook *workbook = std::exchange(m_workbook, nullptr);
    int reason = 0;
    const int error = QuietStandardError::around([&] {
        // A successful call need not reset errno, so it is cleared first, and it is read before
        // the calls that restore standard error can change it.
        errno = 0;
        const int closed = workbook_close(workbook);
        reason = errno;
        return closed;
    });
    // The library's own code says only that the zip file failed; the system says why.
    if (error != LXW_NO_ERROR && reason != 0)
        throw KaoqinError(tr("Cannot write %1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(reason))));
    // Reached with an error only when the system gave no reason; the library's own message is used
    // then.
    check(error, tr("the workbook"));
}
