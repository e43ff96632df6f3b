/*
 * Damages one chosen page of a SQLite file by reading the file format directly. The page size
 * comes from the file header, the target is either a table leaf or the first free page, and the
 * whole page is then overwritten with garbage. For a leaf, the range of rowids it held is read
 * first, while it is still legible.
 */
#include "PageDamage.h"

#include <QFile>

#include <stdexcept>

namespace {

constexpr char tableLeafPage = 0x0d;

quint16 bigEndian16(const QByteArray &bytes, qint64 at)
{
    // The casts to quint8 matter where char is signed: a byte of 0x80 or more would otherwise turn
    // negative and spoil the result.
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

// A SQLite variable-length integer at `at`; `at` moves past it.
qint64 varint(const QByteArray &bytes, qint64 &at)
{
    // Each byte gives 7 bits, and its high bit says that another follows; a ninth byte gives all
    // 8. The bytes 0x81 0x00 give (1 << 7) | 0 = 128.
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        const quint8 byte = quint8(bytes.at(at++));
        if (i == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

quint32 bigEndian32(const QByteArray &bytes, qint64 at)
{
    return (quint32(bigEndian16(bytes, at)) << 16) | bigEndian16(bytes, at + 2);
}

// The rowid of a leaf cell: after the payload size.
qint64 rowidOfCell(const QByteArray &page, int cell)
{
    // A leaf page has an 8-byte header followed by two-byte cell offsets, so the offset of cell 2
    // is at byte 12.
    qint64 at = bigEndian16(page, 8 + 2 * cell);
    // Called only to move past the payload size.
    varint(page, at);
    return varint(page, at);
}

QFile &openForDamage(QFile &file, PageDamage &damage)
{
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the database file to damage it");
    damage.pageSize = bigEndian16(file.read(100), 16);
    // 65536 does not fit in the 16-bit field, so the format stores it as 1.
    if (damage.pageSize == 1)
        damage.pageSize = 65536;
    return file;
}

void overwrite(QFile &file, const PageDamage &damage)
{
    QByteArray garbage;
    while (garbage.size() < damage.pageSize)
        garbage += QByteArrayLiteral("\xde\xad\xbe\xef garbage ");
    // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192.
    file.seek((damage.page - 1) * damage.pageSize);
    file.write(garbage.left(damage.pageSize));
}

} // namespace

PageDamage PageDamage::inMiddle(const QString &databasePath)
{
    QFile file(databasePath);
    PageDamage damage;
    openForDamage(file, damage);
    const qint64 pages = file.size() / damage.pageSize;
    // Page 1 holds the schema; the first table leaf from the middle on.
    for (qint64 page = std::max<qint64>(2, pages / 2 + 1); page <= pages; ++page) {
        file.seek((page - 1) * damage.pageSize);
        const QByteArray bytes = file.read(damage.pageSize);
        const int cells = bigEndian16(bytes, 3);
        if (bytes.at(0) != tableLeafPage || cells == 0)
            continue;
        damage.page = page;
        // Cell offsets are kept in rowid order, so the first and last cells give the lowest and
        // highest rowid. An empty leaf was skipped above because it has neither.
        damage.firstRowid = rowidOfCell(bytes, 0);
        damage.lastRowid = rowidOfCell(bytes, cells - 1);
        overwrite(file, damage);
        return damage;
    }
    throw std::runtime_error("the database file has no table leaf page to damage");
}

PageDamage PageDamage::inFreeList(const QString &databasePath)
{
    QFile file(databasePath);
    PageDamage damage;
    openForDamage(file, damage);
    file.seek(0);
    // Bytes 32 to 35 of the file header hold the number of the first free-list page, or 0 when the
    // list is empty.
    damage.page = bigEndian32(file.read(100), 32);
    if (damage.page == 0)
        throw std::runtime_error("the database file has no free page to damage");
    overwrite(file, damage);
    return damage;
}
