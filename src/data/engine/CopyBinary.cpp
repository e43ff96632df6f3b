/*
 * Appends the parts of a PostgreSQL binary COPY stream to a byte array the caller owns. The calls
 * must follow the stream's order: the header, then for each row beginRow() and exactly as many
 * fields as it announced, then the trailer. Each field is a 32-bit length followed by that many
 * bytes.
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
    // The length is given because the signature itself ends in a zero byte.
    out.append("PGCOPY\n\377\r\n\0", 11);
    appendBigEndian(out, qint32(0)); // flags: no OIDs
    appendBigEndian(out, qint32(0)); // no header extension
}

void CopyBinary::appendTrailer(QByteArray &out)
{
    // The trailer stands where the next row's 16-bit field count would be; -1 cannot be a count.
    appendBigEndian(out, qint16(-1));
}

void CopyBinary::beginRow(QByteArray &out, int fields)
{
    appendBigEndian(out, qint16(fields));
}

void CopyBinary::appendNull(QByteArray &out)
{
    // Null is the length -1 with no bytes after it, whereas an empty text has the length 0.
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
    // 2000-01-02 gives 1 and 1999-12-31 gives -1.
    appendBigEndian(out, qint32(date.toJulianDay() - julianDayOf2000));
}

void CopyBinary::appendTime(QByteArray &out, QTime time)
{
    // Milliseconds become microseconds: 08:30 is 30,600,000 ms and is written as 30,600,000,000.
    appendInt64(out, qint64(time.msecsSinceStartOfDay()) * 1000);
}

bool CopyBinary::appendUtcTime(QByteArray &out, QByteArrayView text)
{
    static constexpr char form[] = "0000-00-00 00:00:00.000000";
    if (text.size() != qsizetype(sizeof form) - 1)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '0' in the form stands for any digit; every other character must match exactly.
        if (form[i] == '0' ? !digit : text[i] != form[i])
            return false;
    }
    const auto number = [&](qsizetype from, qsizetype count) {
        qint64 value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const QDate date(int(number(0, 4)), int(number(5, 2)), int(number(8, 2)));
    const QTime clock(int(number(11, 2)), int(number(14, 2)), int(number(17, 2)));
    // The form alone would let through a date such as 2023-02-30 or an hour 25.
    if (!date.isValid() || !clock.isValid())
        return false;
    // 2000-01-02 00:00:01.500000 gives 86,401 seconds and then 86,401,500,000. Before 2000 the
    // seconds are negative and the fraction still adds: 1999-12-31 23:59:59.500000 gives -1 and
    // then -500,000.
    const qint64 seconds = (date.toJulianDay() - julianDayOf2000) * 86'400 + clock.msecsSinceStartOfDay() / 1000;
    appendInt64(out, seconds * 1'000'000 + number(20, 6));
    return true;
}

void CopyBinary::appendJsonb(QByteArray &out, QByteArrayView json)
{
    // The length counts the version byte that goes before the text.
    appendLength(out, json.size() + 1);
    out.append(jsonbVersion);
    out.append(json);
}
