/*
 * Turns the attendance table into report lines with grouped SQL. run picks the label columns and
 * collects conditions and bound values side by side; groupLines queries, reads the groups and
 * sorts them by label. The placeholders are positional, so a condition with a ? and its value must
 * be appended in the same order. Without a date range a second query gathers the rows that have no
 * date, and its lines follow the dated ones.
 */
#include "ReportQuery.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCollator>
#include <QCoreApplication>
#include <QSqlQuery>

#include <algorithm>

namespace {

QStringList labelFields(Report::Grouping grouping)
{
    // The order of the fields is also the order of the labels and of sorting. Students are grouped
    // by name and major, so two of the same name in different majors get separate lines.
    switch (grouping) {
    case Report::Grouping::Student: return {AttendanceTable::name, AttendanceTable::major};
    case Report::Grouping::Major: return {AttendanceTable::major};
    case Report::Grouping::Teacher: return {AttendanceTable::teacher};
    }
    return {};
}

QDate dateOf(AttendanceStore &store, const QVariant &stored)
{
    // Groups of undated rows have a null min and max, which become invalid dates here; a value the
    // engine cannot convert is an error instead.
    if (stored.isNull())
        return {};
    const auto date = store.engine().fromStorage(FieldKind::Date, stored);
    if (!date)
        throw DatabaseError(QCoreApplication::translate("ReportQuery", "The field '%1' of the table %2 holds '%3', which is not a date")
                                .arg(AttendanceTable::date, AttendanceTable::tableName, stored.toString()));
    return date->toDate();
}

// One line per group of the rows that meet the conditions, in the order of the labels.
QList<Report::Line> groupLines(AttendanceStore &store, const QStringList &labelFields, const QStringList &conditions,
                               const QVariantList &bound)
{
    const QString date = store.column(AttendanceTable::date);
    const QString milliseconds = store.engine().millisecondsSql(store.column(AttendanceTable::classLength));
    QStringList labels;
    QStringList groups;
    for (qsizetype i = 0; i < labelFields.size(); ++i) {
        // COALESCE puts rows with a null label and rows with an empty one into the same group. The
        // aliases g0, g1 let the outer query select and group by short names.
        labels << QStringLiteral("COALESCE(%1, '') AS g%2").arg(store.column(labelFields.at(i))).arg(i);
        groups << QStringLiteral("g%1").arg(i);
    }
    const QString rows = QStringLiteral("SELECT %1, %2 AS ms, %3 AS d FROM %4 WHERE %5")
                             .arg(labels.join(QStringLiteral(", ")), milliseconds, date, store.table(),
                                  conditions.join(QStringLiteral(" AND ")));
    const QString groupList = groups.join(QStringLiteral(", "));
    // count(ms) passes over rows whose length is null, so they add neither a class nor time. If a
    // group has no length at all, its sum is null and is read as 0 below.
    QSqlQuery query = store.run(QCoreApplication::translate("ReportQuery", "Cannot compute the report"),
                                QStringLiteral("SELECT %1, count(ms), CAST(sum(ms) AS BIGINT), min(d), max(d) "
                                               "FROM (%2) AS r GROUP BY %1")
                                    .arg(groupList, rows),
                                bound);
    QList<Report::Line> lines;
    // The labels come first, so the count is at this index and the sum, min and max follow: for
    // students, with two labels, columns 2 to 5.
    const int first = int(groups.size());
    while (query.next()) {
        Report::Line line;
        for (int i = 0; i < first; ++i)
            line.labels << query.value(i).toString();
        line.classes = query.value(first).toLongLong();
        line.milliseconds = query.value(first + 1).toLongLong();
        line.first = dateOf(store, query.value(first + 2));
        line.last = dateOf(store, query.value(first + 3));
        lines.append(line);
    }
    // Chinese names in the order of their readings, as the office looks them up.
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    // A later label counts only when the earlier ones compare equal: students of the same name are
    // ordered by major.
    const auto before = [&](const Report::Line &a, const Report::Line &b) {
        for (qsizetype i = 0; i < a.labels.size(); ++i) {
            if (const int order = collator.compare(a.labels.at(i), b.labels.at(i)))
                return order < 0;
        }
        return false;
    };
    std::stable_sort(lines.begin(), lines.end(), before);
    return lines;
}


// LIKE takes % and _ as wildcards; a name part matches them as typed.
QString likePattern(const QString &part)
{
    QString escaped = part;
    // The backslash is escaped first; done later, it would double the backslashes added for % and
    // _. The part "5%_a" becomes "%5\%\_a%".
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

void addFilters(AttendanceStore &store, const Report::Filters &filters, QStringList &conditions, QVariantList &bound)
{
    // An empty filter adds neither a condition nor a value, so it lets every row through.
    if (!filters.major.isEmpty()) {
        conditions << store.column(AttendanceTable::major) + QStringLiteral(" = ?");
        bound << filters.major;
    }
    if (!filters.teacher.isEmpty()) {
        conditions << store.column(AttendanceTable::teacher) + QStringLiteral(" = ?");
        bound << filters.teacher;
    }
    if (!filters.namePart.isEmpty()) {
        conditions << store.column(AttendanceTable::name) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        bound << likePattern(filters.namePart);
    }
}

} // namespace

namespace ReportQuery {

Report run(AttendanceStore &store, Report::Grouping grouping, std::optional<QDate> from, std::optional<QDate> to,
           const Report::Filters &filters)
{
    Report report;
    report.grouping = grouping;
    report.from = from;
    report.to = to;
    report.filters = filters;
    report.labelFields = labelFields(grouping);

    const QString date = store.column(AttendanceTable::date);
    // This condition needs no value, keeps undated rows out of the first query and ensures that
    // the WHERE clause is never empty.
    QStringList conditions{date + QStringLiteral(" IS NOT NULL")};
    QVariantList bound;
    if (from) {
        conditions << date + QStringLiteral(" >= ?");
        bound << store.engine().toStorage(FieldKind::Date, *from);
    }
    if (to) {
        conditions << date + QStringLiteral(" <= ?");
        bound << store.engine().toStorage(FieldKind::Date, *to);
    }
    addFilters(store, filters, conditions, bound);
    report.lines = groupLines(store, report.labelFields, conditions, bound);
    // With either end of the range set, undated rows are left out, since they cannot be placed
    // inside it.
    if (from || to)
        return report;
    QStringList undated{date + QStringLiteral(" IS NULL")};
    // A fresh list, because the range values in bound have no placeholders in this query.
    QVariantList undatedBound;
    addFilters(store, filters, undated, undatedBound);
    for (Report::Line &line : groupLines(store, report.labelFields, undated, undatedBound)) {
        line.noDate = true;
        report.lines.append(line);
    }
    return report;
}

} // namespace ReportQuery
