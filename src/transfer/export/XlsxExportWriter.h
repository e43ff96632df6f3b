#pragma once

#include "ExportWriter.h"

#include <QCoreApplication>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The xlsx export through libxlsxwriter: one worksheet with the field names as a
// frozen header row, text cells, real date and time cells with their number formats,
// and column widths that fit the field sizes (a Chinese character counts two). Rows
// go to disk as they come, so memory stays bounded.
class XlsxExportWriter : public ExportWriter
{
    Q_DECLARE_TR_FUNCTIONS(XlsxExportWriter)

public:
    // The most data rows a worksheet holds below its header.
    static constexpr qint64 maxRows = 1'048'575;

    // Writes the workbook to path; name is the file the office asked for, for messages.
    XlsxExportWriter(const QString &path, QString name);
    ~XlsxExportWriter() override;

    void writeHeader(const FieldDefs &fields) override;
    void writeRow(const QList<QVariant> &values) override;
    void finish() override;

private:
    void check(int error, const QString &what) const;

    QString m_name;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_header = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_time = nullptr;
    lxw_format *m_timeWithMilliseconds = nullptr;
    quint32 m_row = 0;
};
