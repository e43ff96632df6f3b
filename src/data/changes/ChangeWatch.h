#pragma once

#include <QList>
#include <QObject>

// What other desks changed in a table since it was last asked: rows by key, or
// "anything", when the store cannot say which.
struct TableChanges
{
    bool anything = false;
    QList<qint64> inserted;
    QList<qint64> updated;
    QList<qint64> deleted;

    static TableChanges everything()
    {
        TableChanges changes;
        changes.anything = true;
        return changes;
    }
    bool isEmpty() const { return !anything && inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    void add(const TableChanges &more);
    // A notice's payload: "I 1,2", "U 7", "D 9" or "*"; anything it cannot read counts as "*".
    static TableChanges fromNotice(const QString &payload);
};

// Notices other desks' and programs' commits to one table on a desk's own connection,
// while the event loop runs, and says so with changed(); take() hands over what changed.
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
    bool hasChanges() const { return !m_changes.isEmpty(); }

Q_SIGNALS:
    void changed();

protected:
    ChangeWatch() = default;
    void report(const TableChanges &changes);

private:
    TableChanges m_changes;
};
