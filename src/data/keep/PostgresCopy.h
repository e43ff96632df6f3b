#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QTime>

#include <memory>

class Connection;
class CopyDataSender;

// Rows sent to PostgreSQL through libpq's COPY, in its text format, or in its binary
// format where the caller knows every column's type (the server then parses no number,
// time or date). A stream is one COPY
// that the server reads while the rows are still being made; no other statement may run
// on the connection until it is finished. Otherwise each batch of rows is a COPY of its
// own. The rows are sent on a thread of their own (CopyDataSender) while the next are
// made; every wait for them is within the connection's statement limit.
class PostgresCopy
{
public:
    static constexpr int rowsPerStatement = 10'000;
    enum class Flow { Stream, Statements };
    // Binary: texts go to text or varchar columns, numbers to bigint, dates to date,
    // times to time, UTC times to timestamptz and JSON to jsonb.
    enum class Format { Text, Binary };

    // statement: "COPY table (columns) FROM STDIN"; what begins the message of a failure.
    PostgresCopy(Connection &connection, QString statement, QString what, Flow flow = Flow::Stream,
                 Format format = Format::Text);
    // A stream not finished is abandoned: the server refuses the whole COPY.
    ~PostgresCopy();
    PostgresCopy(const PostgresCopy &) = delete;
    PostgresCopy &operator=(const PostgresCopy &) = delete;

    // A field of the row being made; a null text is an empty field (\N).
    void add(const QString &text);
    // A field of text already in UTF-8, and an empty field.
    void add(QByteArrayView utf8);
    void add(const QByteArray &utf8) { add(QByteArrayView(utf8)); }
    void addNull();
    void add(qint64 number);
    // A date or time in the text form kaoqin stores, which PostgreSQL reads, or its binary form.
    void add(QDate date);
    void add(QTime time);
    // A time in UTC as "YYYY-MM-DD HH:MM:SS.ffffff".
    void addUtcTime(QByteArrayView text);
    // A JSON text for a jsonb column.
    void addJsonb(QByteArrayView json);
    // Ends the row; sends the rows gathered when there are enough. Throws DatabaseError.
    void endRow();
    // Sends what is left and ends the COPY. Throws DatabaseError.
    void finish();
    // Ends a stream without its rows; the transaction then needs a rollback (to a savepoint).
    void abandon();

private:
    void separate();
    void send();
    void start();
    void end(const char *refusal);
    [[noreturn]] void fail(const QString &error, const QString &state);

    Connection &m_connection;
    QByteArray m_statement;
    QString m_what;
    Flow m_flow;
    Format m_format;
    QByteArray m_rows;
    int m_pending = 0;
    bool m_rowStarted = false;
    bool m_headerDue = true; // the next row is the first of a COPY
    qsizetype m_rowAt = 0; // where a binary row's count of fields goes
    int m_fieldsInRow = 0;
    bool m_copying = false;
    std::unique_ptr<CopyDataSender> m_sender;
};
