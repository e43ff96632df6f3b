#pragma once

#include "ParadoxRowWriter.h"

#include <QCoreApplication>
#include <QString>

class SqliteInsertEntries;
struct sqlite3;
struct sqlite3_stmt;

// Imported rows into SQLite through its own interface on the connection's handle, one
// prepared insert stepped per row. Qt's driver copies every bound value into a new
// variant and string first, which costs more than SQLite's own insert. Values are stored
// exactly as SqliteEngine stores them, and each row's history entry is written with it
// where the recorder lets it.
class ParadoxSqliteWriter : public ParadoxRowWriter
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxSqliteWriter)

public:
    ParadoxSqliteWriter(AttendanceStore &store, const QString &source);
    ~ParadoxSqliteWriter() override;
    ParadoxSqliteWriter(const ParadoxSqliteWriter &) = delete;
    ParadoxSqliteWriter &operator=(const ParadoxSqliteWriter &) = delete;

    void add(const QList<QVariant> &values, qint64 record) override;
    void finish() override {}
    void recordEntriesIn(HistoryRecorder &recorder) override;

private:
    [[noreturn]] void fail(const QString &what) const;

    AttendanceStore &m_store;
    QString m_source;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    SqliteInsertEntries *m_entries = nullptr;
    QList<QByteArray> m_values; // the row's values as stored, UTF-8
};
