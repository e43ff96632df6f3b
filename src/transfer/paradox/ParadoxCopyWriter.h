#pragma once

#include "ParadoxRowWriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <memory>

class AttendanceStore;
class ParadoxImportChain;
struct pg_conn;

// Imported rows into PostgreSQL through libpq's COPY ... FROM STDIN in text format (in
// binary where ParadoxImportChain has checked every column's type), ten thousand rows to
// a statement: one round trip for many rows, and each statement short
// enough for the connection's statement limit. The result of one statement is read only
// when the next is sent, so that the server stores rows while the file is read; every
// wait for the server is within the limit.
class ParadoxCopyWriter : public ParadoxRowWriter
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxCopyWriter)

public:
    static constexpr int rowsPerStatement = 10'000;

    ParadoxCopyWriter(AttendanceStore &store, const QString &source);
    ~ParadoxCopyWriter() override;
    ParadoxCopyWriter(const ParadoxCopyWriter &) = delete;
    ParadoxCopyWriter &operator=(const ParadoxCopyWriter &) = delete;

    void add(const QList<QVariant> &values, qint64 record) override;
    void finish() override;
    // Into an empty table, as its owner: each statement of rows is followed by one of
    // their entries, made here (ParadoxImportChain).
    void recordEntriesIn(HistoryRecorder &recorder) override;

private:
    void flush();
    // Runs a step within the statement limit; a failure names the records of the statement.
    void run(bool (ParadoxCopyWriter::*step)(QString &), qint64 first, qint64 last);
    bool send(QString &error);
    bool sendEntries(QString &error);
    bool sendCopy(const QByteArray &statement, const QByteArray &data, QString &error);
    bool collect(QString &error);

    AttendanceStore &m_store;
    QString m_source;
    QByteArray m_statement;
    QByteArray m_rows;
    int m_pending = 0;
    qint64 m_firstRecord = 0;
    qint64 m_lastRecord = 0;
    bool m_inFlight = false; // a statement sent whose result is not read yet
    qint64 m_sentFirst = 0;
    qint64 m_sentLast = 0;
    QString m_state; // the SQLSTATE of the last refusal
    std::unique_ptr<ParadoxImportChain> m_chain;
    QByteArray m_entries;
};
