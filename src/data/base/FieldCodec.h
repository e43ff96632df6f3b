#pragma once

#include "FieldDef.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Everything that depends on a field's kind, in one place per kind: reading typed text,
// showing a value in the locale, cleaning a value before it is stored, and the forms the
// stores keep. Values are QString, QDate or QTime; an invalid QVariant is an empty field.
class FieldCodec
{
public:
    static const FieldCodec &of(FieldKind kind);
    virtual ~FieldCodec() = default;

    // "String", "Date", "Time".
    virtual QString name() const = 0;

    // Text a person typed, read in the locale; nullopt when it is no value of the kind.
    virtual std::optional<QVariant> parse(const QString &text, const QLocale &locale) const = 0;
    // The message for typed text that parse() refused: "'x' is not a valid date".
    QString refusal(const QString &text) const;
    // The message for a stored value that cannot be read as the field's kind.
    QString unreadable(const QString &stored, const QString &field) const;
    // A value as a person reads it in the locale; empty for an empty value.
    virtual QString format(const QVariant &value, const QLocale &locale) const = 0;

    // A value as the field keeps it: text cut to the field's size in GBK bytes (empty
    // text is an empty field), a date as QDate, a time (or a date and time) as QTime.
    virtual QVariant clean(const FieldDef &field, const QVariant &value) const = 0;

    // Non-empty values in SQLite's text form ("2024-03-05", "08:05:09.000") and back;
    // nullopt when the text holds no value of the kind.
    virtual QString toText(const QVariant &value) const = 0;
    virtual std::optional<QVariant> fromText(QStringView text) const = 0;
    // Non-empty values as PostgreSQL's column types carry them, and back.
    virtual QVariant toNative(const QVariant &value) const = 0;
    virtual std::optional<QVariant> fromNative(const QVariant &stored) const = 0;

    // Texts as wide as the widest value the field shows in the locale.
    virtual QStringList widestTexts(const FieldDef &field, const QLocale &locale) const = 0;
    // Characters of the widest value in its stored text form.
    virtual int widestChars(const FieldDef &field) const = 0;

    // The column type of a new table.
    virtual QString sqliteType(const FieldDef &field) const = 0;
    virtual QString postgresType(const FieldDef &field) const = 0;
};

// The declared kind's name, as messages give it.
QString kindName(FieldKind kind);

