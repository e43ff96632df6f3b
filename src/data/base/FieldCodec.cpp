/*
 * Moves field values between typed text, display text, SQLite text and PostgreSQL values, with one
 * stateless codec per field kind. FieldCodec::of() picks the shared codec by the kind's position
 * in the enum, and callers then go through the virtual methods. The date and time codecs leave the
 * text rules to CalendarDate and TimeOfDay and answer nullopt for what they cannot read; the
 * string codec accepts everything. refusal() and unreadable() word the messages from name(), so a
 * codec's name is also part of what users read.
 */
#include "FieldCodec.h"

#include "Gbk.h"
#include "TimeOfDay.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <array>

namespace {

class StringCodec final : public FieldCodec
{
public:
    QString name() const override { return QStringLiteral("String"); }
    std::optional<QVariant> parse(const QString &text, const QLocale &) const override { return QVariant(text); }
    QString format(const QVariant &value, const QLocale &) const override { return value.toString(); }
    QVariant clean(const FieldDef &field, const QVariant &value) const override
    {
        // With size 5, three Chinese characters (six bytes) are cut to two (four bytes), since
        // half a character is never kept. When nothing is left, the invalid QVariant below marks
        // the field as empty.
        if (const QString text = Gbk::cut(value.toString(), field.size); !text.isEmpty())
            return text;
        return {};
    }
    QString toText(const QVariant &value) const override { return value.toString(); }
    std::optional<QVariant> fromText(QStringView text) const override { return QVariant(text.toString()); }
    QVariant toNative(const QVariant &value) const override { return value.toString(); }
    std::optional<QVariant> fromNative(const QVariant &stored) const override { return QVariant(stored.toString()); }
    QStringList widestTexts(const FieldDef &field, const QLocale &) const override
    {
        return {QString(field.size, u'0')};
    }
    // GBK bytes: two for a Chinese character, as on screen.
    int widestChars(const FieldDef &field) const override { return field.size; }
    QString sqliteType(const FieldDef &field) const override { return QStringLiteral("VARCHAR(%1)").arg(field.size); }
    QString postgresType(const FieldDef &field) const override { return QStringLiteral("varchar(%1)").arg(field.size); }
};

class DateCodec final : public FieldCodec
{
public:
    QString name() const override { return QStringLiteral("Date"); }
    std::optional<QVariant> parse(const QString &text, const QLocale &locale) const override
    {
        if (const auto date = CalendarDate::parse(text, locale))
            return QVariant(*date);
        return std::nullopt;
    }
    QString format(const QVariant &value, const QLocale &locale) const override
    {
        return CalendarDate::formatShort(value.toDate(), locale);
    }
    QVariant clean(const FieldDef &, const QVariant &value) const override { return value.toDate(); }
    QString toText(const QVariant &value) const override { return CalendarDate::toStorage(value.toDate()); }
    std::optional<QVariant> fromText(QStringView text) const override
    {
        if (const auto date = CalendarDate::fromStorage(text))
            return QVariant(*date);
        return std::nullopt;
    }
    QVariant toNative(const QVariant &value) const override { return value.toDate(); }
    std::optional<QVariant> fromNative(const QVariant &stored) const override
    {
        // A date-and-time column may serve a date field, and its time of day is dropped here.
        // Other types, text included, give nullopt instead of going through QVariant's own
        // conversions.
        if (stored.typeId() == QMetaType::QDate || stored.typeId() == QMetaType::QDateTime)
            return QVariant(stored.toDate());
        return std::nullopt;
    }
    QStringList widestTexts(const FieldDef &, const QLocale &locale) const override
    {
        // Day and month both have two digits, so formats without leading zeros are measured at
        // full width too.
        return {CalendarDate::formatShort(QDate(2000, 12, 28), locale)};
    }
    // The length of "2024-03-05".
    int widestChars(const FieldDef &) const override { return 10; }
    QString sqliteType(const FieldDef &) const override { return QStringLiteral("DATE"); }
    QString postgresType(const FieldDef &) const override { return QStringLiteral("date"); }
};

class TimeCodec final : public FieldCodec
{
public:
    QString name() const override { return QStringLiteral("Time"); }
    std::optional<QVariant> parse(const QString &text, const QLocale &locale) const override
    {
        if (const auto time = TimeOfDay::parse(text, locale))
            return QVariant(*time);
        return std::nullopt;
    }
    QString format(const QVariant &value, const QLocale &locale) const override
    {
        return TimeOfDay::formatLong(value.toTime(), locale);
    }
    QVariant clean(const FieldDef &, const QVariant &value) const override
    {
        // A date and time keeps its time of day only: 2024-03-05 08:05:09 becomes 08:05:09.
        return value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
    }
    QString toText(const QVariant &value) const override { return TimeOfDay::toStorage(value.toTime()); }
    std::optional<QVariant> fromText(QStringView text) const override
    {
        if (const auto time = TimeOfDay::fromStorage(text))
            return QVariant(*time);
        return std::nullopt;
    }
    QVariant toNative(const QVariant &value) const override { return value.toTime(); }
    std::optional<QVariant> fromNative(const QVariant &stored) const override
    {
        if (stored.typeId() == QMetaType::QTime)
            return stored;
        // Date-and-time columns can serve a time field, so the date part is dropped on reading, as
        // clean() does before storing.
        if (stored.typeId() == QMetaType::QDateTime)
            return QVariant(stored.toDateTime().time());
        return std::nullopt;
    }
    QStringList widestTexts(const FieldDef &, const QLocale &locale) const override
    {
        // One morning and one evening time, because the locale's two day-half markers can differ
        // in width. On a 12-hour clock 22 shows as 10, so both hours keep two digits.
        return {TimeOfDay::formatLong(QTime(10, 58, 58), locale), TimeOfDay::formatLong(QTime(22, 58, 58), locale)};
    }
    // The length of "08:05:09.000", fraction included.
    int widestChars(const FieldDef &) const override { return 12; }
    QString sqliteType(const FieldDef &) const override { return QStringLiteral("TIME"); }
    // Three fractional digits keep the milliseconds that toText() also writes.
    QString postgresType(const FieldDef &) const override { return QStringLiteral("time(3)"); }
};

} // namespace

// The codecs are built on the first call and live until the program ends, so callers may keep the
// reference.
const FieldCodec &FieldCodec::of(FieldKind kind)
{
    static const StringCodec string;
    static const DateCodec date;
    static const TimeCodec time;
    // In the order of FieldKind.
    static const std::array<const FieldCodec *, 3> codecs{&string, &date, &time};
    // FieldKind::Date is 1 and so picks the second entry. A kind added to the enum needs its entry
    // at the same position; at() throws std::out_of_range for a value past the end.
    return *codecs.at(std::size_t(kind));
}

QString FieldCodec::refusal(const QString &text) const
{
    // Both arguments go in with one arg() call, so a "%2" inside the typed text stays as typed.
    // For the time codec, "25:99" gives "'25:99' is not a valid time".
    return QStringLiteral("'%1' is not a valid %2").arg(text, name().toLower());
}

QString FieldCodec::unreadable(const QString &stored, const QString &field) const
{
    // The kind's name in the message's language: "date", "time", "string".
    static const char *const kinds[] = {QT_TRANSLATE_NOOP("FieldCodec", "string"), QT_TRANSLATE_NOOP("FieldCodec", "date"),
                                        QT_TRANSLATE_NOOP("FieldCodec", "time")};
    const QString kind = name().toLower();
    // The untranslated name remains when no entry of kinds matches, so the message is complete
    // even for a kind missing from that list.
    QString shownKind = kind;
    for (const char *known : kinds) {
        // Translation looks up the marked literal, not the runtime string: the entries must equal
        // the lower-case codec names.
        if (kind == QLatin1StringView(known))
            shownKind = QCoreApplication::translate("FieldCodec", known);
    }
    return QCoreApplication::translate("FieldCodec", "The value '%1' stored in field '%2' is not a valid %3")
        .arg(stored, field, shownKind);
}

QString kindName(FieldKind kind)
{
    return FieldCodec::of(kind).name();
}
