/*
 * Opens a stored table on a shared connection, converts values between the program's form and the
 * store's, and keeps an exact row count going in the background. The constructor checks the table,
 * binds the fields and then builds the row window on top of the stored table. A count runs from
 * startCount() through an optional place on the server to BackgroundCount, whose signals bring
 * back a result or a failure. Either way the place is given back first; a failure then arms a
 * timer that leads to startCount() again.
 */
#include "TableStore.h"

#include "BackgroundCount.h"
#include "Connection.h"
#include "DataLog.h"
#include "DeclaredFields.h"
#include "FieldCodec.h"
#include "KaoqinError.h"
#include "RowWindow.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTimer>

TableStore::TableStore(const QString &objectName, const FieldDefs &fields, const QString &tableName,
                       std::shared_ptr<Connection> connection, QObject *parent)
    : QObject(parent)
    , m_objectName(objectName)
    , m_fields(fields)
    , m_connection(std::move(connection))
    , m_background(new BackgroundCount(this))
{
    auto &engine = m_connection->engine();
    const auto description = engine.describe(*m_connection, tableName);
    if (!description)
        throw DatabaseError(QCoreApplication::translate("TableStore", "%1: Table '%2' does not exist in %3")
                                .arg(m_objectName, tableName, m_connection->description()));
    // Must come before the names are collected below, because binding may give the fields the
    // stored columns' names.
    DeclaredFields::bind(m_objectName, fields, description->columns);
    if (!description->keyUsable)
        throw DatabaseError(engine.unusableKeyMessage(tableName));
    // A read-only table skips the preparation, so that opening it asks nothing of the store that
    // only a writer needs.
    if (!description->readOnly)
        engine.prepareForWrites(*m_connection);

    QStringList names;
    for (const FieldDef &field : m_fields)
        names << field.name;
    // The window refers to *m_stored, so the table is built first. The declaration order of the
    // members also destroys the window before the table beneath it.
    m_stored = std::make_unique<StoredTable>(*m_connection, tableName, names);
    m_rows = std::make_unique<RowWindow>(*m_stored);
    m_rows->open();
    m_readOnly = description->readOnly;

    // The place goes back before counted() is emitted, so receivers run with it already released.
    // The backoff starts afresh here and nowhere else: only a finished count shortens the pauses
    // again.
    connect(m_background, &BackgroundCount::counted, this, [this](const StoredTable::Count &count, quint64 generation) {
        releaseCountPlace();
        m_countBackoff.reset();
        if (std::exchange(m_countFailing, false))
            qCInfo(lcData) << m_objectName << "counted again after failures";
        Q_EMIT counted(count, generation);
    });
    connect(m_background, &BackgroundCount::failed, this,
            [this](const QString &what, quint64, BackgroundCount::Failure kind) {
                releaseCountPlace();
                failedToCount(what, kind);
            });
}

TableStore::~TableStore()
{
    // As a child object it would otherwise be deleted by ~QObject, which runs after this class's
    // own members, m_connection among them, are gone.
    delete m_background; // before the connection it copies
}

bool TableStore::resume()
{
    if (!m_connection->isLost())
        return false;
    // Called for its effect: it connects again or throws. On a throw the rows are not reopened and
    // the caller gets the error.
    m_connection->database();
    qCInfo(lcData) << m_objectName << "connected again to" << m_connection->description();
    m_rows->open();
    return true;
}

QVariant TableStore::read(int field, const QVariant &stored) const
{
    const auto value = m_connection->engine().fromStorage(m_fields[field].kind, stored);
    if (!value)
        throw DatabaseError(m_objectName + QStringLiteral(": ")
                            + FieldCodec::of(m_fields[field].kind).unreadable(stored.toString(), m_fields[field].name));
    return *value;
}

QVariant TableStore::toStore(int field, const QVariant &value) const
{
    // An invalid or null value skips clean() and reaches the engine as an invalid QVariant, so the
    // engine alone decides how an empty field is stored. emptyRow() relies on this.
    const FieldDef &def = m_fields.at(field);
    QVariant typed;
    if (value.isValid() && !value.isNull())
        typed = FieldCodec::of(def.kind).clean(def, value);
    return m_connection->engine().toStorage(def.kind, typed);
}

QList<QVariant> TableStore::emptyRow() const
{
    QList<QVariant> row(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        row[i] = toStore(i, QVariant());
    return row;
}

void TableStore::startCount()
{
    // Several timers can be pending at once, from failures and from startCountWithin(). Those that
    // fire late find the count exact or running and end here. With the connection lost the chain
    // of retries ends too, since no new timer is set.
    if (m_rows->isCountExact() || m_background->isRunning() || m_connection->isLost())
        return;
    // Finding no place is handled as a passing failure: logged quietly and tried again after the
    // next pause.
    if (!takeCountPlace()) {
        failedToCount(QStringLiteral("other desks are counting"), BackgroundCount::Failure::Passing);
        return;
    }
    // The generation read here comes back with counted(), so a receiver can match the result to
    // the state of the rows it was started for.
    m_background->start(*m_connection, m_stored->countAllSql(), m_rows->countGeneration());
}

// Asked on the desk's own connection: a desk without a place opens no second one.
bool TableStore::takeCountPlace()
{
    const QString sql = m_connection->engine().countPlaceSql();
    // An engine without such a statement sets no limit. The count goes ahead with m_countPlace
    // unset, and releaseCountPlace() then does nothing.
    if (sql.isEmpty())
        return true;
    try {
        Connection::PassiveReads passive(*m_connection);
        QSqlQuery query(m_connection->database());
        query.setForwardOnly(true);
        if (!m_connection->execute(query, sql) || !query.next()) {
            qCInfo(lcData).noquote() << m_connection->failure(QStringLiteral("Cannot take a place to count"), query.lastError());
            return false;
        }
        // A null answer means that no place was free. This is an ordinary outcome, so it is not
        // logged as an error here.
        if (query.value(0).isNull())
            return false;
        m_countPlace = query.value(0).toInt();
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

void TableStore::releaseCountPlace()
{
    if (!m_countPlace)
        return;
    // The exchange clears m_countPlace before anything can fail, so a place is given back at most
    // once and the next count starts without a stale number.
    const QString sql = m_connection->engine().releaseCountPlaceSql(*std::exchange(m_countPlace, std::nullopt));
    // A lost connection took its place with it.
    if (m_connection->isLost())
        return;
    Connection::PassiveReads passive(*m_connection);
    // Giving the place back is best effort. The callers are signal handlers, and Qt does not
    // support exceptions thrown through its event delivery.
    try {
        QSqlQuery query(m_connection->database());
        if (!m_connection->execute(query, sql))
            qCInfo(lcData).noquote() << m_connection->failure(QStringLiteral("Cannot give the count's place back"), query.lastError());
    } catch (const DatabaseError &) {
    }
}

void TableStore::startCountWithin(std::chrono::milliseconds spread)
{
    if (m_rows->isCountExact())
        return;
    // bounded() excludes its upper end: a spread of 200 ms gives a pause from 0 to 200, and a
    // spread of 0 gives bounded(1), which is 0.
    QTimer::singleShot(QRandomGenerator::global()->bounded(qint64(spread.count()) + 1), this, &TableStore::startCount);
}

bool TableStore::isCounting() const
{
    return m_background->isRunning();
}

void TableStore::failedToCount(const QString &what, BackgroundCount::Failure kind)
{
    // The words of any failed read of the table. A server that is away, busy or full is
    // no news for the operator, who did not ask for the count: the next command says so.
    const QString message = QCoreApplication::translate("TableStore", "Cannot read the table: %1").arg(what);
    // The order of the test matters: a passing failure never reaches the exchange and leaves the
    // flag alone. The first lasting failure emits the signal, and later ones stay silent until a
    // count succeeds.
    if (kind == BackgroundCount::Failure::Lasting && !std::exchange(m_countFailing, true))
        Q_EMIT countFailed(message);
    // Both kinds of failure lengthen the pause, so a server that stays busy is asked less and less
    // often, up to the limit.
    const auto pause = m_countBackoff.next();
    if (kind == BackgroundCount::Failure::Lasting)
        qCWarning(lcData).noquote() << m_objectName << "could not count the rows, tried again in" << pause.count()
                                    << "ms:" << message;
    else
        qCInfo(lcData).noquote() << m_objectName << "could not count the rows, tried again in" << pause.count()
                                 << "ms:" << message;
    // With this as the context object, a timer still pending when the store is destroyed does not
    // fire into it.
    QTimer::singleShot(pause, this, &TableStore::startCount);
}
