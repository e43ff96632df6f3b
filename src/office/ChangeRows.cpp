/*
 * Turns the change history of the records with one name into rows ready for display. read()
 * collects the entries first, then looks up class dates for the records whose entries carry none,
 * and last splits each entry into lines with formatted values and a named kind of change. The
 * helpers above it take the date out of an entry, fetch current dates and format times.
 */
#include "ChangeRows.h"

#include "AttendanceTable.h"
#include "ChangeKindNames.h"
#include "Connection.h"
#include "Engine.h"
#include "FieldCodec.h"
#include "HistoryQuery.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The date an entry itself carries, after the change or else before it.
QString dateIn(const HistoryEntry &entry)
{
    // The later state wins: an entry moving a class from 2024-03-01 to 2024-03-08 is listed under
    // 2024-03-08. Where the after side is empty, its JSON parses to an empty object, the date
    // comes out empty and the before side is used.
    for (const QString &side : {entry.after, entry.before}) {
        const QString date = QJsonDocument::fromJson(side.toUtf8()).object().value(AttendanceTable::date).toString();
        if (!date.isEmpty())
            return date;
    }
    return {};
}

// The class dates the records hold now, by key, a few hundred keys to a statement.
QHash<qint64, QString> currentDates(Connection &connection, const QList<qint64> &keys)
{
    constexpr qsizetype batch = 500;
    QHash<qint64, QString> dates;
    const QString key = Engine::quoteIdentifier(connection.engine().keyColumn());
    const QString what = QCoreApplication::translate("ChangeRows", "Cannot read the class dates of the records");
    // Databases limit the number of bound values, hence the batches: 1200 keys make statements of
    // 500, 500 and 200. Without keys the loop does not run, so an empty IN () is never sent.
    for (qsizetype start = 0; start < keys.size(); start += batch) {
        const QList<qint64> some = keys.mid(start, batch);
        // One arg() call fills all the places at once, so a percent sign inside a name is not
        // taken for another placeholder. The keys themselves are bound below.
        const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                .arg(key, Engine::quoteIdentifier(AttendanceTable::date),
                                     Engine::quoteIdentifier(AttendanceTable::sqlTableName()),
                                     QStringList(some.size(), QStringLiteral("?")).join(u','));
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        if (!connection.prepare(query, sql))
            throw DatabaseError(connection.failure(what, query.lastError()));
        for (int i = 0; i < some.size(); ++i)
            query.bindValue(i, some.at(i));
        if (!connection.execute(query))
            throw DatabaseError(connection.failure(what, query.lastError()));
        while (query.next()) {
            const QVariant stored = query.value(1);
            // A driver may hand the date over as a QDate or as text. The first ten characters
            // suffice for text: "2024-03-01 00:00:00" becomes "2024-03-01".
            const QDate date = stored.typeId() == QMetaType::QDate
                                   ? stored.toDate()
                                   : QDate::fromString(stored.toString().left(10), Qt::ISODate);
            // A record that is gone or has no valid date gets no entry in the hash, and the lookup
            // in read() then yields an empty class date.
            if (date.isValid())
                dates.insert(query.value(0).toLongLong(), date.toString(Qt::ISODate));
        }
    }
    return dates;
}

// A stored value as the attendance window shows it: "08:00:00.000" as its grid does.
QString shown(const QString &stored, FieldKind kind)
{
    if (stored.isEmpty() || kind != FieldKind::Time)
        return stored;
    const FieldCodec &codec = FieldCodec::of(kind);
    const auto value = codec.fromText(stored);
    // Text the codec cannot read as a time is shown as stored, so an odd old value stays visible
    // in the history.
    return value ? codec.format(*value, QLocale()) : stored;
}

ChangeKindNames::Stamp stampOf(const HistoryLine &line)
{
    if (line.field == AttendanceTable::classStart)
        return ChangeKindNames::Stamp::ClassStart;
    if (line.field == AttendanceTable::classEnd)
        return ChangeKindNames::Stamp::ClassEnd;
    return ChangeKindNames::Stamp::Unknown;
}

} // namespace

QList<HistoryRow> ChangeRows::read(Connection &connection, const QString &name)
{
    QStringList fields;
    QHash<QString, FieldKind> kinds;
    for (const FieldDef &field : AttendanceTable::fields()) {
        fields << field.name;
        kinds.insert(field.name, field.kind);
    }
    HistoryFilter filter;
    filter.name = name;
    QList<HistoryEntry> entries;
    QList<qint64> undated;
    // The entries are kept in a list because the missing dates are fetched together after the
    // walk, not with one query per entry.
    HistoryQuery(connection, AttendanceTable::sqlTableName(), AttendanceTable::name)
        .forEach(filter, [&](const HistoryEntry &entry) {
            entries.append(entry);
            // A record changed several times without a date in its entries is asked for once.
            if (dateIn(entry).isEmpty() && !undated.contains(entry.rowKey))
                undated.append(entry.rowKey);
        });
    const QHash<qint64, QString> dates = currentDates(connection, undated);

    QList<HistoryRow> rows;
    for (const HistoryEntry &entry : std::as_const(entries)) {
        QString classDate = dateIn(entry);
        if (classDate.isEmpty())
            classDate = dates.value(entry.rowKey);
        // The line is a copy, so its values can be rewritten for display.
        for (HistoryLine line : HistoryLines::of(entry, fields)) {
            // A field that is no longer declared counts as a string, which shown() passes through
            // unchanged.
            const FieldKind kind = kinds.value(line.field, FieldKind::String);
            line.before = shown(line.before, kind);
            line.after = shown(line.after, kind);
            rows.append({line, ChangeKindNames::ofEntry(entry.action, entry.reverts, stampOf(line)), classDate});
        }
    }
    return rows;
}
