#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// Base of every error this program raises. The message is the text the user sees;
// kind() names the error class for the start-up failure box.
class KaoqinError : public std::exception
{
public:
    explicit KaoqinError(QString message);

    const QString &message() const noexcept { return m_message; }
    virtual QString kind() const { return QStringLiteral("KaoqinError"); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure of the data layer: configuration, opening, reading or writing the table.
class DatabaseError : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("DatabaseError"); }

    // A write to a data set that cannot be written; prefix names the data set ("Table1").
    static DatabaseError readOnly(const QString &prefix = {});
};

// A field value that cannot be turned into the kind asked for (an empty field read as a time).
class ConversionError : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("ConversionError"); }
};

// A value typed or written that the field cannot take ("'%s' is not a valid time", ...).
class InvalidValueError : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("InvalidValueError"); }
};

// A character set conversion the system needs is not available.
class EncodingError : public KaoqinError
{
public:
    using KaoqinError::KaoqinError;
    QString kind() const override { return QStringLiteral("EncodingError"); }
};
