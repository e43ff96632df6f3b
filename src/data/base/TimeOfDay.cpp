#include "TimeOfDay.h"

#include "KaoqinError.h"


namespace {

struct Token
{
    qsizetype position = -1;
    qsizetype length = 0;
};

// The first run of any of the given letters outside quoted literals.
Token findToken(const QString &format, QStringView letters)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || !letters.contains(format[i]))
            continue;
        qsizetype end = i;
        while (end < format.size() && letters.contains(format[end]))
            ++end;
        return {i, end - i};
    }
    return {};
}

// Stored dates and times are read and written by hand, not through patterns or format
// strings: imports and exports handle millions of them.

// The number written by count ASCII digits from position at; -1 when one is no digit.
int storedNumber(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Writes value as digits ASCII digits, with leading zeros.
void putDigits(QChar *&out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// The locale's short date format with a four-digit year, so that a shown date reads back
// as the same date.
QString shortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    const Token year = findToken(format, u"y");
    if (year.length == 2)
        format.replace(year.position, year.length, QStringLiteral("yyyy"));
    return format;
}

// A date read with a two-digit year (Qt reads 1900 to 1999) moved to the year with the same
// last two digits from fifty years before this year to forty-nine after it.
QDate nearToday(QDate date)
{
    if (!date.isValid())
        return date;
    const int earliest = QDate::currentDate().year() - 50;
    const int year = earliest + ((date.year() - earliest) % 100 + 100) % 100;
    return QDate(year, date.month(), date.day());
}

QString literalBetween(const QString &format, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        if (format[i] == u'\'')
            continue;
        if (format[i].isSpace() || !format[i].isLetter())
            text += format[i];
    }
    return text.trimmed().isEmpty() ? text : QString();
}

} // namespace

namespace TimeOfDay {

QTime fromMilliseconds(qint64 ms)
{
    // The remainder before the magnitude: the smallest count has no positive counterpart.
    const qint64 rest = ms % msPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(rest < 0 ? -rest : rest));
}

qint64 toMilliseconds(QTime time)
{
    return time.msecsSinceStartOfDay();
}

qint64 millisecondsOf(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        throw ConversionError(QStringLiteral("Invalid variant type conversion"));
    if (value.typeId() == QMetaType::QTime)
        return toMilliseconds(value.toTime());
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay(Qt::UTC).toMSecsSinceEpoch();
    throw ConversionError(QStringLiteral("Invalid variant type conversion"));
}

QString longTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const Token hour = findToken(format, u"hH");
    const Token marker = findToken(format, u"aApP");
    const bool leadingZero = hour.length >= 2;

    if (marker.position < 0)
        return QString(leadingZero ? QStringLiteral("HH") : QStringLiteral("H")) + QStringLiteral(":mm:ss");

    const QString core = QString(leadingZero ? QStringLiteral("hh") : QStringLiteral("h")) + QStringLiteral(":mm:ss");
    const QString markerText = format.mid(marker.position, marker.length);
    if (hour.position >= 0 && marker.position < hour.position)
        return markerText + literalBetween(format, marker.position + marker.length, hour.position) + core;
    // The separator in front of a trailing marker: whatever non-letters precede it.
    qsizetype separatorStart = marker.position;
    while (separatorStart > 0 && !format[separatorStart - 1].isLetterOrNumber()
           && format[separatorStart - 1] != u'\'' && format[separatorStart - 1] != u':'
           && format[separatorStart - 1] != u'.')
        --separatorStart;
    return core + format.mid(separatorStart, marker.position - separatorStart) + markerText;
}

QString formatLong(QTime time, const QLocale &locale)
{
    return locale.toString(time, longTimeFormat(locale));
}

std::optional<QTime> parse(const QString &input, const QLocale &locale)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    const QStringList formats{
        longTimeFormat(locale),
        locale.timeFormat(QLocale::LongFormat),
        locale.timeFormat(QLocale::ShortFormat),
        QStringLiteral("H:mm:ss.zzz"),
        QStringLiteral("H:mm:ss"),
        QStringLiteral("H:mm"),
    };
    for (const QString &format : formats) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

void writeStorage(QTime time, QChar *out)
{
    putDigits(out, time.hour(), 2);
    *out++ = u':';
    putDigits(out, time.minute(), 2);
    *out++ = u':';
    putDigits(out, time.second(), 2);
    *out++ = u'.';
    putDigits(out, time.msec(), 3);
}

QString toStorage(QTime time)
{
    if (!time.isValid())
        return {};
    QChar text[12];
    writeStorage(time, text);
    return QString(text, 12);
}

std::optional<QTime> fromStorage(QStringView text)
{
    // "HH:MM", "HH:MM:SS" or "HH:MM:SS.f" with one to three digits of fraction.
    const qsizetype size = text.size();
    if (size != 5 && size != 8 && (size < 10 || size > 12))
        return std::nullopt;
    const int hours = storedNumber(text, 0, 2);
    const int minutes = storedNumber(text, 3, 2);
    int seconds = 0;
    int ms = 0;
    if (hours < 0 || minutes < 0 || text[2] != u':')
        return std::nullopt;
    if (size >= 8) {
        seconds = storedNumber(text, 6, 2);
        if (seconds < 0 || text[5] != u':')
            return std::nullopt;
    }
    if (size >= 10) {
        ms = storedNumber(text, 9, size - 9);
        if (ms < 0 || text[8] != u'.')
            return std::nullopt;
        for (qsizetype digits = size - 9; digits < 3; ++digits)
            ms *= 10;
    }
    const QTime time(hours, minutes, seconds, ms);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QTime> fromStorage(const QString &text)
{
    return fromStorage(QStringView(text));
}

} // namespace TimeOfDay

namespace CalendarDate {

QString formatShort(QDate date, const QLocale &locale)
{
    return locale.toString(date, shortDateFormat(locale));
}

std::optional<QDate> parse(const QString &input, const QLocale &locale)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    for (const QString &format : {shortDateFormat(locale), locale.dateFormat(QLocale::ShortFormat),
                                  locale.dateFormat(QLocale::LongFormat), QStringLiteral("yyyy-MM-dd"),
                                  QStringLiteral("yyyy/M/d")}) {
        QDate date = locale.toDate(text, format);
        if (findToken(format, u"y").length == 2)
            date = nearToday(date);
        // Only the years the stored form holds: Qt also reads "-2026" as a year.
        if (date.isValid() && date.year() >= 1 && date.year() <= 9999)
            return date;
    }
    return std::nullopt;
}

bool writeStorage(QDate date, QChar *out)
{
    if (!date.isValid() || date.year() < 1000 || date.year() > 9999)
        return false;
    putDigits(out, date.year(), 4);
    *out++ = u'-';
    putDigits(out, date.month(), 2);
    *out++ = u'-';
    putDigits(out, date.day(), 2);
    return true;
}

QString toStorage(QDate date)
{
    QChar text[10];
    if (!writeStorage(date, text))
        return date.toString(Qt::ISODate);
    return QString(text, 10);
}

std::optional<QDate> fromStorage(QStringView text)
{
    // "YYYY-MM-DD"
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int year = storedNumber(text, 0, 4);
    const int month = storedNumber(text, 5, 2);
    const int day = storedNumber(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> fromStorage(const QString &text)
{
    return fromStorage(QStringView(text));
}

} // namespace CalendarDate
