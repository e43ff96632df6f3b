/*
 * Collects encoded records in m_buffer and hands them to the device in blocks of about 64 KiB, the
 * size being checked at the end of a record. A record is one addField() per field, then
 * endRecord(). The caller must finish with flush(), since nothing else writes the last partial
 * block.
 */
#include "CsvWriter.h"

#include "KaoqinError.h"

#include <QIODevice>

namespace {

constexpr qsizetype bufferSize = 1 << 16;

bool needsQuotes(QStringView text)
{
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

} // namespace

CsvWriter::CsvWriter(QIODevice &device, QString name)
    : m_device(device)
    , m_name(std::move(name))
{
    m_buffer.reserve(bufferSize + 1024);
}

void CsvWriter::writeByteOrderMark()
{
    m_buffer.append("\xEF\xBB\xBF");
}

void CsvWriter::addField(QStringView text)
{
    if (!m_firstField)
        m_buffer.append(',');
    m_firstField = false;
    if (!needsQuotes(text)) {
        append(text);
        return;
    }
    m_buffer.append('"');
    // For example, a"b is written as "a""b".
    append(text.toString().replace(u'"', QStringLiteral("\"\"")));
    m_buffer.append('"');
}

void CsvWriter::append(QStringView text)
{
    const qsizetype used = m_buffer.size();
    // Makes room for the longest possible encoding, then cuts the buffer back to the bytes the
    // encoder produced.
    m_buffer.resize(used + m_encoder.requiredSpace(text.size()));
    const char *end = m_encoder.appendToBuffer(m_buffer.data() + used, text);
    m_buffer.resize(end - m_buffer.constData());
}

void CsvWriter::endRecord()
{
    m_buffer.append("\r\n");
    m_firstField = true;
    if (m_buffer.size() >= bufferSize)
        writeOut();
}

void CsvWriter::flush()
{
    writeOut();
}

void CsvWriter::writeOut()
{
    if (m_buffer.isEmpty())
        return;
    if (m_device.write(m_buffer) != m_buffer.size())
        throw KaoqinError(tr("Cannot write %1: %2").arg(m_name, m_device.errorString()));
    // Keeps the reserved memory for the next block, which clear() would release.
    m_buffer.resize(0);
}
