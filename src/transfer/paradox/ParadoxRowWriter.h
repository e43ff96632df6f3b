#pragma once

#include <QList>
#include <QVariant>

class HistoryRecorder;

// Writes the rows of an import into the attendance table, inside the caller's
// transaction, every statement within the connection's statement limit (made by
// ParadoxRowWriters::create). Failures are DatabaseErrors.
class ParadoxRowWriter
{
public:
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
