#pragma once

#include <QLocale>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>

// Times of day as exact whole milliseconds, and the texts they are typed and shown as.
namespace TimeOfDay {

constexpr qint64 msPerDay = 86'400'000;

// The time of day of a millisecond count: whole days dropped, a negative count
// taken by its magnitude (minus 90 minutes gives 01:30:00).
QTime fromMilliseconds(qint64 ms);
qint64 toMilliseconds(QTime time);

// A field value read as a number of milliseconds; an empty (null) value cannot be
// converted and raises ConversionError("Invalid variant type conversion").
qint64 millisecondsOf(const QVariant &value);

// The locale's hour (with the locale's own leading zero choice), ":mm:ss", and the
// AM/PM marker before or after where the locale's time format uses one.
QString longTimeFormat(const QLocale &locale);
QString formatLong(QTime time, const QLocale &locale);

// Reads a typed time in the given locale (long and short formats, 24-hour forms,
// optional milliseconds). nullopt when the text is not a time.
std::optional<QTime> parse(const QString &text, const QLocale &locale);

// Stored form "HH:MM:SS.SSS"; reading also accepts "HH:MM" and "HH:MM:SS".
QString toStorage(QTime time);
// Writes the stored form of a valid time to out, which has room for 12 characters.
void writeStorage(QTime time, QChar *out);
std::optional<QTime> fromStorage(QStringView text);
std::optional<QTime> fromStorage(const QString &text);

} // namespace TimeOfDay

// Dates as typed, shown and stored ("YYYY-MM-DD").
namespace CalendarDate {

// The locale's short format, its year always with four digits.
QString formatShort(QDate date, const QLocale &locale);
// Reads the short format with a four- or two-digit year (a two-digit year is taken within
// fifty years of today), the long format and the ISO form.
std::optional<QDate> parse(const QString &text, const QLocale &locale);
QString toStorage(QDate date);
// Writes the stored form of a date of the years 1000 to 9999 to out, which has room
// for 10 characters; false for other dates, which toStorage writes.
bool writeStorage(QDate date, QChar *out);
std::optional<QDate> fromStorage(QStringView text);
std::optional<QDate> fromStorage(const QString &text);

} // namespace CalendarDate
