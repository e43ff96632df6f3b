// Times and dates in their stored forms, and times of day from millisecond counts:
// a stored text is read only when it is one of the stored forms, as the value it names.
#include "FuzzCheck.h"
#include "TimeOfDay.h"

#include <cstdint>
#include <cstring>

namespace {

// Stored times are "HH:MM:SS.SSS" or its start "HH:MM", "HH:MM:SS", "HH:MM:SS.S", "HH:MM:SS.SS".
void checkStoredTime(const QString &text)
{
    const auto time = TimeOfDay::fromStorage(text);
    if (!time)
        return;
    FUZZ_CHECK(time->isValid(), visible(text));
    const QString stored = TimeOfDay::toStorage(*time);
    FUZZ_CHECK(QList<qsizetype>({5, 8, 10, 11, 12}).contains(text.size()) && stored.startsWith(text),
               visible(text) + QStringLiteral(" read as ") + stored);
    FUZZ_CHECK(TimeOfDay::fromStorage(stored) == time, stored);
}

void checkStoredDate(const QString &text)
{
    const auto date = CalendarDate::fromStorage(text);
    if (!date)
        return;
    FUZZ_CHECK(date->isValid() && CalendarDate::toStorage(*date) == text,
               visible(text) + QStringLiteral(" read as ") + CalendarDate::toStorage(*date));
}

// The time of day of a count is its magnitude's remainder of a day.
void checkMilliseconds(qint64 ms)
{
    const quint64 magnitude = ms < 0 ? 0 - quint64(ms) : quint64(ms);
    const QTime expected = QTime::fromMSecsSinceStartOfDay(int(magnitude % quint64(TimeOfDay::msPerDay)));
    const QTime time = TimeOfDay::fromMilliseconds(ms);
    FUZZ_CHECK(time == expected, QString::number(ms) + QStringLiteral(" -> ") + time.toString(u"HH:mm:ss.zzz"));
    FUZZ_CHECK(TimeOfDay::millisecondsOf(QVariant(time)) == qint64(magnitude % quint64(TimeOfDay::msPerDay)),
               QString::number(ms));
}

} // namespace

// The input: 't' and a stored time, 'd' and a stored date, or a millisecond count in the
// first eight bytes after any other first byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] == 't') {
        checkStoredTime(text);
    } else if (data[0] == 'd') {
        checkStoredDate(text);
    } else {
        qint64 ms = 0;
        std::memcpy(&ms, data + 1, std::min(size - 1, sizeof ms));
        checkMilliseconds(ms);
    }
    return 0;
}
