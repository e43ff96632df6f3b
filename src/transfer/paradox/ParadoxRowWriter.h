#pragma once

#include <QList>
#include <QVariant>

#include <memory>

class AttendanceStore;
class HistoryRecorder;

// Writes the rows of an import into the attendance table, inside the caller's
// transaction, every statement within the connection's statement limit. PostgreSQL
// takes them in COPY statements of many rows, SQLite row by row through one prepared
// insert on its own interface (in-process, where a round trip costs nothing), any other
// connection through Qt's prepared insert. Failures are DatabaseErrors.
class ParadoxRowWriter
{
public:
    // source names the file in messages.
    static std::unique_ptr<ParadoxRowWriter> create(AttendanceStore &store, const QString &source);
    virtual ~ParadoxRowWriter() = default;

    // values holds one value per declared field (QString, QDate, QTime or empty), as
    // ParadoxRows reads them; record is its number in the file.
    virtual void add(const QList<QVariant> &values, qint64 record) = 0;
    // Writes what add() kept back.
    virtual void finish() = 0;
    // Before the first row: records each row's history entry as it writes the row, where
    // the recorder lets it; else the recorder reads the rows back at its commit.
    virtual void recordEntriesIn(HistoryRecorder &recorder) { Q_UNUSED(recorder) }
};
