#include "Table.h"

#include "Connection.h"
#include "DatabaseConfig.h"
#include "Gbk.h"
#include "KaoqinError.h"
#include "SqlDialect.h"
#include "TimeOfDay.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// "kq.db" names the SQL table kq: the extension chose a file format, not a table.
QString sqlTableName(const QString &tableName)
{
    if (tableName.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        return tableName.chopped(3);
    return tableName;
}

QList<QVariant> emptyValues(qsizetype count)
{
    return QList<QVariant>(count, QVariant());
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
}

Table::~Table() = default;

void Table::fail(const QString &message) const
{
    throw DatabaseError(m_objectName + QStringLiteral(": ") + message);
}

void Table::failSql(const QString &what, const QSqlError &error) const
{
    if (!m_connection)
        fail(what + QStringLiteral(": ") + error.text());
    if (m_connection->dialect().isReadOnlyError(error))
        fail(QStringLiteral("Cannot modify a read-only dataset"));
    fail(m_connection->failure(what, error));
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
    const auto columns = dialect.describeTable(connection->database(), m_tableName);
    if (!columns)
        fail(QStringLiteral("Table '%1' does not exist in %2").arg(m_tableName, connection->description()));
    bindFields(*columns);
    dialect.checkTableUsable(connection->database(), m_tableName);

    QStringList names;
    for (const FieldDef &field : m_fields)
        names << field.name;
    auto rows = std::make_unique<RowWindow>(*connection, m_tableName, names);
    rows->resetEstimated();

    m_readOnly = dialect.isReadOnly(connection->database(), m_tableName);
    m_connection = std::move(connection);
    m_rows = std::move(rows);
    m_modified = false;
    m_current = -1;
    m_state = State::Browse;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged(m_state);
    setCurrent(m_rows->count() > 0 ? 0 : -1);
}

void Table::bindFields(const QList<StoredColumn> &columns)
{
    for (const FieldDef &field : m_fields) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const StoredColumn &c) { return c.name == field.name; });
        if (column == columns.end())
            fail(QStringLiteral("Field '%1' not found").arg(field.name));
        if (!isCompatible(field.kind, column->kind))
            fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                     .arg(field.name, kindName(field.kind), kindName(column->kind)));
    }
}

void Table::close()
{
    if (!isOpen())
        return;
    m_rows.reset();
    m_connection.reset();
    m_state = State::Inactive;
    m_current = -1;
    m_bufferKey.reset();
    m_buffer.clear();
    m_original.clear();
    m_modified = false;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged(m_state);
}

void Table::requireOpen() const
{
    if (!isOpen())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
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
    const bool changed = m_rows->countExactly();
    if (!changed)
        return;
    Q_EMIT rowsReset();
    if (m_state == State::Browse && m_bufferKey)
        setCurrent(m_rows->positionOfKey(*m_bufferKey));
    else if (m_state == State::Browse)
        setCurrent(m_rows->count() > 0 ? 0 : -1);
}

qint64 Table::storedPosition(qint64 pos) const
{
    if (m_state == State::Insert && pos > m_current)
        return pos - 1;
    return pos;
}

std::optional<StoredRow> Table::storedRow(qint64 pos)
{
    return m_rows->row(storedPosition(pos));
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
        return decode(field, m_buffer[field]);
    const auto row = storedRow(pos);
    return row ? decode(field, row->values[field]) : QVariant();
}

QString Table::rawText(qint64 pos, int field)
{
    if (!isOpen() || field < 0 || field >= m_fields.size() || pos < 0 || pos >= rowCount())
        return {};
    if (pos == m_current && m_state != State::Browse)
        return m_buffer[field].toString();
    const auto row = storedRow(pos);
    return row ? row->values[field].toString() : QString();
}

QVariant Table::fieldValue(const QString &name)
{
    const int field = fieldIndex(name);
    requireOpen();
    if (m_current < 0 || m_buffer.isEmpty())
        return {};
    return decode(field, m_buffer[field]);
}

void Table::setFieldValue(const QString &name, const QVariant &value)
{
    setFieldValue(fieldIndex(name), value);
}

void Table::setFieldValue(int field, const QVariant &value)
{
    requireOpen();
    requireEditing();
    const FieldDef &def = m_fields.at(field);
    QVariant typed;
    if (value.isValid() && !value.isNull()) {
        switch (def.kind) {
        case FieldKind::String:
            // An empty text holds no text at all.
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
    m_buffer[field] = m_connection->dialect().toStorage(def.kind, typed);
    m_modified = true;
    Q_EMIT rowChanged(m_current);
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
}

void Table::setCurrent(qint64 pos)
{
    // Read first: a row that cannot be read leaves the current row as it was.
    const auto row = pos >= 0 ? m_rows->row(pos) : std::nullopt;
    m_current = pos;
    if (row)
        loadBufferFrom(*row);
    else {
        m_bufferKey.reset();
        m_buffer = emptyValues(m_fields.size());
        m_original = m_buffer;
    }
    m_modified = false;
    Q_EMIT currentChanged(pos);
}

void Table::setCurrent(qint64 pos, const StoredRow &row)
{
    m_current = pos;
    loadBufferFrom(row);
    m_modified = false;
    Q_EMIT currentChanged(pos);
}

// The row just written becomes current by its key, wherever other programs' rows put it.
// phantom: the view's position of the row that was being inserted, or -1.
void Table::showOwnInsert(const StoredRow &row, qint64 phantom)
{
    // A row inserted at the end of the view stays in place; elsewhere it moves to the end.
    const bool phantomAtEnd = phantom >= 0 && phantom == m_rows->count();
    if (phantom >= 0 && !phantomAtEnd)
        Q_EMIT rowRemoved(phantom);
    const auto placed = m_rows->appended(row);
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

void Table::loadBufferFrom(const StoredRow &row)
{
    m_bufferKey = row.key;
    m_buffer = row.values;
    m_original = row.values;
}

void Table::checkBrowseMode()
{
    if (m_state == State::Edit || m_state == State::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Table::moveTo(qint64 pos)
{
    requireOpen();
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
    checkBrowseMode();
    if (m_rows->count() > 0 && m_current != 0)
        setCurrent(0);
}

void Table::last()
{
    requireOpen();
    checkBrowseMode();
    if (m_rows->count() > 0 && m_current != m_rows->count() - 1)
        setCurrent(m_rows->count() - 1);
}

void Table::next()
{
    requireOpen();
    if (m_current + 1 < rowCount())
        moveTo(m_current + 1);
    else
        checkBrowseMode();
}

void Table::prior()
{
    requireOpen();
    if (m_current > 0)
        moveTo(m_current - 1);
    else
        checkBrowseMode();
}

void Table::execOrThrow(QSqlQuery &query, const QString &what)
{
    if (!query.exec())
        failSql(what, query.lastError());
}

StoredRow Table::insertRow(const QList<QVariant> &values)
{
    auto &dialect = m_connection->dialect();
    QStringList columns;
    QStringList marks;
    for (const FieldDef &field : m_fields) {
        columns << SqlDialect::quoteIdentifier(field.name);
        marks << QStringLiteral("?");
    }
    QSqlQuery query(m_connection->database());
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                      .arg(SqlDialect::quoteIdentifier(m_tableName), columns.join(u','), marks.join(u','),
                           SqlDialect::quoteIdentifier(dialect.keyColumn())));
    for (const QVariant &value : values)
        query.addBindValue(value);
    execOrThrow(query, QStringLiteral("Cannot write the new row"));
    if (!query.next())
        failSql(QStringLiteral("Cannot write the new row"), query.lastError());
    StoredRow row;
    row.key = query.value(0).toLongLong();
    row.values = values;
    query.finish();
    return row;
}

void Table::updateRow()
{
    QStringList assignments;
    QStringList checks;
    for (const FieldDef &field : m_fields) {
        const QString column = SqlDialect::quoteIdentifier(field.name);
        assignments << column + QStringLiteral(" = ?");
        checks << column + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }
    QSqlQuery query(m_connection->database());
    query.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                      .arg(SqlDialect::quoteIdentifier(m_tableName), assignments.join(QStringLiteral(", ")),
                           SqlDialect::quoteIdentifier(m_connection->dialect().keyColumn()),
                           checks.join(QStringLiteral(" AND "))));
    for (const QVariant &value : std::as_const(m_buffer))
        query.addBindValue(value);
    query.addBindValue(*m_bufferKey);
    for (const QVariant &value : std::as_const(m_original))
        query.addBindValue(value);
    execOrThrow(query, QStringLiteral("Cannot write the row"));
    // Nothing matched: another program changed or deleted the row since it was read.
    if (query.numRowsAffected() != 1)
        fail(QStringLiteral("The record was changed or deleted by another user since it was read; "
                            "cancel and edit it again"));
}

void Table::insertWithValues(const FieldValues &values)
{
    requireWritable();
    checkBrowseMode();

    QList<QVariant> row = emptyValues(m_fields.size());
    auto &dialect = m_connection->dialect();
    for (const auto &[name, value] : values) {
        const int field = fieldIndex(name);
        QVariant typed = value;
        if (m_fields[field].kind == FieldKind::String) {
            const QString text = Gbk::cut(value.toString(), m_fields[field].size);
            typed = text.isEmpty() ? QVariant() : QVariant(text);
        }
        row[field] = dialect.toStorage(m_fields[field].kind, typed);
    }
    showOwnInsert(insertRow(row));
}

void Table::edit()
{
    requireOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    requireWritable();
    if (m_rows->count() == 0) {
        startInsert(0);
        return;
    }
    if (!m_bufferKey)
        fail(QStringLiteral("No current record"));
    // Edit what is stored now, so that the post's check compares against it.
    const auto fresh = m_rows->fetch(*m_bufferKey);
    if (!fresh)
        fail(QStringLiteral("The record was deleted by another user"));
    if (fresh->values != m_original) {
        m_rows->updated(m_current, *fresh);
        Q_EMIT rowChanged(m_current);
    }
    loadBufferFrom(*fresh);
    m_modified = false;
    setState(State::Edit);
}

void Table::insert()
{
    requireWritable();
    checkBrowseMode();
    startInsert(m_current < 0 ? 0 : m_current);
}

void Table::append()
{
    requireWritable();
    checkBrowseMode();
    startInsert(m_rows->count());
}

void Table::startInsert(qint64 pos)
{
    m_positionBeforeInsert = m_current;
    m_bufferKey.reset();
    m_buffer = emptyValues(m_fields.size());
    auto &dialect = m_connection->dialect();
    for (int i = 0; i < m_fields.size(); ++i)
        m_buffer[i] = dialect.toStorage(m_fields[i].kind, QVariant());
    m_original = m_buffer;
    m_modified = false;
    m_current = pos;
    setState(State::Insert);
    Q_EMIT rowInserted(pos);
    Q_EMIT currentChanged(pos);
}

void Table::post()
{
    requireOpen();
    requireEditing();
    if (m_state == State::Edit) {
        if (m_modified) {
            updateRow();
            StoredRow row{*m_bufferKey, m_buffer};
            m_rows->updated(m_current, row);
            m_original = m_buffer;
        }
        m_modified = false;
        setState(State::Browse);
        Q_EMIT rowChanged(m_current);
        return;
    }

    const StoredRow row = insertRow(m_buffer);
    m_state = State::Browse;
    showOwnInsert(row, m_current);
}

void Table::cancel()
{
    requireOpen();
    if (m_state == State::Edit) {
        m_buffer = m_original;
        m_modified = false;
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
    if (m_rows->count() == 0 || !m_bufferKey)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_state == State::Edit)
        cancel();

    QSqlQuery query(m_connection->database());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                      .arg(SqlDialect::quoteIdentifier(m_tableName),
                           SqlDialect::quoteIdentifier(m_connection->dialect().keyColumn())));
    query.addBindValue(*m_bufferKey);
    execOrThrow(query, QStringLiteral("Cannot delete the row"));
    const bool deletedHere = query.numRowsAffected() == 1;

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
    checkBrowseMode();
    const auto key = m_bufferKey;
    m_rows->clearCache();
    m_rows->countExactly();
    Q_EMIT rowsReset();
    const qint64 count = m_rows->count();
    qint64 pos = -1;
    if (count > 0)
        pos = key ? std::min(m_rows->positionOfKey(*key), count - 1) : 0;
    setCurrent(pos);
}
