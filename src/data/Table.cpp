#include "Table.h"

#include "BackgroundCount.h"
#include "ChangeWatch.h"
#include "Connection.h"
#include "DataLog.h"
#include "DatabaseConfig.h"
#include "DeclaredFields.h"
#include "Gbk.h"
#include "KaoqinError.h"
#include "RowWindow.h"
#include "SqlDialect.h"
#include "TimeOfDay.h"

#include <QTimer>

namespace {

// "kq.db" names the SQL table kq: the extension chose a file format, not a table.
QString sqlTableName(const QString &tableName)
{
    if (tableName.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        return tableName.chopped(3);
    return tableName;
}

} // namespace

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

Table::~Table()
{
    delete std::exchange(m_background, nullptr);
}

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
    auto &dialect = connection->dialect();
    const auto description = dialect.describe(*connection, m_tableName);
    if (!description)
        fail(QStringLiteral("Table '%1' does not exist in %2").arg(m_tableName, connection->description()));
    DeclaredFields::bind(m_objectName, m_fields, description->columns);
    if (!description->keyUsable)
        throw DatabaseError(dialect.unusableKeyMessage(m_tableName));
    if (!description->readOnly)
        dialect.prepareForWrites(*connection);

    QStringList names;
    for (const FieldDef &field : m_fields)
        names << field.name;
    auto stored = std::make_unique<StoredTable>(*connection, m_tableName, names);
    auto rows = std::make_unique<RowWindow>(*stored);
    rows->open();

    m_readOnly = description->readOnly;
    m_connection = std::move(connection);
    m_stored = std::move(stored);
    m_rows = std::move(rows);
    m_background = new BackgroundCount(this);
    connect(m_background, &BackgroundCount::counted, this, &Table::counted);
    connect(m_background, &BackgroundCount::failed, this, &Table::countFailedInBackground);
    m_current = -1;
    m_state = State::Browse;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged(m_state);
    setCurrent(m_rows->count() > 0 ? 0 : -1);
}

void Table::close()
{
    if (!isOpen())
        return;
    m_watch.reset();
    delete std::exchange(m_background, nullptr); // waits for a count under way
    m_rows.reset();
    m_stored.reset();
    m_connection.reset();
    m_state = State::Inactive;
    m_current = -1;
    m_buffer = EditBuffer();
    m_countFailing = false;
    m_countAfterEditing = false;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged(m_state);
}

void Table::requireOpen() const
{
    if (!isOpen())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// A command after a lost connection connects again first (or fails at once) and reads
// the rows anew: a write given up for lost may have been stored after all, and others
// may have written meanwhile. The views then show what is stored.
void Table::resumeAfterLoss()
{
    if (!m_connection->isLost())
        return;
    m_connection->database();
    qCInfo(lcData) << m_objectName << "connected again to" << m_connection->description();
    m_rows->open();
    const qint64 count = m_rows->count();
    switch (m_state) {
    case State::Browse: {
        const qint64 pos = positionOfCurrentRecord();
        Q_EMIT rowsReset();
        setCurrent(pos);
        break;
    }
    case State::Edit:
        m_current = m_stored->positionOfKey(*m_buffer.key());
        Q_EMIT rowsReset();
        Q_EMIT currentChanged(m_current);
        break;
    case State::Insert:
        // The views take the row being inserted in with the reset.
        m_current = std::min(m_current, count);
        Q_EMIT rowsReset();
        Q_EMIT currentChanged(m_current);
        break;
    case State::Inactive:
        break;
    }
}

void Table::requireWritable() const
{
    requireOpen();
    if (m_readOnly)
        fail(QStringLiteral("Cannot modify a read-only dataset"));
}

void Table::requireEditing() const
{
    if (m_state != State::Edit && m_state != State::Insert)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
}

int Table::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return i;
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

qint64 Table::rowCount() const
{
    if (!m_rows)
        return 0;
    return m_rows->count() + (m_state == State::Insert ? 1 : 0);
}

bool Table::isCountExact() const
{
    return !m_rows || m_rows->isCountExact();
}

void Table::countExactly()
{
    requireOpen();
    if (m_rows->isCountExact())
        return;
    if (m_rows->countExactly())
        afterRecount();
}

void Table::startCount()
{
    requireOpen();
    if (m_rows->isCountExact() || m_background->isRunning() || m_connection->isLost())
        return;
    m_background->start(*m_connection, m_stored->countAllSql(), m_rows->countGeneration());
}

bool Table::isCounting() const
{
    return m_background && m_background->isRunning();
}

void Table::counted(const StoredTable::Count &count, quint64 generation)
{
    if (!isOpen() || m_rows->isCountExact())
        return;
    if (m_state != State::Browse) {
        m_countAfterEditing = true; // positions stay as they are under an edited row
        return;
    }
    if (generation != m_rows->countGeneration()) {
        startCount(); // a write of this program's came between: counted again
        return;
    }
    m_rows->settleCount(count, generation);
    if (std::exchange(m_countFailing, false))
        qCInfo(lcData) << m_objectName << "counted after failures";
    qCInfo(lcData) << m_objectName << "counted" << count.rows << "rows";
    if (m_rows->takeCountChange())
        afterRecount();
    Q_EMIT countFinished();
}

void Table::countFailedInBackground(const QString &what)
{
    if (!isOpen())
        return;
    const QString message = m_objectName + QStringLiteral(": Cannot count the rows: %1; counting is tried again").arg(what);
    if (!std::exchange(m_countFailing, true))
        Q_EMIT countFailed(message);
    qCWarning(lcData).noquote() << message;
    QTimer::singleShot(Connection::reconnectPause, this, [this] {
        if (isOpen())
            startCount();
    });
}

bool Table::isConnectionLost() const
{
    return m_connection && m_connection->isLost();
}

void Table::finishCount()
{
    m_rows->finishCount();
    if (m_rows->takeCountChange())
        afterRecount();
}

// A read that had to finish the count moved positions: views start again once the
// read (a view's paint, perhaps) is over.
void Table::followCountChange()
{
    if (m_rows->takeCountChange())
        QMetaObject::invokeMethod(this, &Table::afterRecount, Qt::QueuedConnection);
}

// Where the current record is once the rows were read or counted again: found by its
// key, the first row when there is none.
qint64 Table::positionOfCurrentRecord() const
{
    const qint64 count = m_rows->count();
    if (count == 0)
        return -1;
    return m_buffer.key() ? std::min(m_stored->positionOfKey(*m_buffer.key()), count - 1) : 0;
}

void Table::afterRecount()
{
    if (!isOpen())
        return;
    Q_EMIT rowsReset();
    if (m_state != State::Browse)
        return;
    try {
        setCurrent(positionOfCurrentRecord());
    } catch (const DatabaseError &) {
        // The row stays current where it was; the next command reports the store's trouble.
        m_current = std::min(m_current, m_rows->count() - 1);
        Q_EMIT currentChanged(m_current);
    }
}

qint64 Table::storedPosition(qint64 pos) const
{
    if (m_state == State::Insert && pos > m_current)
        return pos - 1;
    return pos;
}

std::optional<StoredRow> Table::storedRow(qint64 pos)
{
    // A view never waits for the count: rows from the end show once it is in.
    return m_rows->row(storedPosition(pos), !m_background->isRunning());
}

QVariant Table::decode(int field, const QVariant &stored) const
{
    const auto value = m_connection->dialect().fromStorage(m_fields[field].kind, stored);
    if (!value)
        fail(QStringLiteral("The value '%1' stored in field '%2' is not a valid %3")
                 .arg(stored.toString(), m_fields[field].name, kindName(m_fields[field].kind).toLower()));
    return *value;
}

QVariant Table::value(qint64 pos, int field)
{
    if (!isOpen() || field < 0 || field >= m_fields.size() || pos < 0 || pos >= rowCount())
        return {};
    if (pos == m_current && m_state != State::Browse)
        return decode(field, m_buffer.value(field));
    Connection::PassiveReads passive(*m_connection);
    const auto row = storedRow(pos);
    followCountChange();
    return row ? decode(field, row->values[field]) : QVariant();
}

QString Table::rawText(qint64 pos, int field)
{
    if (!isOpen() || field < 0 || field >= m_fields.size() || pos < 0 || pos >= rowCount())
        return {};
    if (pos == m_current && m_state != State::Browse)
        return m_buffer.value(field).toString();
    Connection::PassiveReads passive(*m_connection);
    const auto row = storedRow(pos);
    followCountChange();
    return row ? row->values[field].toString() : QString();
}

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

void Table::setFieldValue(int field, const QVariant &value)
{
    requireOpen();
    requireEditing();
    m_buffer.set(field, storedValue(field, value));
    Q_EMIT rowChanged(m_current);
}

// A value as the store keeps it: text cut to the field's size in GBK bytes (an empty
// text holds no text at all), dates and times as their kinds.
QVariant Table::storedValue(int field, const QVariant &value) const
{
    const FieldDef &def = m_fields.at(field);
    QVariant typed;
    if (value.isValid() && !value.isNull()) {
        switch (def.kind) {
        case FieldKind::String:
            if (const QString text = Gbk::cut(value.toString(), def.size); !text.isEmpty())
                typed = text;
            break;
        case FieldKind::Date:
            typed = value.toDate();
            break;
        case FieldKind::Time:
            typed = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
            break;
        }
    }
    return m_connection->dialect().toStorage(def.kind, typed);
}

void Table::setFieldText(const QString &name, const QString &text, const QLocale &locale)
{
    const int field = fieldIndex(name);
    const FieldDef &def = m_fields[field];
    switch (def.kind) {
    case FieldKind::String:
        setFieldValue(field, text);
        return;
    case FieldKind::Date:
        if (const auto date = CalendarDate::parse(text, locale)) {
            setFieldValue(field, *date);
            return;
        }
        break;
    case FieldKind::Time:
        if (const auto time = TimeOfDay::parse(text, locale)) {
            setFieldValue(field, *time);
            return;
        }
        break;
    }
    throw InvalidValueError(QStringLiteral("Invalid value for field '%1'").arg(def.name));
}

void Table::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
    if (state == State::Browse && m_watch && m_watch->hasChanges())
        QMetaObject::invokeMethod(this, &Table::showOthersChanges, Qt::QueuedConnection);
}

void Table::setCurrent(qint64 pos)
{
    // Read first: a failed read leaves the current row where it was.
    const auto row = pos >= 0 ? m_rows->row(pos) : std::nullopt;
    m_current = pos;
    if (m_rows->takeCountChange()) {
        // Finishing the count moved positions: the row is looked for again.
        afterRecount();
        return;
    }
    if (row)
        m_buffer.load(*row);
    else
        m_buffer.clear(m_fields.size());
    Q_EMIT currentChanged(pos);
}

void Table::setCurrent(qint64 pos, const StoredRow &row)
{
    m_current = pos;
    m_buffer.load(row);
    Q_EMIT currentChanged(pos);
}

// The row just written becomes current by its key, wherever other programs' rows put it.
// phantom: the view's position of the row that was being inserted, or -1. Reads nothing:
// once the row is stored, nothing here can fail.
void Table::showOwnInsert(const StoredTable::Inserted &inserted, const StoredRow &row, qint64 phantom)
{
    // A row inserted at the end of the view stays in place; elsewhere it moves to the end.
    const bool phantomAtEnd = phantom >= 0 && phantom == m_rows->count();
    if (phantom >= 0 && !phantomAtEnd)
        Q_EMIT rowRemoved(phantom);
    const auto placed = m_rows->inserted(inserted, row);
    if (placed.othersAdded)
        Q_EMIT rowsReset();
    else if (!phantomAtEnd)
        Q_EMIT rowInserted(placed.position);
    if (phantom >= 0) {
        Q_EMIT stateChanged(m_state);
        Q_EMIT rowChanged(placed.position);
    }
    setCurrent(placed.position, row);
}

void Table::checkBrowseMode()
{
    if (m_state == State::Edit || m_state == State::Insert) {
        if (m_buffer.isModified())
            post();
        else
            cancel();
    }
}

void Table::moveTo(qint64 pos)
{
    requireOpen();
    resumeAfterLoss();
    if (pos == m_current && m_state == State::Browse)
        return;
    if (m_state == State::Insert && pos == m_current)
        return;
    const qint64 target = storedPosition(pos);
    checkBrowseMode();
    const qint64 count = m_rows->count();
    if (count == 0)
        return;
    const qint64 clamped = std::clamp<qint64>(target, 0, count - 1);
    if (clamped != m_current)
        setCurrent(clamped);
}

void Table::first()
{
    requireOpen();
    resumeAfterLoss();
    checkBrowseMode();
    if (m_rows->count() > 0 && m_current != 0)
        setCurrent(0);
}

void Table::last()
{
    requireOpen();
    resumeAfterLoss();
    checkBrowseMode();
    if (!m_rows->isCountExact())
        finishCount();
    if (m_rows->count() > 0 && m_current != m_rows->count() - 1)
        setCurrent(m_rows->count() - 1);
}

void Table::next()
{
    requireOpen();
    resumeAfterLoss();
    if (m_current + 1 < rowCount())
        moveTo(m_current + 1);
    else
        checkBrowseMode();
}

void Table::prior()
{
    requireOpen();
    resumeAfterLoss();
    if (m_current > 0)
        moveTo(m_current - 1);
    else
        checkBrowseMode();
}

QList<QVariant> Table::emptyRow() const
{
    QList<QVariant> row(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        row[i] = storedValue(i, QVariant());
    return row;
}

StoredRow Table::writeNewRow(const QList<QVariant> &values, StoredTable::Inserted &inserted)
{
    try {
        inserted = m_stored->insert(values, m_rows->maxKey(), m_rows->rowsToShowInsert());
    } catch (const DatabaseError &error) {
        fail(error.message());
    }
    return StoredRow{inserted.key, values};
}

void Table::insertWithValues(const FieldValues &values)
{
    requireWritable();
    resumeAfterLoss();
    checkBrowseMode();

    QList<QVariant> row = emptyRow();
    for (const auto &[name, value] : values) {
        const int field = fieldIndex(name);
        row[field] = storedValue(field, value);
    }
    StoredTable::Inserted inserted;
    const StoredRow written = writeNewRow(row, inserted);
    showOwnInsert(inserted, written);
}

void Table::edit()
{
    requireOpen();
    resumeAfterLoss();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    requireWritable();
    // A command computes from the row as it is stored now, and never from another row
    // than the one it was given.
    if (m_watch) {
        m_watch->checkNow();
        if (m_watch->hasChanges() && m_changeHolds == 0) {
            const auto key = m_buffer.key();
            applyOthersChanges(m_watch->take());
            if (key && m_buffer.key() != key)
                fail(QStringLiteral("The record was deleted by another user"));
        }
    }
    if (m_rows->count() == 0) {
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
    startInsert(m_current < 0 ? 0 : m_current);
}

void Table::append()
{
    requireWritable();
    resumeAfterLoss();
    checkBrowseMode();
    startInsert(m_rows->count());
}

void Table::startInsert(qint64 pos)
{
    m_positionBeforeInsert = m_current;
    m_buffer.startNew(emptyRow());
    m_current = pos;
    setState(State::Insert);
    Q_EMIT rowInserted(pos);
    Q_EMIT currentChanged(pos);
}

void Table::post()
{
    requireOpen();
    requireEditing();
    resumeAfterLoss();
    if (m_state == State::Edit) {
        const bool modified = m_buffer.isModified();
        bool written = false;
        try {
            written = m_buffer.post(*m_stored);
        } catch (const DatabaseError &error) {
            fail(error.message());
        }
        // Nothing matched: another program changed or deleted the row since it was read.
        if (!written) {
            qCInfo(lcData) << m_objectName << "post refused: the row changed since it was read";
            fail(QStringLiteral("The record was changed or deleted by another user since it was read; "
                                "cancel and edit it again"));
        }
        if (modified)
            m_rows->updated(m_current, m_buffer.row());
        setState(State::Browse);
        Q_EMIT rowChanged(m_current);
        return;
    }

    StoredTable::Inserted inserted;
    const StoredRow row = writeNewRow(m_buffer.values(), inserted);
    m_state = State::Browse;
    showOwnInsert(inserted, row, m_current);
}

void Table::cancel()
{
    requireOpen();
    if (m_state == State::Edit) {
        // After a refused post the row shows what the store holds now.
        if (const auto storedNow = m_buffer.revert())
            m_rows->updated(m_current, *storedNow);
        setState(State::Browse);
        Q_EMIT rowChanged(m_current);
    } else if (m_state == State::Insert) {
        const qint64 phantom = m_current;
        m_state = State::Browse;
        Q_EMIT rowRemoved(phantom);
        Q_EMIT stateChanged(m_state);
        const qint64 count = m_rows->count();
        setCurrent(count == 0 ? -1 : std::clamp<qint64>(m_positionBeforeInsert, 0, count - 1));
    }
}

void Table::remove()
{
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    requireWritable();
    resumeAfterLoss();
    if (m_rows->count() == 0 || !m_buffer.key())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_state == State::Edit)
        cancel();

    bool deletedHere = false;
    try {
        deletedHere = m_stored->remove(*m_buffer.key());
    } catch (const DatabaseError &error) {
        fail(error.message());
    }
    const qint64 pos = m_current;
    m_rows->removed(pos);
    Q_EMIT rowRemoved(pos);
    const qint64 count = m_rows->count();
    setCurrent(count == 0 ? -1 : std::min(pos, count - 1));
    if (!deletedHere)
        fail(QStringLiteral("The record was deleted by another user"));
}

void Table::refresh()
{
    requireOpen();
    resumeAfterLoss();
    checkBrowseMode();
    m_rows->open();
    m_rows->countExactly();
    Q_EMIT rowsReset();
    setCurrent(positionOfCurrentRecord());
}

void Table::followOthers()
{
    requireOpen();
    if (m_watch)
        return;
    auto watch = ChangeWatch::create(*m_connection, m_tableName);
    connect(watch.get(), &ChangeWatch::changed, this, &Table::showOthersChanges, Qt::QueuedConnection);
    watch->start();
    m_watch = std::move(watch);
}

QString Table::changeWatchMethod() const
{
    return m_watch ? m_watch->method() : QString();
}

void Table::holdOthersChanges()
{
    ++m_changeHolds;
}

void Table::releaseOthersChanges()
{
    if (m_changeHolds > 0 && --m_changeHolds == 0 && m_watch && m_watch->hasChanges())
        QMetaObject::invokeMethod(this, &Table::showOthersChanges, Qt::QueuedConnection);
}

// From the event loop: shows what the watch noticed, unless a row is being edited or a
// view holds the changes; they stay with the watch until then.
void Table::showOthersChanges()
{
    if (!isOpen() || !m_watch || m_state != State::Browse || m_changeHolds > 0 || !m_watch->hasChanges())
        return;
    // Never waits to connect again: after a loss the next command reads everything anew.
    if (m_connection->isLost())
        return;
    Connection::PassiveReads passive(*m_connection);
    try {
        applyOthersChanges(m_watch->take());
    } catch (const DatabaseError &) {
        // The next command reports the store's trouble.
    }
}

void Table::applyOthersChanges(const TableChanges &changes)
{
    if (changes.anything || !applyByKey(changes))
        readAllAgain();
    Q_EMIT othersChangesShown();
}

// Rows others changed, inserted at the end or deleted, where this view knows their
// places: only the changed rows it holds are read. False when the places are not known.
bool Table::applyByKey(const TableChanges &changes)
{
    QList<qint64> deletedAt;
    for (const qint64 key : changes.deleted) {
        const auto pos = m_rows->cachedPosition(key);
        if (!pos)
            return false;
        deletedAt << *pos;
    }
    // Rows this desk holds already (its own insert counted them) need nothing.
    QList<qint64> appended;
    for (const qint64 key : changes.inserted) {
        if (!m_rows->cachedPosition(key))
            appended << key;
    }
    std::sort(appended.begin(), appended.end());
    if (!appended.isEmpty() && m_rows->maxKey() && appended.first() <= *m_rows->maxKey())
        return false;

    QList<qint64> shown;
    QList<qint64> shownAt;
    for (const qint64 key : changes.updated) {
        if (const auto pos = m_rows->cachedPosition(key)) {
            shown << key;
            shownAt << *pos;
        }
    }
    const auto rows = m_stored->rowsWithKeys(shown);
    if (rows.size() != shown.size())
        return false; // deleted meanwhile: its notice follows
    for (const StoredRow &row : rows) {
        const qint64 pos = shownAt[shown.indexOf(row.key)];
        m_rows->updated(pos, row);
        if (pos == m_current)
            m_buffer.load(row);
        Q_EMIT rowChanged(pos);
    }

    // From the last: removing a row moves only those after it.
    std::sort(deletedAt.begin(), deletedAt.end(), std::greater<>());
    bool currentDeleted = false;
    for (const qint64 pos : std::as_const(deletedAt)) {
        m_rows->removed(pos);
        Q_EMIT rowRemoved(pos);
        if (pos == m_current)
            currentDeleted = true;
        else if (pos < m_current)
            --m_current;
    }
    for (qsizetype i = 0; i < appended.size(); ++i) {
        m_rows->appended(1, appended[i]);
        Q_EMIT rowInserted(m_rows->count() - 1);
    }
    const qint64 count = m_rows->count();
    if (currentDeleted || m_current < 0 || m_current >= count)
        setCurrent(count == 0 ? -1 : std::clamp<qint64>(m_current, 0, count - 1));
    else if (!deletedAt.isEmpty())
        Q_EMIT currentChanged(m_current);
    return true;
}

// Anything may have changed: the rows are read anew and the current record is found by
// its key; when it was deleted, the row after it (or the last) becomes current.
void Table::readAllAgain()
{
    m_rows->open();
    Q_EMIT rowsReset();
    setCurrent(positionOfCurrentRecord());
    startCount(); // a large table opens on an estimate
}
