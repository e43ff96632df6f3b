/*
 * Opens a table by reading its header and following its chain of data blocks in the constructor,
 * then hands out records one at a time. The header pass works out field offsets and the block
 * size; the chain pass uses them to check each linked block and list the ones that hold records.
 * next() loads listed blocks one by one into a shared buffer and points at the current record in
 * it. The value readers decode straight from that pointer, so they need a next() that returned
 * true.
 */
#include "ParadoxFile.h"

#include "KaoqinError.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The fixed part of every header; tables of version 4.0 and later add 0x20 bytes to it.
constexpr qsizetype commonHeaderSize = 0x58;
constexpr qsizetype dataHeaderSize = 0x78;
constexpr int blockHeaderSize = 6;
// In the common part's encryption field, this value means that the real one stands in the
// extension, at 0x5c.
constexpr quint32 encryptionInDataHeader = 0xff00ff00;

quint8 byteAt(const QByteArray &bytes, qsizetype at)
{
    return quint8(bytes.at(at));
}

// Low byte first: 58 00 gives 0x0058, or 88. The range is not checked, so callers first make sure
// that both bytes are there.
quint16 word(const QByteArray &bytes, qsizetype at)
{
    return quint16(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}

quint32 longWord(const QByteArray &bytes, qsizetype at)
{
    // The cast comes before the shift because a high word of 0x8000 or more would otherwise shift
    // into the sign bit of an int.
    return word(bytes, at) | quint32(word(bytes, at + 2)) << 16;
}

bool isBlockSize(int kilobytes)
{
    return kilobytes == 1 || kilobytes == 2 || kilobytes == 3 || kilobytes == 4 || kilobytes == 8 || kilobytes == 16
           || kilobytes == 32;
}

int fieldLength(ParadoxType type, int declared)
{
    // A BCD field's size byte gives its decimals; the field always takes 17 bytes.
    return type == ParadoxType::Bcd ? 17 : declared;
}

} // namespace

// The order matters: readHeader() compares its sizes with m_fileSize, and walkChain() divides by
// the record size and seeks by the sizes readHeader() has set.
ParadoxFile::ParadoxFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw KaoqinError(tr("The file %1 does not exist").arg(path));
    if (!info.isFile() || !m_file.open(QIODevice::ReadOnly))
        throw KaoqinError(tr("The file %1 cannot be read").arg(path));
    m_fileSize = m_file.size();
    readHeader();
    walkChain();
}

QString ParadoxFile::version() const
{
    if (m_versionByte == 3)
        return QStringLiteral("3.0");
    if (m_versionByte == 4)
        return QStringLiteral("3.5");
    if (m_versionByte <= 9)
        return QStringLiteral("4.0");
    if (m_versionByte <= 11)
        return QStringLiteral("5.0");
    return QStringLiteral("7.0");
}

void ParadoxFile::fail(const QString &problem) const
{
    throw KaoqinError(tr("The file %1 %2").arg(m_path, problem));
}

// Returns exactly size bytes or throws; a short read counts as a failure, so the uninitialized
// buffer never reaches a caller partly filled.
QByteArray ParadoxFile::readAt(qint64 offset, qint64 size, const QString &what)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (!m_file.seek(offset) || m_file.read(bytes.data(), size) != size)
        fail(tr("cannot be read at %1 (byte %2): %3").arg(what).arg(offset).arg(m_file.errorString()));
    return bytes;
}

// Blocks count from 1, as 0 ends the chain. With a 2048-byte header and 4096-byte blocks, block 3
// starts at 2048 + 2 * 4096 = 10240.
qint64 ParadoxFile::blockOffset(int number) const
{
    return m_headerSize + qint64(number - 1) * m_blockSize;
}

void ParadoxFile::readHeader()
{
    if (m_fileSize < commonHeaderSize)
        fail(tr("is not a Paradox table: it is shorter than a table's header"));
    QByteArray head = readAt(0, commonHeaderSize, tr("its header"));
    m_recordSize = word(head, 0x00);
    m_headerSize = word(head, 0x02);
    const int fileType = byteAt(head, 0x04);
    const int blockKilobytes = byteAt(head, 0x05);
    const quint32 records = longWord(head, 0x06);
    m_fileBlocks = word(head, 0x0c);
    m_firstBlock = word(head, 0x0e);
    const int fieldCount = word(head, 0x21);
    m_keyed = fileType == 0 && word(head, 0x23) > 0;
    m_versionByte = byteAt(head, 0x39);
    // These checks come before the values are used: a record size of 0 would divide by zero in
    // walkChain(), and a header shorter than its common part would leave the fixed offsets below
    // outside the second read.
    if (fileType > 8 || !isBlockSize(blockKilobytes) || m_versionByte < 3 || m_versionByte > 15
        || m_recordSize == 0 || m_headerSize < commonHeaderSize || fieldCount == 0)
        fail(tr("is not a Paradox table"));
    if (fileType != 0 && fileType != 2)
        fail(tr("is a Paradox index or other Paradox file, not a table (.db)"));
    if (m_versionByte > 12)
        fail(tr("is a Paradox table of a version after 7 (version byte %1), which this import does not read")
                 .arg(m_versionByte));
    m_blockSize = blockKilobytes * 1024;
    // Computed in 64 bits: 65,535 blocks of 32 KB plus a large header exceed an int. A longer file
    // is accepted; a shorter one is not, so every block number up to m_fileBlocks lies within the
    // file.
    const qint64 expected = m_headerSize + qint64(m_fileBlocks) * m_blockSize;
    if (m_fileSize < expected)
        fail(tr("is truncated: %1 bytes of the %2 its header announces").arg(m_fileSize).arg(expected));
    if (records > quint32(std::numeric_limits<qint32>::max()))
        fail(tr("is damaged: its header counts %1 records").arg(records));
    m_recordCount = records;

    // The whole header is in the file now; versions from 4.0 keep a code page and the
    // password's mark in an extension of the common part.
    head = readAt(0, m_headerSize, tr("its header"));
    const bool extended = m_versionByte >= 5;
    if (extended && m_headerSize < dataHeaderSize)
        fail(tr("is not a Paradox table: its header is not valid"));
    quint32 encryption = longWord(head, 0x25);
    if (encryption == encryptionInDataHeader)
        encryption = extended ? longWord(head, 0x5c) : 0;
    if (encryption != 0)
        fail(tr("is protected by a password; this import does not decrypt tables. Remove the password "
                "in the old program's database tool (Paradox or Database Desktop), then import the table again"));
    m_codePage = extended ? word(head, 0x6a) : 0;

    qsizetype at = extended ? dataHeaderSize : commonHeaderSize;
    // Each field takes two bytes here, type then size. Checking them all at once lets the loop
    // read without further tests.
    if (at + qsizetype(fieldCount) * 2 > head.size())
        fail(tr("is not a Paradox table: its header is not valid"));
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i, at += 2) {
        // A type byte that the enum does not list is kept as it is, not refused here.
        const auto type = ParadoxType(byteAt(head, at));
        const int length = fieldLength(type, byteAt(head, at + 1));
        if (length <= 0)
            fail(tr("is not a Paradox table: field %1 has no size").arg(i + 1));
        m_fields.append({QByteArray(), type, offset, length});
        offset += length;
    }
    // Lengths 4, 10 and 8 give offsets 0, 4 and 14 and need a record size of 22. This equality
    // keeps every field inside its record, which the value readers rely on.
    if (offset != m_recordSize)
        fail(tr("is not a Paradox table: its fields do not fill its records"));
    readFieldNames(head, at);
}

// After the field types: a pointer to the table name, one pointer per field name (their
// values mean nothing in the file), the table name, then the field names, each ended by
// a zero byte.
void ParadoxFile::readFieldNames(const QByteArray &header, qsizetype at)
{
    const qsizetype tableNameLength = m_versionByte >= 12 ? 261 : 79;
    at += 4 + qsizetype(m_fields.size()) * 4 + tableNameLength;
    for (ParadoxField &field : m_fields) {
        // The start is tested first because the skip above can pass the header's end. A name
        // without its zero byte is refused; an empty name is not.
        const qsizetype end = at < header.size() ? header.indexOf('\0', at) : -1;
        if (end < 0)
            fail(tr("is not a Paradox table: its header is not valid"));
        field.name = header.mid(at, end - at);
        at = end + 1;
    }
}

void ParadoxFile::walkChain()
{
    const int capacity = (m_blockSize - blockHeaderSize) / m_recordSize;
    if (capacity < 1)
        fail(tr("is not a Paradox table: its records are larger than its blocks"));
    // One entry more than there are blocks, so that block numbers serve as indexes; entry 0 stays
    // unused.
    QList<bool> seen(m_fileBlocks + 1, false);
    qint64 inChain = 0;
    int previous = 0;
    for (int number = m_firstBlock; number != 0;) {
        const QString from = previous ? tr("block %1").arg(previous) : tr("its header");
        if (number > m_fileBlocks)
            fail(tr("is damaged: %1 points to block %2, beyond the %3 blocks of the file")
                     .arg(from)
                     .arg(number)
                     .arg(m_fileBlocks));
        // Without this test a chain that returns to an earlier block would never end. It follows
        // the range test, which keeps the index valid.
        if (seen.at(number))
            fail(tr("is damaged: its chain of data blocks loops (%1 points back to block %2)").arg(from).arg(number));
        seen[number] = true;
        const QByteArray head = readAt(blockOffset(number), blockHeaderSize, tr("block %1").arg(number));
        // The block's added-data size: the bytes of its records after the first one.
        const int added = qint16(word(head, 4));
        // With 100-byte records, 300 means four records, 0 one and -100 none. The first test is
        // needed because -200 would pass the second: -100 % 100 is 0.
        if (added < -m_recordSize || (added + m_recordSize) % m_recordSize != 0)
            fail(tr("is damaged: block %1 gives its records as %2 bytes, not a whole number of %3-byte records")
                     .arg(number)
                     .arg(added + m_recordSize)
                     .arg(m_recordSize));
        const int records = (added + m_recordSize) / m_recordSize;
        if (records > capacity)
            fail(tr("is damaged: block %1 claims %2 records, but only %3 fit in it").arg(number).arg(records).arg(capacity));
        // An empty block is left out of the list, but its link is still followed.
        if (records > 0)
            m_chain.append({number, records});
        inChain += records;
        previous = number;
        number = word(head, 0);
    }
    if (inChain != m_recordCount)
        fail(tr("is damaged: its header counts %1 records, its chain of data blocks holds %2")
                 .arg(m_recordCount)
                 .arg(inChain));
}

// The position starts before the first block, so the first call loads one. After the last record,
// further calls keep returning false and leave the record and its number unchanged.
bool ParadoxFile::next()
{
    while (m_chainAt < 0 || m_inBlock >= m_chain.at(m_chainAt).records) {
        if (m_chainAt + 1 >= m_chain.size())
            return false;
        const Block &block = m_chain.at(++m_chainAt);
        // Replaces the previous block's bytes, so m_record must be set again below.
        m_block = readAt(blockOffset(block.number) + blockHeaderSize, qint64(block.records) * m_recordSize,
                         tr("block %1").arg(block.number));
        m_inBlock = 0;
    }
    m_record = m_block.constData() + qsizetype(m_inBlock) * m_recordSize;
    ++m_inBlock;
    ++m_read;
    return true;
}

// A stored zero is not empty: with the sign bit flipped, a short 0 is 80 00. Ask this before
// decoding, since an empty short would read as -32768 and an empty number as NaN.
bool ParadoxFile::isNull(const ParadoxField &field) const
{
    const char *data = m_record + field.offset;
    if (field.type == ParadoxType::Alpha)
        return data[0] == '\0';
    return std::all_of(data, data + field.length, [](char byte) { return byte == '\0'; });
}

QByteArray ParadoxFile::alpha(const ParadoxField &field) const
{
    const char *data = m_record + field.offset;
    // The length limit matters for text that fills its field and has no zero byte. The result is a
    // copy and outlives the next block load.
    return QByteArray(data, qsizetype(qstrnlen(data, uint(field.length))));
}

// Numbers are stored big-endian with the sign bit flipped, so that their bytes sort as
// their values do.
qint32 ParadoxFile::integer(const ParadoxField &field) const
{
    const char *data = m_record + field.offset;
    // 80 05 becomes 5, and 7F FF becomes -1.
    if (field.length == 2)
        return qint16(qFromBigEndian<quint16>(data) ^ 0x8000u);
    if (field.length == 4)
        return qint32(qFromBigEndian<quint32>(data) ^ 0x80000000u);
    return 0;
}

double ParadoxFile::number(const ParadoxField &field) const
{
    if (field.length != 8)
        return 0;
    quint64 bits = qFromBigEndian<quint64>(m_record + field.offset);
    // Positive values have the sign bit set; negative ones have every bit inverted.
    bits = (bits & (quint64(1) << 63)) ? bits ^ (quint64(1) << 63) : ~bits;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
