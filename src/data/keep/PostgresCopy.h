#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class Connection;
class CopyDataSender;

// Rows sent to PostgreSQL through libpq's COPY in its text format. A stream is one COPY
// that the server reads while the rows are still being made; no other statement may run
// on the connection until it is finished. Otherwise each batch of rows is a COPY of its
// own. The rows are sent on a thread of their own (CopyDataSender) while the next are
// made; every wait for them is within the connection's statement limit.
class PostgresCopy
{
public:
    static constexpr int rowsPerStatement = 10'000;
    enum class Flow { Stream, Statements };

    // statement: "COPY table (columns) FROM STDIN"; what begins the message of a failure.
    PostgresCopy(Connection &connection, QString statement, QString what, Flow flow = Flow::Stream);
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
    QByteArray m_rows;
    int m_pending = 0;
    bool m_rowStarted = false;
    bool m_copying = false;
    std::unique_ptr<CopyDataSender> m_sender;
};
