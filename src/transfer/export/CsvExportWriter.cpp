/*
 * Passes field names and values to a CsvWriter and ends each record after its last field.
 */
#include "CsvExportWriter.h"

#include "ValueText.h"

CsvExportWriter::CsvExportWriter(QIODevice &device, const QString &name)
    : m_csv(device, name)
{
}

void CsvExportWriter::writeHeader(const FieldDefs &fields)
{
    m_csv.writeByteOrderMark();
    for (const FieldDef &field : fields)
        m_csv.addField(field.name);
    m_csv.endRecord();
}

void CsvExportWriter::writeRow(const QList<QVariant> &values)
{
    // Each view may point into m_scratch, so it holds only until the next value is turned into
    // text.
    for (const QVariant &value : values)
        m_csv.addField(ValueText::view(value, m_scratch));
    m_csv.endRecord();
}

void CsvExportWriter::finish()
{
    m_csv.flush();
}
