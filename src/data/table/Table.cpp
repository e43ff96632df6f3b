/*
 * Presents a stored table as a list of rows with one current row, which can be browsed, edited or
 * inserted. The current row's values live in an edit buffer, and other rows come from the store's
 * row window. Each command checks the state, writes to the store, then describes the result as row
 * changes for show(), which signals the views around each step while take() updates the window,
 * the buffer and the state. Setting the current row comes last, when positions have settled. While
 * a row is being inserted, the view has one row more than the store.
 */
#include "Table.h"

#include "Connection.h"
#include "DataLog.h"
#include "DatabaseConfig.h"
#include "FieldCodec.h"
#include "KaoqinError.h"
#include "OtherDesks.h"
#include "RowWindow.h"
#include "TableStore.h"

QString Table::sqlTableName(const QString &tableName)
{
    // "Staff.DB" becomes "Staff"; a name without the ending stays as it is.
    if (tableName.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        return tableName.chopped(3);
    return tableName;
}

Table::Table(QString objectName, FieldDefs fields, QString databaseName, QString tableName, QObject *parent)
    : QObject(parent)
    , m_objectName(std::move(objectName))
    , m_fields(std::move(fields))
    , m_databaseName(std::move(databaseName))
    , m_tableName(sqlTableName(tableName))
{
    setObjectName(m_objectName);
    connect(this, &Table::stateChanged, this, [this](State state) {
        // A count that came in under an edited row is made again once it is left.
        if (state == State::Browse && std::exchange(m_countAfterEditing, false))
            startCount();
    });
}

Table::~Table() = default;

// Never returns; fieldIndex() counts on that, having nothing to return when its loop finds no
// name.
void Table::fail(const QString &message) const
{
    throw DatabaseError(m_objectName + QStringLiteral(": ") + message);
}

void Table::open()
{
    if (isOpen())
        return;
    open(DatabaseConfig::open(m_databaseName));
}

void Table::open(std::shared_ptr<Connection> connection)
{
    if (isOpen())
        return;
    // Held locally until it is complete, so a store that fails to open leaves the table closed.
    auto store = std::make_unique<TableStore>(m_objectName, m_fields, m_tableName, std::move(connection));
    connect(store.get(), &TableStore::counted, this, &Table::counted);
    connect(store.get(), &TableStore::countFailed, this, &Table::countFailed);
    m_store = std::move(store);
    m_current = -1;
    // Set before the reset is shown, because views may ask for rows while they handle it.
    m_state = State::Browse;
    show({RowChange::reset()});
    Q_EMIT stateChanged(m_state);
    setCurrent(m_store->rows().count() > 0 ? 0 : -1);
}

void Table::close()
{
    if (!isOpen())
        return;
    m_others.reset();
    m_store.reset(); // waits for a count under way
    m_state = State::Inactive;
    m_current = -1;
    m_buffer = EditBuffer();
    m_countAfterEditing = false;
    // The store is already gone: take() skips it and rowCount() gives 0, so views that read again
    // find an empty table.
    show({RowChange::reset()});
    Q_EMIT stateChanged(m_state);
}

void Table::requireOpen() const
{
    if (!isOpen())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

bool Table::isReadOnly() const
{
    return m_store && m_store->isReadOnly();
}

void Table::requireWritable() const
{
    requireOpen();
    if (m_store->isReadOnly())
        throw DatabaseError::readOnly(m_objectName);
}

void Table::requireEditing() const
{
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
}

// Names are compared exactly, upper and lower case included.
int Table::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return i;
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

qint64 Table::rowCount() const
{
    if (!m_store)
        return 0;
    return m_store->rows().count() + (m_state == State::Insert ? 1 : 0);
}

// A closed table has exactly zero rows.
bool Table::isCountExact() const
{
    return !m_store || m_store->rows().isCountExact();
}

bool Table::isConnectionLost() const
{
    return m_store && m_store->connection().isLost();
}

// Maps a view position to the store's. With a new row at position 2, view position 3 is stored row
// 2. Position 2 itself has no stored row; value() and rawText() answer it from the buffer before
// they get here.
qint64 Table::storedPosition(qint64 pos) const
{
    if (m_state == State::Insert && pos > m_current)
        return pos - 1;
    return pos;
}

std::optional<StoredRow> Table::storedRow(qint64 pos)
{
    // A view never waits for the count.
    return m_store->rows().row(storedPosition(pos));
}

QVariant Table::decode(int field, const QVariant &stored) const
{
    return m_store->read(field, stored);
}

// A closed table or a position or field out of range gives an empty value instead of an error, so
// views can ask freely.
QVariant Table::value(qint64 pos, int field)
{
    if (!isOpen() || field < 0 || field >= m_fields.size() || pos < 0 || pos >= rowCount())
        return {};
    // While editing or inserting, the buffer holds values the store does not have yet.
    if (pos == m_current && m_state != State::Browse)
        return decode(field, m_buffer.value(field));
    Connection::PassiveReads passive(m_store->connection());
    const auto row = storedRow(pos);
    // Under an estimated count a position may have no row; it reads as empty.
    return row ? decode(field, row->values[field]) : QVariant();
}

QString Table::rawText(qint64 pos, int field)
{
    if (!isOpen() || field < 0 || field >= m_fields.size() || pos < 0 || pos >= rowCount())
        return {};
    if (pos == m_current && m_state != State::Browse)
        return m_buffer.value(field).toString();
    Connection::PassiveReads passive(m_store->connection());
    const auto row = storedRow(pos);
    return row ? row->values[field].toString() : QString();
}

// Answers from the buffer without reading the store. An unknown name fails first, even on a closed
// table; no current row gives an empty value.
QVariant Table::fieldValue(const QString &name)
{
    const int field = fieldIndex(name);
    requireOpen();
    if (m_current < 0 || m_buffer.isEmpty())
        return {};
    return decode(field, m_buffer.value(field));
}

void Table::setFieldValue(const QString &name, const QVariant &value)
{
    setFieldValue(fieldIndex(name), value);
}

// Changes only the buffer; nothing reaches the store before post(). The update shown carries no
// row, so the window keeps its stored copy and the buffer is not loaded over.
void Table::setFieldValue(int field, const QVariant &value)
{
    requireOpen();
    requireEditing();
    m_buffer.set(field, storedValue(field, value));
    show({RowChange::updated(m_current)});
}

QVariant Table::storedValue(int field, const QVariant &value) const
{
    return m_store->toStore(field, value);
}

void Table::setFieldText(const QString &name, const QString &text, const QLocale &locale)
{
    const int field = fieldIndex(name);
    const FieldDef &def = m_fields[field];
    // Text that does not parse throws before the buffer is touched, so the earlier value stays.
    const auto value = FieldCodec::of(def.kind).parse(text, locale);
    if (!value)
        throw InvalidValueError(QStringLiteral("Invalid value for field '%1'").arg(def.name));
    setFieldValue(field, *value);
}

// The signal goes out after the state and the hold on others' changes are set, and not at all when
// the state stays the same.
void Table::setState(State state)
{
    if (m_state == state)
        return;
    enter(state);
    Q_EMIT stateChanged(state);
}

// Others' changes wait while a row is edited or inserted; leaving it shows them from the
// event loop.
void Table::enter(State state)
{
    const bool wasEditing = isEditing();
    m_state = state;
    // Compared with the state before, so that moving between states on the same side of editing
    // neither holds nor releases twice.
    if (m_others && isEditing() != wasEditing)
        isEditing() ? m_others->hold() : m_others->release();
}

// The one place where views hear of rows that come, go or change: each step is told
// before and after the row window takes it.
Table::Shown Table::show(const RowChanges &changes)
{
    // Tells the caller whether the current row itself went and whether positions may have moved;
    // both gather over all the steps.
    Shown shown;
    for (const RowChange &change : changes) {
        // Where a row comes or goes; others' rows without known places reset the views.
        qint64 comes = -1;
        qint64 goes = -1;
        bool reset = false;
        switch (change.kind) {
        case RowChange::Kind::Updated:
            break;
        case RowChange::Kind::Removed:
        case RowChange::Kind::NewRowGone:
            goes = change.position;
            break;
        case RowChange::Kind::NewRow:
            comes = change.position;
            break;
        case RowChange::Kind::Inserted:
            reset = change.othersInserted();
            // A row that replaces the one being inserted is already in the view, so announcing it
            // would count it twice.
            if (!reset && !change.replacesNewRow)
                comes = change.position;
            break;
        case RowChange::Kind::Appended:
            // A single appended row has a known place, the present count, which is read before
            // take() makes it grow. Several rows reset the views instead.
            reset = change.rows != 1;
            if (!reset)
                comes = m_store->rows().count();
            break;
        case RowChange::Kind::Reset:
            reset = true;
            break;
        }
        // Sent while the table still has its old rows; the matching signal follows once take() has
        // changed them.
        if (comes >= 0)
            Q_EMIT rowAboutToBeInserted(comes);
        if (goes >= 0)
            Q_EMIT rowAboutToBeRemoved(goes);
        take(change);
        if (comes >= 0)
            Q_EMIT rowInserted(comes);
        if (goes >= 0)
            Q_EMIT rowRemoved(goes);
        if (reset)
            Q_EMIT rowsReset();
        if (change.kind == RowChange::Kind::Updated)
            Q_EMIT rowChanged(change.position);

        // With row 5 current, removing row 3 makes it row 4. When the current row itself goes,
        // m_current is left for the caller to set. Rows that come need no shift: stored ones
        // arrive at the end, and a new row becomes current itself.
        if (goes >= 0 && goes == m_current)
            shown.currentGone = true;
        else if (goes >= 0 && goes < m_current)
            --m_current;
        shown.currentMoved = shown.currentMoved || goes >= 0 || reset;
    }
    return shown;
}

// One step of a change taken in: by the row window, and by the row being edited or
// inserted. The row being inserted counts as a row only in Insert state, which the steps
// that add or take it set.
void Table::take(const RowChange &change)
{
    // There is no store when close() shows its reset.
    if (m_store)
        m_store->rows().take(change);
    switch (change.kind) {
    case RowChange::Kind::Updated:
        // The buffer is loaded only when it holds this very row, by key as well as by position.
        if (change.row && change.position == m_current && m_buffer.key() == change.row->key)
            m_buffer.load(*change.row);
        break;
    case RowChange::Kind::NewRow:
        m_current = change.position;
        // enter() sends no signal; the caller emits stateChanged once the views know about the
        // row.
        enter(State::Insert);
        break;
    case RowChange::Kind::NewRowGone:
        enter(State::Browse);
        break;
    case RowChange::Kind::Inserted:
        // Leaving Insert in the same step in which the window gains the row keeps rowCount()
        // steady: 10 stored and one new become 11 stored.
        if (change.replacesNewRow)
            enter(State::Browse);
        break;
    case RowChange::Kind::Removed:
    case RowChange::Kind::Appended:
    case RowChange::Kind::Reset:
        break;
    }
}

// The row just written becomes current by its key, wherever other programs' rows put it.
// phantom: the view's position of the row that was being inserted, or -1. Reads nothing:
// once the row is stored, nothing here can fail.
void Table::showOwnInsert(const StoredTable::Inserted &inserted, const StoredRow &row, qint64 phantom)
{
    // A row inserted at the end of the view stays in place; elsewhere it moves to the end.
    RowChange insertion = m_store->rows().insertion(inserted, row);
    // With 10 stored rows, a new row at position 10 stays where it is. One at position 3 is first
    // taken out of the view and then comes in at position 10.
    insertion.replacesNewRow = phantom >= 0 && phantom == m_store->rows().count();
    RowChanges changes;
    if (phantom >= 0 && !insertion.replacesNewRow)
        changes << RowChange::at(RowChange::Kind::NewRowGone, phantom);
    changes << insertion;
    // A row that stayed in place was not announced as inserted, so this makes views paint its
    // stored values.
    if (phantom >= 0)
        changes << RowChange::updated(insertion.position);
    show(changes);
    if (phantom >= 0)
        Q_EMIT stateChanged(m_state);
    // Passing the row along spares a read that could fail after the write has succeeded.
    setCurrent(insertion.position, row);
}

// The largest key in view lets the insert count rows added since. The returned row has the new key
// and the values as they were sent; it is not read back.
StoredRow Table::writeNewRow(const QList<QVariant> &values, ChangeKind kind, StoredTable::Inserted &inserted)
{
    try {
        inserted = m_store->stored().insert(values, kind, m_store->rows().maxKey(), m_store->rows().rowsToShowInsert());
    } catch (const DatabaseError &error) {
        fail(error.message());
    }
    return StoredRow{inserted.key, values};
}

void Table::insertWithValues(const FieldValues &values, ChangeKind kind)
{
    requireWritable();
    resumeAfterLoss();
    checkBrowseMode();

    // Fields not named keep the empty row's value, and a name given twice takes the last one. An
    // unknown name throws before anything is written.
    QList<QVariant> row = m_store->emptyRow();
    for (const auto &[name, value] : values) {
        const int field = fieldIndex(name);
        row[field] = storedValue(field, value);
    }
    StoredTable::Inserted inserted;
    const StoredRow written = writeNewRow(row, kind, inserted);
    showOwnInsert(inserted, written);
}

void Table::edit()
{
    requireOpen();
    resumeAfterLoss();
    if (isEditing())
        return;
    requireWritable();
    // A command computes from the row as it is stored now, and never from another row
    // than the one it was given.
    if (m_others) {
        // Noted before others' changes are shown, since showing them can make another row current.
        const auto key = m_buffer.key();
        if (m_others->showNow() && key && m_buffer.key() != key)
            fail(QStringLiteral("The record was deleted by another user"));
    }
    // Editing an empty table starts its first row.
    if (m_store->rows().count() == 0) {
        startInsert(0);
        return;
    }
    if (!m_buffer.key())
        fail(QStringLiteral("No current record"));
    setState(State::Edit);
}

void Table::insert()
{
    requireWritable();
    resumeAfterLoss();
    checkBrowseMode();
    // The new row takes the current row's position and pushes that row down by one; with no
    // current row it goes to the top.
    startInsert(m_current < 0 ? 0 : m_current);
}

void Table::append()
{
    requireWritable();
    resumeAfterLoss();
    checkBrowseMode();
    startInsert(m_store->rows().count());
}

void Table::startInsert(qint64 pos)
{
    // cancel() returns to this position.
    m_positionBeforeInsert = m_current;
    // Filled before the row is shown, because views read the new row's values from the buffer as
    // soon as they hear of it.
    m_buffer.startNew(m_store->emptyRow());
    show({RowChange::at(RowChange::Kind::NewRow, pos)});
    Q_EMIT stateChanged(m_state);
    Q_EMIT currentChanged(pos);
}

// Writes the edited or new row and goes back to browsing. A write that fails leaves the state and
// the buffer alone, so the user can correct the row or cancel.
void Table::post(std::optional<ChangeKind> kind)
{
    requireOpen();
    requireEditing();
    resumeAfterLoss();
    if (m_state == State::Edit) {
        // Asked before the buffer posts, since posting may settle what counts as modified.
        const bool modified = m_buffer.isModified();
        bool written = false;
        try {
            written = m_buffer.post(m_store->stored(), kind.value_or(ChangeKind::Edit));
        } catch (const DatabaseError &error) {
            fail(error.message());
        }
        // Nothing matched: another program changed or deleted the row since it was read.
        if (!written) {
            qCInfo(lcData) << m_objectName << "post refused: the row changed since it was read";
            fail(QStringLiteral("The record was changed or deleted by another user since it was read; "
                                "cancel and edit it again"));
        }
        // An unmodified row is passed without values, so the window keeps the copy it has.
        show({RowChange::updated(m_current, modified ? std::optional(m_buffer.row()) : std::nullopt)});
        setState(State::Browse);
        return;
    }

    StoredTable::Inserted inserted;
    const StoredRow row = writeNewRow(m_buffer.values(), kind.value_or(ChangeKind::Insert), inserted);
    showOwnInsert(inserted, row, m_current);
}

void Table::cancel()
{
    requireOpen();
    if (m_state == State::Edit) {
        // After a refused post the row shows what the store holds now.
        show({RowChange::updated(m_current, m_buffer.revert())});
        setState(State::Browse);
    } else if (m_state == State::Insert) {
        show({RowChange::at(RowChange::Kind::NewRowGone, m_current)});
        Q_EMIT stateChanged(m_state);
        const qint64 count = m_store->rows().count();
        // The lower bound turns -1, no current row before the insert, into the first row. An empty
        // table is handled apart because std::clamp needs an upper bound not below the lower one.
        setCurrent(count == 0 ? -1 : std::clamp<qint64>(m_positionBeforeInsert, 0, count - 1));
    }
}

void Table::remove()
{
    requireOpen();
    // A row not yet stored is simply dropped; nothing is deleted.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    requireWritable();
    resumeAfterLoss();
    if (m_store->rows().count() == 0 || !m_buffer.key())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Unsaved edits are given up first, so the row leaves the view in Browse state.
    if (m_state == State::Edit)
        cancel();

    bool deletedHere = false;
    try {
        deletedHere = m_store->stored().remove(*m_buffer.key());
    } catch (const DatabaseError &error) {
        fail(error.message());
    }
    const qint64 pos = m_current;
    show({RowChange::at(RowChange::Kind::Removed, pos)});
    const qint64 count = m_store->rows().count();
    // The following row moves up into the same position. Removing row 9, the last of 10, makes row
    // 8 current.
    setCurrent(count == 0 ? -1 : std::min(pos, count - 1));
    // Reported last: the row is gone from the store either way, so the view drops it before the
    // error is thrown.
    if (!deletedHere)
        fail(QStringLiteral("The record was deleted by another user"));
}

void Table::refresh()
{
    requireOpen();
    resumeAfterLoss();
    checkBrowseMode();
    m_store->rows().open();
    // open() may settle for an estimate on a large table; a refresh waits for the exact count, so
    // the current record is placed among true positions.
    m_store->rows().countExactly();
    show({RowChange::reset()});
    setCurrent(positionOfCurrentRecord());
}

Connection *Table::connection() const
{
    return m_store ? &m_store->connection() : nullptr;
}
