#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct px_doc;

// One field of a Paradox table as its header declares it.
struct ParadoxField
{
    QByteArray name; // in the table's code page
    int type = 0;    // pxlib's pxf... type code
    int offset = 0;  // in the record
    int length = 0;  // bytes
};

// A Paradox table file (.db) read with pxlib: its fields and its records in table
// order. Opening checks that the file is a complete Paradox table; every failure is
// a KaoqinError naming the file.
class ParadoxFile
{
public:
    explicit ParadoxFile(const QString &path);
    ~ParadoxFile();
    ParadoxFile(const ParadoxFile &) = delete;
    ParadoxFile &operator=(const ParadoxFile &) = delete;

    const QString &path() const { return m_path; }
    const QList<ParadoxField> &fields() const { return m_fields; }
    qint64 recordCount() const { return m_recordCount; }

    // Moves to the next record; false after the last one.
    bool next();
    // Number of the current record, from 1.
    qint64 recordNumber() const { return m_read; }

    // Values of the current record's fields. Empty fields hold only zero bytes.
    bool isNull(const ParadoxField &field) const;
    // The text of an alpha field up to its first zero byte.
    QByteArray alpha(const ParadoxField &field) const;
    // Date (days from 1 January of year 1, that day being 1) and time (milliseconds) fields.
    qint32 integer(const ParadoxField &field) const;
    // Timestamp fields: milliseconds from the start of that same day 0.
    double number(const ParadoxField &field) const;

    void reportError(const QString &message) { m_lastError = message; }

private:
    [[noreturn]] void fail(const QString &problem) const;
    void checkComplete() const;
    const char *at(const ParadoxField &field) const;

    struct Closer
    {
        void operator()(px_doc *doc) const;
    };

    QString m_path;
    std::unique_ptr<px_doc, Closer> m_doc;
    QList<ParadoxField> m_fields;
    qint64 m_recordCount = 0;
    QByteArray m_record;
    QString m_lastError;
    int m_block = 0;
    int m_inBlock = 0;
    qint64 m_read = 0;
};
