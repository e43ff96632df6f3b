#pragma once

#include "RowChange.h"
#include "StoredTable.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class ChangeWatch;
class Connection;
class RowWindow;
struct TableChanges;

// Following what other desks and programs commit to one table, for the Table that owns
// it. The flow runs one way: the watch notices commits, this class finds where they land
// among the rows a view holds and hands the Table a change of its rows to show. Holds
// (a row in editing, a view's open cell editor) keep the changes waiting; a re-read of
// every row that all desks are told of at once waits a random turn.
class OtherDesks : public QObject
{
    Q_OBJECT

public:
    // Where the changes land, or nullopt when their places are not known: everything
    // must be read again. Throws DatabaseError when the store cannot be read.
    using Show = std::function<void(const std::optional<RowChanges> &placed)>;

    // Starts following; throws DatabaseError when the store cannot be asked.
    OtherDesks(Connection &connection, const QString &table, RowWindow &rows, const StoredTable &stored, Show show);
    ~OtherDesks() override;

    // How the changes are noticed ("data_version", "notify", "poll").
    QString method() const;
    // Changes were noticed and not shown yet.
    bool hasChanges() const;
    // While held, changes wait; each hold is released once, and the last release shows
    // what waits from the event loop.
    void hold() { ++m_holds; }
    void release();
    bool isHeld() const { return m_holds > 0; }
    // A command is about to use the current row: looks once more at once and, unless
    // held, shows what changed. True when something was shown. Throws DatabaseError.
    bool showNow();

    // Where changes land among the rows held, found by key, as a change of the rows:
    // rows read again at their positions, positions deleted (from the last) and rows
    // appended at the end. Reads only the changed rows held. nullopt when their places
    // are not known: everything must be read again.
    static std::optional<RowChanges> place(const TableChanges &changes, RowWindow &rows, const StoredTable &stored);

private:
    void postShowing();
    // From the event loop: shows what waits, unless held, lost, or waiting its turn.
    void showWaiting();
    void show(const TableChanges &changes);

    Connection &m_connection;
    RowWindow &m_rows;
    const StoredTable &m_stored;
    Show m_show;
    std::unique_ptr<ChangeWatch> m_watch;
    int m_holds = 0;
    bool m_showingPosted = false;
    // A re-read of every row waits its random turn.
    bool m_rereadWaiting = false;
    bool m_rereadTurnCame = false;
};
