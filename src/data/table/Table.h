#pragma once

#include "EditBuffer.h"
#include "FieldDef.h"
#include "RowChange.h"
#include "StoredTable.h"

#include <QLocale>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Connection;
class OtherDesks;
class TableStore;
struct StoredColumn;
struct TableDescription;

// The data set over one stored table: the fields it declares, a current row, and the
// browse / edit / insert states of a desktop database program. Every failure is thrown
// as a DatabaseError (or InvalidValueError) whose message is the one the user sees.
//
// Values cross this interface as QString (text), QDate (date), QTime (time of day) or
// an invalid QVariant (empty field).
class Table : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    using FieldValues = QList<std::pair<QString, QVariant>>;

    // objectName prefixes the messages ("Table1: ..."); databaseName is looked up in
    // databases.ini; tableName names the SQL table ("kq.db" and "kq" both name table kq).
    Table(QString objectName, FieldDefs fields, QString databaseName, QString tableName,
          QObject *parent = nullptr);
    ~Table() override;

    // Opens the table: binds every declared field to a stored column of a compatible
    // kind and makes the first row current. Reads a bounded number of rows.
    void open();
    // Opens on a connection made elsewhere (tests, tools).
    void open(std::shared_ptr<Connection> connection);
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isReadOnly() const;
    bool isModified() const { return m_buffer.isModified(); }

    const FieldDefs &fields() const { return m_fields; }
    // Index of a declared field; throws "Table1: Field '%s' not found".
    int fieldIndex(const QString &name) const;

    // Rows shown, the row being inserted included. Until the count is exact it may be an
    // estimate from the key range.
    qint64 rowCount() const;
    bool isCountExact() const;
    // Counts now, on this connection.
    void countExactly();
    // Starts the exact count on a connection of its own in the background, unless it is
    // exact or under way; countFinished() tells when it is in, and a changed count resets
    // the views. A count that fails is reported once by countFailed() and tried again
    // after a pause. While the connection is lost it does nothing: the next command
    // reports the loss.
    void startCount();
    bool isCounting() const;
    bool isConnectionLost() const;
    // The connection the table was opened on; null while closed.
    Connection *connection() const;
    qint64 currentPosition() const { return m_current; }
    bool isEmpty() const { return rowCount() == 0; }
    // Position of the row being inserted, or -1.
    qint64 insertPosition() const { return m_state == State::Insert ? m_current : -1; }

    // Value of a field at a position, as shown in a grid (the edit buffer for the current
    // row). A view's reads never wait to connect again to a lost server.
    QVariant value(qint64 pos, int field);
    // The stored text of a value that cannot be read as its kind, for display.
    QString rawText(qint64 pos, int field);

    // The current row's field by name; an invalid QVariant when empty.
    QVariant fieldValue(const QString &name);
    // Writes the current row's field (must be in Edit or Insert state). Text is cut to
    // the field's size in GBK bytes; an invalid QVariant empties the field.
    void setFieldValue(const QString &name, const QVariant &value);
    void setFieldValue(int field, const QVariant &value);
    // Writes text that the field reads in the given locale; a time field that cannot
    // read it throws "Invalid value for field '%s'".
    void setFieldText(const QString &name, const QString &text, const QLocale &locale = QLocale::system());

    // Navigation; leaves Edit/Insert first (posting changes, abandoning an untouched row).
    void moveTo(qint64 pos);
    void first();
    void prior();
    void next();
    void last();

    // Inserts a row with the given values (other fields empty), writes it at once and
    // makes it current. A pending row is posted first (or abandoned when untouched).
    // The history records the row as kind.
    void insertWithValues(const FieldValues &values, ChangeKind kind = ChangeKind::Insert);
    // Puts the current row into Edit; an empty table gets a new row. The post checks that
    // the stored row still holds what was read.
    void edit();
    // Starts a new row before the current one / after the last one.
    void insert();
    void append();
    // Writes the row being edited or inserted; the history records it as kind, or, without
    // one, as what the statement does (edit, insert).
    void post(std::optional<ChangeKind> kind = std::nullopt);
    void cancel();
    // Deletes the current row (abandons the row being inserted).
    void remove();
    // Re-reads the table, keeping the current record where it still exists.
    void refresh();
    // Posts a modified pending row, abandons an untouched one.
    void checkBrowseMode();

    // Shows what other desks and programs commit, as the event loop runs: the rows they
    // changed are read again, the current record stays current (its neighbour when it
    // was deleted). A row in editing or inserting, or a view's open editor (held), waits
    // until it is posted or cancelled. Throws DatabaseError when the store cannot be asked.
    void followOthers();
    bool isFollowingOthers() const { return m_others != nullptr; }
    // Others' changes were noticed and wait to be shown (a row in editing or an open
    // editor holds them).
    bool hasOthersChangesWaiting() const;
    // How the changes are noticed ("data_version", "notify", "poll"), or empty.
    QString changeWatchMethod() const;

    // A view's open cell editor: while it is open, others' changes wait, and commands
    // write its text into the row first (commitOpenEditor). commit returns false when
    // the text was refused (the view reported it and the editor keeps it). One editor at
    // a time; closeEditor forgets it.
    void openEditor(std::function<bool()> commit);
    void closeEditor();
    // Writes an open editor's text into the row; false when it was refused.
    bool commitOpenEditor();

    const QString &tableName() const { return m_tableName; }
    // The SQL table a table name names: "kq.db" names kq, the extension chose a file
    // format, not a table.
    static QString sqlTableName(const QString &tableName);

Q_SIGNALS:
    void stateChanged(Table::State state);
    // Other desks' changes are shown.
    void othersChangesShown();
    void currentChanged(qint64 pos);
    // Rows appeared or went away; views reset what they show.
    void rowsReset();
    // A row is about to appear or go away at a position (the rows are still as before),
    // and then did.
    void rowAboutToBeInserted(qint64 pos);
    void rowInserted(qint64 pos);
    void rowAboutToBeRemoved(qint64 pos);
    void rowRemoved(qint64 pos);
    void rowChanged(qint64 pos);
    // The exact count is in; the views may show rows they could not read before.
    void countFinished();
    // The count in the background failed (reported once for a series of failures).
    void countFailed(const QString &message);

private:
    [[noreturn]] void fail(const QString &message) const;
    void requireOpen() const;
    void requireWritable() const;
    void requireEditing() const;
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    void setState(State state);
    void enter(State state);
    void setCurrent(qint64 pos);
    void setCurrent(qint64 pos, const StoredRow &row);
    // What showing a change of the rows did to the current row: it went, or the views
    // must be told where it is now (it moved, or they started again).
    struct Shown
    {
        bool currentGone = false;
        bool currentMoved = false;
    };
    // Tells the views of a change of the rows, step by step around the row window's
    // taking it; the current position stays on its row.
    Shown show(const RowChanges &changes);
    void take(const RowChange &change);
    void showOwnInsert(const StoredTable::Inserted &inserted, const StoredRow &row, qint64 phantom = -1);
    void startInsert(qint64 pos);
    void counted(const StoredTable::Count &count, quint64 generation);
    void resumeAfterLoss();
    void afterRecount();
    void findCurrentRecordAgain();
    qint64 positionOfCurrentRecord() const;
    qint64 storedPosition(qint64 pos) const;
    std::optional<StoredRow> storedRow(qint64 pos);
    QVariant decode(int field, const QVariant &stored) const;
    QVariant storedValue(int field, const QVariant &value) const;
    StoredRow writeNewRow(const QList<QVariant> &values, ChangeKind kind, StoredTable::Inserted &inserted);
    void showOthersChanges(const std::optional<RowChanges> &placed);
    void showPlaced(const RowChanges &placed);
    void readAllAgain();

    QString m_objectName;
    FieldDefs m_fields;
    QString m_databaseName;
    QString m_tableName;
    std::unique_ptr<TableStore> m_store;
    std::unique_ptr<OtherDesks> m_others; // goes before the store it reads through
    std::function<bool()> m_openEditor;
    State m_state = State::Inactive;
    qint64 m_current = -1;
    // The current row, as read and as edited.
    EditBuffer m_buffer;
    qint64 m_positionBeforeInsert = -1;
    bool m_countAfterEditing = false; // a count came in under an edited row
};
