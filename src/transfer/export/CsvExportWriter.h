#pragma once

#include "CsvWriter.h"
#include "ExportWriter.h"

// The csv export: UTF-8 with a byte-order mark, the field names as the header record.
class CsvExportWriter : public ExportWriter
{
public:
    CsvExportWriter(QIODevice &device, const QString &name);

    void writeHeader(const FieldDefs &fields) override;
    void writeRow(const QList<QVariant> &values) override;
    void finish() override;

private:
    CsvWriter m_csv;
    QString m_scratch;
};
