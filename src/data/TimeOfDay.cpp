/*
 * Converts times and dates between Qt values, text in a locale's style and the fixed text that is
 * stored. Display formats are built by scanning the locale's short formats for runs of pattern
 * letters, and parsing tries the same built format first, so shown text reads back. Stored text
 * depends on no locale and must match a strict pattern before Qt checks its ranges. Text that
 * cannot be read gives an empty optional.
 */
#include "TimeOfDay.h"

#include "KaoqinError.h"

#include <QRegularExpression>

namespace {

struct Token
{
    // Stays -1, with length 0, when no run was found.
    qsizetype position = -1;
    qsizetype length = 0;
};

// The first run of any of the given letters outside quoted literals.
Token findToken(const QString &format, QStringView letters)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A doubled quote toggles twice and so leaves the state as it was.
        if (format[i] == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || !letters.contains(format[i]))
            continue;
        qsizetype end = i;
        while (end < format.size() && letters.contains(format[end]))
            ++end;
        // Different letters of the set form one run: in "h:mm AP" the marker is position 5, length
        // 2.
        return {i, end - i};
    }
    return {};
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
    // Adding 100 keeps the remainder from being negative. With 2026 as this year, earliest is
    // 1976: 1925 gives -51, then 49, so 2025, while 1980 stays 1980.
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
    // Only a blank separator is kept; one holding any punctuation is dropped whole.
    return text.trimmed().isEmpty() ? text : QString();
}

} // namespace

namespace TimeOfDay {

// Whole days drop out and the sign is ignored: -90000 gives 00:01:30, just as 90000 does.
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
    // Midnight in UTC keeps the result a whole number of days from 1970-01-01, whatever the local
    // time zone: 1970-01-02 gives 86400000.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay(Qt::UTC).toMSecsSinceEpoch();
    throw ConversionError(QStringLiteral("Invalid variant type conversion"));
}

// Keeps the locale's hour padding and AM/PM marker but always shows seconds, separated by colons:
// "h:mm AP" becomes "h:mm:ss AP", and "HH.mm" becomes "HH:mm:ss".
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
    // Stopping at a colon or dot keeps a time separator from being taken as the gap before the
    // marker.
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
    // The first format that fits wins, so the displayed one leads. The fixed ones let 24-hour
    // input through in any locale: "7:05" is read by "H:mm" even where a marker is usual.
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

// Fixed width with leading zeros, so stored times sort as text in time order.
QString toStorage(QTime time)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

std::optional<QTime> fromStorage(const QString &text)
{
    // Seconds and fraction may be absent. \z is used because $ would also accept a trailing
    // newline.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,3}))?)?\z)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The digits are a decimal fraction, so they are padded on the right: ".5" becomes "500", not
    // 5 ms.
    const int ms = match.captured(4).isEmpty() ? 0 : match.captured(4).leftJustified(3, u'0').toInt();
    // Absent seconds are captured as empty text, which toInt reads as 0. The pattern lets "25:00"
    // through; the validity check below refuses it.
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), ms);
    if (!time.isValid())
        return std::nullopt;
    return time;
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
    // The locale's own short format follows the four-digit one to take input with a two-digit
    // year.
    for (const QString &format : {shortDateFormat(locale), locale.dateFormat(QLocale::ShortFormat),
                                  locale.dateFormat(QLocale::LongFormat), QStringLiteral("yyyy-MM-dd"),
                                  QStringLiteral("yyyy/M/d")}) {
        QDate date = locale.toDate(text, format);
        // The format decides, not the date: a year typed in full as 1925 must stay 1925.
        if (findToken(format, u"y").length == 2)
            date = nearToday(date);
        // Only the years the stored form holds: Qt also reads "-2026" as a year.
        if (date.isValid() && date.year() >= 1 && date.year() <= 9999)
            return date;
    }
    return std::nullopt;
}

QString toStorage(QDate date)
{
    return date.toString(Qt::ISODate);
}

std::optional<QDate> fromStorage(const QString &text)
{
    // Checks the shape only; "2024-02-30" matches and is refused by the validity check after
    // conversion.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d\d-\d\d\z)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace CalendarDate
