#pragma once

#include "RowChange.h"
#include "StoredTable.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>
#include <utility>

class ChangeWatch;
class Connection;
class RowWindow;
struct TableChanges;

// Following what other desks and programs commit to one table, for the Table that owns
// it: the watch that notices their commits, the holds of views whose cell editor is
// open, and where the changed rows stand among the rows a view holds.
class OtherDesks : public QObject
{
    Q_OBJECT

public:
    // Starts following; throws DatabaseError when the store cannot be asked.
    OtherDesks(Connection &connection, const QString &table);
    ~OtherDesks() override;

    // How the changes are noticed ("data_version", "notify", "poll").
    QString method() const;
    // Looks once more at once, where that is cheap.
    void checkNow();
    // Changes were noticed and not shown yet.
    bool hasChanges() const;
    // Among them, changes every desk was told of at once (an import, a server back).
    bool hasChangesForEveryDesk() const;
    // A view holds the changes while its cell editor is open; each hold is released once.
    void hold() { ++m_holds; }
    void release();
    bool isHeld() const { return m_holds > 0; }
    TableChanges take();
    // Changes taken whose rows could not be read wait again.
    void giveBack(const TableChanges &changes);

    // Where changes land among the rows held, found by key, as a change of the rows:
    // rows read again at their positions, positions deleted (from the last) and rows
    // appended at the end. Reads only the changed rows held. nullopt when their places
    // are not known: everything must be read again.
    static std::optional<RowChanges> place(const TableChanges &changes, RowWindow &rows, const StoredTable &stored);

Q_SIGNALS:
    // Changes wait to be shown (queued: the event loop shows them, never a write).
    void waiting();

private:
    void postedWaiting();

    std::unique_ptr<ChangeWatch> m_watch;
    int m_holds = 0;
    bool m_waitingPosted = false;
};
