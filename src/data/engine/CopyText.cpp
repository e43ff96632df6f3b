/*
 * Appends field contents for PostgreSQL's text COPY to the caller's byte array: escaped text, and
 * dates and times built digit by digit. It writes no tabs between fields and no row ends; those
 * are left to the caller.
 */
#include "CopyText.h"

void CopyText::append(QByteArray &out, QByteArrayView utf8)
{
    // The text between escapes goes in whole: most texts have none.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char byte = utf8[i];
        const char escaped = byte == '\\' ? '\\' : byte == '\t' ? 't' : byte == '\n' ? 'n' : byte == '\r' ? 'r' : 0;
        if (!escaped)
            continue;
        // For a, tab, b this appends "a", then a backslash and "t", and the last append after the
        // loop adds "b".
        out.append(utf8.sliced(plain, i - plain));
        out.append('\\').append(escaped);
        plain = i + 1;
    }
    out.append(utf8.sliced(plain));
}

void CopyText::appendDigits(QByteArray &out, int value, int width)
{
    char digits[12];
    int at = int(sizeof digits);
    // Digits are filled in from the right: 7 with width 2 gives "07". The body runs at least once,
    // so 0 still prints a digit, and the buffer's size bounds the width.
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while ((value > 0 || int(sizeof digits) - at < width) && at > 0);
    out.append(digits + at, qsizetype(sizeof digits) - at);
}

void CopyText::appendDate(QByteArray &out, QDate date)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
}

void CopyText::appendClock(QByteArray &out, QTime time)
{
    appendDigits(out, time.hour(), 2);
    out += ':';
    appendDigits(out, time.minute(), 2);
    out += ':';
    appendDigits(out, time.second(), 2);
}
