// Times and dates as typed in a locale: whatever the text, what is read from it is valid
// and has a stored form, and the text shown for a value reads back as that value.
#include "FuzzCheck.h"
#include "TimeOfDay.h"

#include <array>
#include <cstdint>

namespace {

// The first input byte picks an entry by its position, so reordering or adding entries changes
// which locale a saved input exercises.
const std::array<QLocale, 6> &locales()
{
    static const std::array<QLocale, 6> all{
        QLocale(QLocale::Chinese, QLocale::China),   QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),  QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Arabic, QLocale::Egypt),    QLocale::c(),
    };
    return all;
}

// Text that parse() refuses passes at once; only what it accepts is held to the round trips
// through the shown and the stored form.
void checkTime(const QString &text, const QLocale &locale)
{
    const auto time = TimeOfDay::parse(text, locale);
    if (!time)
        return;
    const QString where = locale.name() + u' ' + visible(text);
    FUZZ_CHECK(time->isValid(), where);
    const QString shown = TimeOfDay::formatLong(*time, locale);
    const auto again = TimeOfDay::parse(shown, locale);
    // The shown form is compared without milliseconds: 12:34:56.789 has to read back as 12:34:56.
    // The optional is tested first because parse() may refuse the shown text.
    FUZZ_CHECK(again && *again == QTime(time->hour(), time->minute(), time->second()),
               where + QStringLiteral(" -> %1, shown %2").arg(time->toString(u"HH:mm:ss.zzz"), visible(shown)));
    // The stored form carries milliseconds, so here the whole value must return.
    FUZZ_CHECK(TimeOfDay::fromStorage(TimeOfDay::toStorage(*time)) == time, where);
}

void checkDate(const QString &text, const QLocale &locale)
{
    const auto date = CalendarDate::parse(text, locale);
    if (!date)
        return;
    const QString where = locale.name() + u' ' + visible(text);
    FUZZ_CHECK(date->isValid(), where);
    // date holds a value here, so an empty result from fromStorage() compares unequal and fails
    // too.
    FUZZ_CHECK(CalendarDate::fromStorage(CalendarDate::toStorage(*date)) == date,
               where + QStringLiteral(" -> year %1").arg(date->year()));
    const QString shown = CalendarDate::formatShort(*date, locale);
    // A short form that dropped the century would fail here, since 1926 and 2026 would look alike.
    FUZZ_CHECK(CalendarDate::parse(shown, locale) == date,
               where + QStringLiteral(" -> %1, shown %2").arg(date->toString(Qt::ISODate), visible(shown)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // With six locales, byte 7 gives index 1, American English.
    const QLocale &locale = locales()[data[0] % locales().size()];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    checkTime(text, locale);
    checkDate(text, locale);
    return 0;
}
