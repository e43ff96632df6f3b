/*
 * Appends the pieces of PostgreSQL's binary COPY format to a byte buffer. A caller writes the
 * header once, then for each row beginRow() followed by exactly that many values, and the trailer
 * last. Numbers are big-endian, and each value is preceded by its length in bytes.
 */
#include "CopyBinary.h"

#include <QtEndian>

namespace {

template<typename Integer>
void appendBigEndian(QByteArray &out, Integer value)
{
    char bytes[sizeof(Integer)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

void appendLength(QByteArray &out, qsizetype length)
{
    appendBigEndian(out, qint32(length));
}

constexpr qint64 julianDayOf2000 = 2451545;
constexpr char jsonbVersion = 1;

} // namespace

void CopyBinary::appendHeader(QByteArray &out)
{
    // The length is given because the signature ends in a zero byte, which an append of a C string
    // would drop.
    out.append("PGCOPY\n\377\r\n\0", 11);
    appendBigEndian(out, qint32(0)); // flags: no OIDs
    appendBigEndian(out, qint32(0)); // no header extension
}

void CopyBinary::appendTrailer(QByteArray &out)
{
    appendBigEndian(out, qint16(-1));
}

void CopyBinary::beginRow(QByteArray &out, int fields)
{
    appendBigEndian(out, qint16(fields));
}

void CopyBinary::appendNull(QByteArray &out)
{
    // Length -1 marks a null; an empty text has length 0.
    appendLength(out, -1);
}

void CopyBinary::appendText(QByteArray &out, QByteArrayView utf8)
{
    appendLength(out, utf8.size());
    out.append(utf8);
}

void CopyBinary::appendInt64(QByteArray &out, qint64 value)
{
    appendLength(out, sizeof value);
    appendBigEndian(out, value);
}

void CopyBinary::appendDate(QByteArray &out, QDate date)
{
    appendLength(out, sizeof(qint32));
    // Days count from 2000-01-01, so 1999-12-31 becomes -1.
    appendBigEndian(out, qint32(date.toJulianDay() - julianDayOf2000));
}

void CopyBinary::appendTime(QByteArray &out, QTime time)
{
    appendInt64(out, qint64(time.msecsSinceStartOfDay()) * 1000);
}

void CopyBinary::appendJsonb(QByteArray &out, QByteArrayView json)
{
    // The version byte counts too: {} has length 3.
    appendLength(out, json.size() + 1);
    out.append(jsonbVersion);
    out.append(json);
}
