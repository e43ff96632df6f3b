#pragma once

#include "Backoff.h"
#include "BackgroundCount.h"
#include "FieldDef.h"
#include "StoredTable.h"

#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>

class Connection;
class RowWindow;

// What stands behind an open Table: the connection, the stored table with its declared
// fields bound, the rows by position, the values in the store's form, and the exact
// count in the background. Every failure is a DatabaseError with the message the user sees.
class TableStore : public QObject
{
    Q_OBJECT

public:
    // Opens the table: binds every declared field to a stored column of a compatible
    // kind (fields take the stored columns' names) and reads the first rows.
    TableStore(const QString &objectName, const FieldDefs &fields, const QString &tableName,
               std::shared_ptr<Connection> connection, QObject *parent = nullptr);
    // Waits for a count under way.
    ~TableStore() override;

    Connection &connection() const { return *m_connection; }
    StoredTable &stored() const { return *m_stored; }
    RowWindow &rows() const { return *m_rows; }
    bool isReadOnly() const { return m_readOnly; }
    // After a lost connection, connects again (or throws) and reads the first rows anew;
    // false when the connection was not lost.
    bool resume();

    // A stored value as QString, QDate, QTime or empty; throws when it is none of its kind.
    QVariant read(int field, const QVariant &stored) const;
    // A value in the form the store keeps it (see FieldCodec::clean).
    QVariant toStore(int field, const QVariant &value) const;
    QList<QVariant> emptyRow() const;

    // Starts the exact count on a connection of its own unless one is under way; a
    // failed count is reported once and tried again after a pause.
    void startCount();
    // The same after a random pause shorter than spread.
    void startCountWithin(std::chrono::milliseconds spread);
    bool isCounting() const;

Q_SIGNALS:
    void counted(const StoredTable::Count &count, quint64 generation);
    void countFailed(const QString &message);

private:
    void failedToCount(const QString &what, BackgroundCount::Failure kind);
    bool takeCountPlace();
    void releaseCountPlace();

    QString m_objectName;
    const FieldDefs &m_fields;
    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<StoredTable> m_stored;
    std::unique_ptr<RowWindow> m_rows;
    BackgroundCount *m_background;
    bool m_readOnly = false;
    bool m_countFailing = false;
    // A failed count waits 3 s, then longer each time, up to a minute.
    Backoff m_countBackoff{std::chrono::seconds(3), std::chrono::seconds(60)};
    // The place this desk's count holds on the server (Engine::countPlaceSql).
    std::optional<int> m_countPlace;
};
