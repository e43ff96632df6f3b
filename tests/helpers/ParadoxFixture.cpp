/*
 * Feeds rows through pxlib into a table file, then patches the closed file by offset for what
 * pxlib does not write itself. The constructor creates the document and its field list, append()
 * packs one row at a time into a shared record buffer, and close() releases the document before it
 * sets the version byte. The static functions hold no state: they take a path, read the shape with
 * layout(), and open the file anew for their own edit. They are meant for a file that close() has
 * finished. Numbers in the header and block headers are little-endian.
 */
#include "ParadoxFixture.h"

#include "Gbk.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// Paradox counts days from 1 January of year 1, which is day 1.
constexpr qint64 julianDayOfDayZero = 1721425;
// A double, because a timestamp is stored as one: about 738,000 days for a present-day date give
// some 6.4e13 milliseconds, far past 32 bits but still exact in a double.
constexpr double msPerDay = 86'400'000.0;

int pxType(ParadoxFixture::Type type)
{
    switch (type) {
    case ParadoxFixture::Type::Alpha: return pxfAlpha;
    case ParadoxFixture::Type::Date: return pxfDate;
    case ParadoxFixture::Type::Time: return pxfTime;
    case ParadoxFixture::Type::Timestamp: return pxfTimestamp;
    case ParadoxFixture::Type::Long: return pxfLong;
    }
    return pxfAlpha;
}

// Bytes the field takes in a record; the field's own length counts for alpha only. The constructor
// and append() both use it, so the declared layout and the packed bytes agree. The attendance
// fields give 8 + 10 + 8 + 6 * 4 = 50 bytes.
int pxLength(const ParadoxFixture::Field &field)
{
    switch (field.type) {
    case ParadoxFixture::Type::Alpha: return field.length;
    case ParadoxFixture::Type::Timestamp: return 8;
    default: return 4;
    }
}

// Turns the header's version byte into the version times ten that pxlib expects: 4 gives 35, 9
// gives 40, 11 gives 50, 12 gives 70. Several bytes share one result, so close() has to store the
// exact byte afterwards.
int fileVersion(int versionByte)
{
    if (versionByte <= 3)
        return 30;
    if (versionByte == 4)
        return 35;
    if (versionByte <= 9)
        return 40;
    return versionByte <= 11 ? 50 : 70;
}

constexpr int blockHeaderSize = 6;

// pxlib's writer leaves parts of the header it allocates unset and writes them to the file;
// zeroed memory keeps the fixtures the same from run to run and quiet under memcheck.
void *zeroedAlloc(pxdoc_t *, size_t size, const char *)
{
    return std::calloc(1, size);
}

// Bytes gained by growing a block are not zeroed, unlike those from zeroedAlloc().
void *plainRealloc(pxdoc_t *, void *memory, size_t size, const char *)
{
    return std::realloc(memory, size);
}

void plainFree(pxdoc_t *, void *memory)
{
    std::free(memory);
}

// The caller owns the document and must hand it to PX_delete. Memory that pxlib will free has to
// come from this document's own allocator, as the field lists and names below do.
pxdoc_t *newDocument()
{
    return PX_new2(nullptr, zeroedAlloc, plainRealloc, plainFree);
}

// A written fixture opened for reading and rewriting bytes in place.
class FileEdit
{
public:
    explicit FileEdit(const QString &path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadWrite))
            throw std::runtime_error("cannot open the Paradox fixture for editing");
    }
    QByteArray read(qint64 offset, qint64 size)
    {
        if (!m_file.seek(offset))
            throw std::runtime_error("cannot seek in the Paradox fixture");
        // A short read throws instead of returning fewer bytes, so callers can index the result
        // without checking its size.
        const QByteArray bytes = m_file.read(size);
        if (bytes.size() != size)
            throw std::runtime_error("the Paradox fixture is shorter than asked");
        return bytes;
    }
    void write(qint64 offset, const QByteArray &bytes)
    {
        if (!m_file.seek(offset) || m_file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the Paradox fixture");
    }
    // Flushes what QFile still buffers. Needed before another FileEdit opens the same path, since
    // each one has its own buffer.
    void close() { m_file.close(); }

private:
    QFile m_file;
};

QByteArray littleEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Blocks count from 1 and follow the header directly: with a 2048-byte header and 2048-byte
// blocks, block 3 starts at 2048 + 2 * 2048 = 6144. The multiplication is done in 64 bits.
qint64 blockOffset(const ParadoxFixture::Layout &layout, int block)
{
    return layout.headerSize + qint64(block - 1) * layout.blockSize;
}

QByteArray blockHeaderBytes(const ParadoxFixture::Layout &layout, const ParadoxFixture::BlockHeader &header)
{
    // The third word is the offset of the last record, not a count, so an empty block is negative:
    // with 50-byte records, 3 records store 100 and 0 records store -50 (0xFFCE).
    return littleEndian16(quint16(header.next)) + littleEndian16(quint16(header.previous))
           + littleEndian16(quint16(qint16((header.records - 1) * layout.recordSize)));
}

} // namespace

QList<ParadoxFixture::Field> ParadoxFixture::attendanceFields()
{
    return {
        {gbk(QStringLiteral("姓名")), Type::Alpha, 8},
        {gbk(QStringLiteral("专业")), Type::Alpha, 10},
        {gbk(QStringLiteral("授课老师")), Type::Alpha, 8},
        {gbk(QStringLiteral("日期")), Type::Date, 0},
        {gbk(QStringLiteral("该次上课时间")), Type::Time, 0},
        {gbk(QStringLiteral("该次下课时间")), Type::Time, 0},
        {gbk(QStringLiteral("本次上课共用时间")), Type::Time, 0},
        {gbk(QStringLiteral("累计时间")), Type::Time, 0},
        {gbk(QStringLiteral("状态")), Type::Time, 0},
    };
}

QByteArray ParadoxFixture::gbk(const QString &text)
{
    return Gbk::encode(text);
}

ParadoxFixture::ParadoxFixture(const QString &path, const QList<Field> &fields)
    : ParadoxFixture(path, fields, Options())
{
}

ParadoxFixture::ParadoxFixture(const QString &path, const QList<Field> &fields, const Options &options)
    : m_fields(fields)
    , m_options(options)
    , m_path(path)
{
    m_doc = newDocument();
    if (!m_doc)
        throw std::runtime_error("PX_new failed");
    // pxlib owns the field list and frees it with the document.
    auto *list = static_cast<pxfield_t *>(m_doc->malloc(m_doc, sizeof(pxfield_t) * size_t(fields.size()), "fields"));
    int recordSize = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The name is copied with the document's allocator because pxlib frees it along with the
        // list.
        list[i].px_fname = PX_strdup(m_doc, fields.at(i).name.constData());
        list[i].px_ftype = char(pxType(fields.at(i).type));
        list[i].px_flen = pxLength(fields.at(i));
        list[i].px_fdc = 0;
        recordSize += list[i].px_flen;
    }
    const int type = options.keyed ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
    if (PX_create_file(m_doc, list, int(fields.size()), QFile::encodeName(path).constData(), type) < 0) {
        PX_delete(m_doc);
        throw std::runtime_error("PX_create_file failed");
    }
    // PX_create_file sets up the header these lines change, so they must come after it. 936 is the
    // code page number of GBK, matching what gbk() produces.
    m_doc->px_head->px_doscodepage = 936;
    m_doc->px_head->px_fileversion = fileVersion(options.versionByte);
    if (options.keyed)
        m_doc->px_head->px_primarykeyfields = 1;
    if (!options.password.isEmpty() && PX_set_parameter(m_doc, "password", options.password.constData()) < 0)
        throw std::runtime_error("pxlib does not take the password");
    PX_set_tablename(m_doc, "kq");
    // One buffer of exactly one record, reused by each append().
    m_record = QByteArray(recordSize, '\0');
}

ParadoxFixture::~ParadoxFixture()
{
    close();
}

void ParadoxFixture::append(const QVariantList &values)
{
    // Clears the previous row, so that skipped fields and the tail of a short text are zero bytes.
    // Must run before the fields are packed.
    m_record.fill('\0');
    char *data = m_record.data();
    // Surplus values are ignored and missing ones leave their fields empty.
    for (qsizetype i = 0; i < m_fields.size() && i < values.size(); ++i) {
        const Field &field = m_fields.at(i);
        const QVariant &value = values.at(i);
        const int length = pxLength(field);
        if (value.isValid() && !value.isNull()) {
            switch (field.type) {
            case Type::Alpha: {
                const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                                 : gbk(value.toString());
                // Cut by bytes, not characters: five Chinese characters are 10 bytes in GBK, and
                // an 8-byte field keeps the first four. An odd length can split a character.
                std::memcpy(data, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), length)));
                break;
            }
            case Type::Date:
                // Day 1 is 1 January of year 1: its Julian day 1721426 less 1721425.
                PX_put_data_long(m_doc, data, length, int(value.toDate().toJulianDay() - julianDayOfDayZero));
                break;
            case Type::Time:
                // Times are milliseconds since midnight, so 08:00 is stored as 28,800,000.
                PX_put_data_long(m_doc, data, length, value.toTime().msecsSinceStartOfDay());
                break;
            case Type::Timestamp: {
                const QDateTime stamp = value.toDateTime();
                // Days and time of day go into one count of milliseconds: 00:00:01 on day 1 is
                // 86,400,000 + 1,000 = 86,401,000.
                PX_put_data_double(m_doc, data, length,
                                   double(stamp.date().toJulianDay() - julianDayOfDayZero) * msPerDay
                                       + stamp.time().msecsSinceStartOfDay());
                break;
            }
            case Type::Long:
                PX_put_data_long(m_doc, data, length, value.toInt());
                break;
            }
        }
        // Outside the check above, so that an empty field still moves the position to the next
        // one.
        data += length;
    }
    if (PX_put_record(m_doc, m_record.data()) < 0)
        throw std::runtime_error("PX_put_record failed");
}

// Can be called twice: the second call, usually the destructor's, finds m_doc null and returns.
// Since m_doc is null from then on, rows have to be appended before it.
void ParadoxFixture::close()
{
    if (!m_doc)
        return;
    PX_close(m_doc);
    PX_delete(m_doc);
    // Cleared before the file is edited, so a failing edit cannot lead to a second release of the
    // document. The edit itself has to wait until pxlib has closed the file.
    m_doc = nullptr;
    // pxlib writes the version byte of 5.0 or 7.0; the layout below it is the one asked for.
    FileEdit file(m_path);
    file.write(0x39, QByteArray(1, char(m_options.versionByte)));
}

void ParadoxFixture::writePrimaryIndex(const QString &tablePath, const Field &key)
{
    QString indexPath = tablePath;
    // Replaces the last two characters, so the path must end in a two-letter extension such as db.
    indexPath.replace(indexPath.size() - 2, 2, QStringLiteral("PX"));
    pxdoc_t *doc = newDocument();
    // An index record is the key followed by three 2-byte numbers; with an 8-byte alpha key that
    // makes 14 bytes.
    auto *list = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * 4, "fields"));
    const char *names[] = {key.name.constData(), "block", "count", "unknown"};
    for (int i = 0; i < 4; ++i) {
        list[i].px_fname = PX_strdup(doc, names[i]);
        list[i].px_ftype = char(i == 0 ? pxType(key.type) : pxfShort);
        list[i].px_flen = i == 0 ? pxLength(key) : 2;
        list[i].px_fdc = 0;
    }
    const int created = PX_create_file(doc, list, 4, QFile::encodeName(indexPath).constData(), pxfFileTypPrimIndex);
    if (created >= 0)
        PX_close(doc);
    // The result is kept in created so that the document is released on failure as well, before
    // the throw.
    PX_delete(doc);
    if (created < 0)
        throw std::runtime_error("PX_create_file failed for the primary index");
}

ParadoxFixture::Layout ParadoxFixture::layout(const QString &path)
{
    FileEdit file(path);
    // Covers the header offsets read below; a file shorter than 0x58 bytes throws here.
    const QByteArray head = file.read(0, 0x58);
    Layout layout;
    layout.recordSize = qFromLittleEndian<quint16>(head.constData());
    layout.headerSize = qFromLittleEndian<quint16>(head.constData() + 2);
    // The byte counts units of 1024, so 2 means 2048 bytes. The cast keeps values above 127 from
    // turning negative where char is signed.
    layout.blockSize = quint8(head.at(5)) * 1024;
    layout.records = qFromLittleEndian<quint32>(head.constData() + 6);
    layout.fileBlocks = qFromLittleEndian<quint16>(head.constData() + 0x0c);
    layout.firstBlock = qFromLittleEndian<quint16>(head.constData() + 0x0e);
    return layout;
}

ParadoxFixture::BlockHeader ParadoxFixture::blockHeader(const QString &path, int block)
{
    const Layout shape = layout(path);
    FileEdit file(path);
    const QByteArray bytes = file.read(blockOffset(shape, block), blockHeaderSize);
    // Reverses blockHeaderBytes(): with 50-byte records, 100 gives 100 / 50 + 1 = 3 and -50 gives
    // 0. The word must be read as signed for the empty block to come out right.
    return {qFromLittleEndian<quint16>(bytes.constData()), qFromLittleEndian<quint16>(bytes.constData() + 2),
            qFromLittleEndian<qint16>(bytes.constData() + 4) / shape.recordSize + 1};
}

void ParadoxFixture::setBlockHeader(const QString &path, int block, const BlockHeader &header)
{
    const Layout shape = layout(path);
    FileEdit file(path);
    file.write(blockOffset(shape, block), blockHeaderBytes(shape, header));
}

void ParadoxFixture::setAddedDataSize(const QString &path, int block, int added)
{
    const Layout shape = layout(path);
    FileEdit file(path);
    // Skips the two links and changes only the third word. The value is not checked against the
    // record size or the block size, so it can describe a block that could not exist.
    file.write(blockOffset(shape, block) + 4, littleEndian16(quint16(qint16(added))));
}

void ParadoxFixture::setHeaderWord(const QString &path, int offset, quint16 value)
{
    FileEdit file(path);
    file.write(offset, littleEndian16(value));
}

void ParadoxFixture::setHeaderLong(const QString &path, int offset, quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    FileEdit file(path);
    file.write(offset, bytes);
}

void ParadoxFixture::appendEmptiedBlock(const QString &path)
{
    const Layout shape = layout(path);
    // The rest of the block keeps the bytes of the records that were deleted.
    QByteArray block = blockHeaderBytes(shape, {0, 1, 0}) + QByteArray(shape.blockSize - blockHeaderSize, '\x5a');
    FileEdit file(path);
    file.write(blockOffset(shape, shape.fileBlocks + 1), block);
    // The header edit opens the file again, so the new block must be flushed first.
    file.close();
    setHeaderWord(path, 0x0c, quint16(shape.fileBlocks + 1));
}

// Block b goes to place count + 1 - b, and the links are renumbered the same way. With three
// blocks chained 1, 2, 3 the chain becomes 3, 2, 1, so the records still read in their old order.
void ParadoxFixture::reverseBlocks(const QString &path)
{
    const Layout shape = layout(path);
    const int count = shape.fileBlocks;
    // 0 means no block and must stay 0, or the ends of the chain would point at a real block.
    const auto moved = [count](int block) { return block == 0 ? 0 : count + 1 - block; };
    FileEdit file(path);
    // All blocks are read before the first is written, because each one's new place may hold a
    // block that still has to move.
    QList<QByteArray> blocks;
    for (int block = 1; block <= count; ++block)
        blocks << file.read(blockOffset(shape, block), shape.blockSize);
    for (int block = 1; block <= count; ++block) {
        QByteArray bytes = blocks.at(block - 1);
        const int next = qFromLittleEndian<quint16>(bytes.constData());
        const int previous = qFromLittleEndian<quint16>(bytes.constData() + 2);
        // Only the two links change; the data size and the records travel with the block
        // unaltered.
        bytes.replace(0, 4, littleEndian16(quint16(moved(next))) + littleEndian16(quint16(moved(previous))));
        file.write(blockOffset(shape, moved(block)), bytes);
    }
    const int last = qFromLittleEndian<quint16>(file.read(0x10, 2).constData());
    file.close();
    setHeaderWord(path, 0x0e, quint16(moved(shape.firstBlock)));
    setHeaderWord(path, 0x10, quint16(moved(last)));
}

QList<qint64> ParadoxFixture::emptyBlockInChain(const QString &path, int block)
{
    const Layout shape = layout(path);
    // Records in the chain ahead of the block. With blocks of 40, 40 and 17 records, emptying the
    // second returns 41 to 80.
    qint64 before = 0;
    // Follows the links rather than file order, so it also works after reverseBlocks(). It stops
    // at 0 when the block is not on the chain.
    for (int at = shape.firstBlock; at != block && at != 0; at = blockHeader(path, at).next)
        before += blockHeader(path, at).records;
    BlockHeader header = blockHeader(path, block);
    QList<qint64> emptied;
    for (int i = 1; i <= header.records; ++i)
        emptied << before + i;
    // The file's total is lowered by what the block held, so it must be computed before
    // header.records is cleared. The links are written back unchanged and the empty block stays in
    // the chain.
    setHeaderLong(path, 0x06, quint32(shape.records - header.records));
    header.records = 0;
    setBlockHeader(path, block, header);
    return emptied;
}
