/*
 * Reads a Paradox table through pxlib, one record at a time, into a single reused buffer. Opening
 * checks the header, the file size and the block counts, then works out where each field lies in a
 * record. After that next() fills the buffer, and the value methods decode the bytes at a field's
 * offset in it, so they mean something only after next() has returned true and change with the
 * following call. Errors reported by pxlib arrive through a callback and are kept until fail()
 * adds the last one to its exception.
 */
#include "ParadoxFile.h"

#include "KaoqinError.h"

#include <QFile>
#include <QFileInfo>

#include "PxLib.h"

#include <algorithm>

namespace {

// The user pointer is the ParadoxFile passed to PX_new3. Warnings are dropped, so they cannot
// replace the message of a real error; a later error does replace an earlier one.
void collectError(pxdoc_t *, int type, const char *message, void *file)
{
    if (type != PX_Warning && file)
        static_cast<ParadoxFile *>(file)->reportError(QString::fromLocal8Bit(message).trimmed());
}

// pxlib reads four or eight bytes past the end of a short field to tell an empty value.
constexpr int recordPadding = 8;

} // namespace

ParadoxFile::ParadoxFile(const QString &path)
    : m_path(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw KaoqinError(QStringLiteral("The file %1 does not exist").arg(path));
    if (!info.isFile() || !info.isReadable())
        throw KaoqinError(QStringLiteral("The file %1 cannot be read").arg(path));

    // The document keeps this object's address for its callback, so the object must not move while
    // the document lives; the deleted copy operations ensure that.
    pxdoc_t *doc = PX_new3(collectError, nullptr, nullptr, nullptr, this);
    if (!doc)
        throw KaoqinError(QStringLiteral("Cannot read %1: out of memory").arg(path));
    // Until the open succeeds the document is not in m_doc, because its Closer also calls
    // PX_close; here only PX_delete is due.
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        PX_delete(doc);
        fail(QStringLiteral("is not a Paradox table"));
    }
    // From here on m_doc owns the document, and a fail() thrown later in this constructor still
    // closes it.
    m_doc.reset(doc);
    const pxhead_t *head = m_doc->px_head;
    if (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB)
        fail(QStringLiteral("is a Paradox index or other Paradox file, not a table (.db)"));
    if (head->px_numfields <= 0 || head->px_recordsize <= 0 || head->px_numrecords < 0)
        fail(QStringLiteral("is not a Paradox table: its header is not valid"));
    checkComplete();

    int offset = 0;
    // Fields lie one after another, so each offset is the sum of the lengths before it: lengths
    // 10, 4 and 4 give offsets 0, 10 and 14, and the record size must then be 18.
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t &field = head->px_fields[i];
        if (field.px_flen <= 0)
            fail(QStringLiteral("is not a Paradox table: field %1 has no size").arg(i + 1));
        m_fields.append({QByteArray(field.px_fname ? field.px_fname : ""), field.px_ftype, offset, field.px_flen});
        offset += field.px_flen;
    }
    if (offset != head->px_recordsize)
        fail(QStringLiteral("is not a Paradox table: its fields do not fill its records"));
    m_recordCount = head->px_numrecords;
    m_record = QByteArray(head->px_recordsize + recordPadding, '\0');
}

ParadoxFile::~ParadoxFile() = default;

void ParadoxFile::Closer::operator()(px_doc *doc) const
{
    PX_close(doc);
    PX_delete(doc);
}

void ParadoxFile::fail(const QString &problem) const
{
    QString message = QStringLiteral("The file %1 %2").arg(m_path, problem);
    if (!m_lastError.isEmpty())
        message += QStringLiteral(" (%1)").arg(m_lastError);
    throw KaoqinError(message);
}

// Every block the header counts must be in the file, and the blocks must hold the
// records the header counts; a file cut short fails one or the other.
void ParadoxFile::checkComplete() const
{
    const pxhead_t *head = m_doc->px_head;
    // The block size is given in units of 1024 bytes. A header of 2048 bytes and three blocks of
    // size 4 need 2048 + 3 * 4096 = 14336 bytes; a longer file passes. The products are taken in
    // 64 bits so that they cannot overflow an int.
    const qint64 blockSize = qint64(head->px_maxtablesize) * 1024;
    const qint64 expected = head->px_headersize + qint64(head->px_fileblocks) * blockSize;
    const qint64 size = QFileInfo(m_path).size();
    if (size < expected)
        fail(QStringLiteral("is truncated: %1 bytes of the %2 its header announces").arg(size).arg(expected));

    qint64 inBlocks = 0;
    const auto *blocks = static_cast<const pxpindex_t *>(m_doc->px_indexdata);
    for (int i = 0; i < m_doc->px_indexdatalen; ++i)
        inBlocks += std::max(0, blocks[i].numrecords);
    if (inBlocks != head->px_numrecords)
        fail(QStringLiteral("is damaged: its header counts %1 records, its data blocks hold %2")
                 .arg(head->px_numrecords)
                 .arg(inBlocks));
}

bool ParadoxFile::next()
{
    auto *blocks = static_cast<pxpindex_t *>(m_doc->px_indexdata);
    const int blockCount = m_doc->px_indexdatalen;
    // A loop, because several empty blocks may follow each other. With blocks of 3, 0 and 2
    // records, the fourth call passes over the second block and reads record 0 of the third.
    while (m_block < blockCount && m_inBlock >= blocks[m_block].numrecords) {
        ++m_block;
        m_inBlock = 0;
    }
    if (m_block >= blockCount || m_read >= m_recordCount)
        return false;

    // pxlib finds a record by counting through its list of blocks from the start;
    // showing it the list from the current block on keeps a full read linear.
    m_doc->px_indexdata = blocks + m_block;
    m_doc->px_indexdatalen = blockCount - m_block;
    const char *read = PX_get_record(m_doc.get(), m_inBlock, m_record.data());
    // The full list is put back before the result is looked at, so the document is whole again
    // even when fail() throws.
    m_doc->px_indexdata = blocks;
    m_doc->px_indexdatalen = blockCount;
    if (!read)
        fail(QStringLiteral("cannot be read at record %1").arg(m_read + 1));
    ++m_inBlock;
    ++m_read;
    return true;
}

const char *ParadoxFile::at(const ParadoxField &field) const
{
    return m_record.constData() + field.offset;
}

// An alpha field is empty when its text ends at once, whatever bytes follow. Other types need
// every byte to be zero; Paradox stores numbers with the sign bit flipped, so a real 0 or midnight
// is not taken for empty.
bool ParadoxFile::isNull(const ParadoxField &field) const
{
    const char *data = at(field);
    if (field.type == pxfAlpha)
        return data[0] == '\0';
    return std::all_of(data, data + field.length, [](char byte) { return byte == '\0'; });
}

QByteArray ParadoxFile::alpha(const ParadoxField &field) const
{
    char *value = nullptr;
    if (PX_get_data_alpha(m_doc.get(), const_cast<char *>(at(field)), field.length, &value) <= 0 || !value)
        return {};
    // A text that fills its field may have no zero byte, so the search stops at the field's
    // length. The bytes are copied before pxlib's buffer goes back to pxlib's own free function.
    QByteArray text(value, qsizetype(qstrnlen(value, uint(field.length))));
    m_doc->free(m_doc.get(), value);
    return text;
}

qint32 ParadoxFile::integer(const ParadoxField &field) const
{
    long value = 0;
    PX_get_data_long(m_doc.get(), const_cast<char *>(at(field)), field.length, &value);
    return qint32(value);
}

double ParadoxFile::number(const ParadoxField &field) const
{
    double value = 0;
    PX_get_data_double(m_doc.get(), const_cast<char *>(at(field)), field.length, &value);
    return value;
}
