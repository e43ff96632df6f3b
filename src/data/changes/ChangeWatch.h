#pragma once

#include <QList>
#include <QObject>

// What other desks changed in a table since it was last asked: rows by key, or
// "anything", when the store cannot say which.
struct TableChanges
{
    bool anything = false;
    // Every desk learns this at the same moment (a notice of many rows, a server back):
    // their reads of every row are spread out.
    bool everyDeskAtOnce = false;
    QList<qint64> inserted;
    QList<qint64> updated;
    QList<qint64> deleted;
    // Rows inserted by one statement too many to name (an import): how many, and their
    // key range, so that a desk that holds no key in the range only counts them on.
    struct Bulk
    {
        qint64 rows = 0;
        qint64 minKey = 0;
        qint64 maxKey = 0;
    };
    QList<Bulk> insertedInBulk;

    static TableChanges everything(bool everyDeskAtOnce = false)
    {
        TableChanges changes;
        changes.anything = true;
        changes.everyDeskAtOnce = everyDeskAtOnce;
        return changes;
    }
    bool isEmpty() const
    {
        return !anything && inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty() && insertedInBulk.isEmpty();
    }
    void add(const TableChanges &more);
    // A notice's payload: "I 1,2", "U 7", "D 9", "I+ 100000 1001 101000" (rows, smallest
    // and largest key) or "*"; anything it cannot read counts as "*".
    static TableChanges fromNotice(const QString &payload);
};

// Notices other desks' and programs' commits to one table on a desk's own connection,
// while the event loop runs, and says so with changed() at each notice; take() hands over
// what changed.
// The desk's own writes are not reported. Reading what changed is the caller's work:
// an idle watch reads no rows. ChangeWatches::create builds the one an engine offers.
class ChangeWatch : public QObject
{
    Q_OBJECT

public:
    ~ChangeWatch() override;

    // Starts watching; throws DatabaseError when the store cannot be asked.
    virtual void start() = 0;
    // Looks once more at once, where that is cheap (a command is about to use the
    // current row); changed() follows when something changed.
    virtual void checkNow() {}
    // Short name of the way changes are noticed, for logs and benchmarks.
    virtual QString method() const = 0;

    TableChanges take();
    // Changes taken and not shown (their rows could not be read) wait again.
    void giveBack(const TableChanges &changes);
    bool hasChanges() const { return !m_changes.isEmpty(); }
    // Whether what is waiting means reading the rows anew, on every desk at once.
    bool hasChangesForEveryDesk() const { return m_changes.anything && m_changes.everyDeskAtOnce; }

Q_SIGNALS:
    void changed();

protected:
    ChangeWatch() = default;
    void report(const TableChanges &changes);

private:
    TableChanges m_changes;
};
