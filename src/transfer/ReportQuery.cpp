/*
 * Computes a class-hours report in the database and arranges the result for display. An inner
 * query picks the labels, the length in milliseconds and the date of each matching row, and an
 * outer one groups them by label. The lines are then sorted here by Chinese collation. A report
 * without a date range gets one more line, from a second query, for the rows that have no date.
 */
#include "ReportQuery.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "KaoqinError.h"
#include "SqlDialect.h"

#include <QCollator>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The order matters: it numbers the group columns, and the lines are sorted by the first label
// before the second.
QStringList labelFields(Report::Grouping grouping)
{
    switch (grouping) {
    case Report::Grouping::Student: return {AttendanceTable::name, AttendanceTable::major};
    case Report::Grouping::Major: return {AttendanceTable::major};
    case Report::Grouping::Teacher: return {AttendanceTable::teacher};
    }
    return {};
}

QSqlQuery runQuery(AttendanceStore &store, const QString &sql, const QVariantList &bound)
{
    return store.run(QStringLiteral("Cannot compute the report"), sql, bound);
}

QDate dateOf(AttendanceStore &store, const QVariant &stored)
{
    const auto date = store.dialect().fromStorage(FieldKind::Date, stored);
    if (!date)
        throw DatabaseError(QStringLiteral("The field '%1' of the table %2 holds '%3', which is not a date")
                                .arg(AttendanceTable::date, AttendanceTable::tableName, stored.toString()));
    return date->toDate();
}

// LIKE takes % and _ as wildcards; a name part matches them as typed.
QString likePattern(const QString &part)
{
    // The backslash is doubled first; done later, it would also double those just added before the
    // wildcards. The part 5%_a becomes %5\%\_a% with the outer wildcards.
    QString escaped = part;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// Each condition with a placeholder adds its value in the same step, because placeholders are
// filled by position. An empty filter adds nothing and so matches all rows. Both queries of run()
// use this, so the undated line obeys the same filters.
void addFilters(AttendanceStore &store, const Report::Filters &filters, QStringList &conditions, QVariantList &bound)
{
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
    const QString milliseconds = store.dialect().millisecondsSql(store.column(AttendanceTable::classLength));
    QStringList labels;
    QStringList groups;
    // For students this gives the aliases g0 for the name and g1 for the major. COALESCE puts rows
    // with a NULL label into the same group as rows with an empty one.
    for (qsizetype i = 0; i < report.labelFields.size(); ++i) {
        labels << QStringLiteral("COALESCE(%1, '') AS g%2").arg(store.column(report.labelFields.at(i))).arg(i);
        groups << QStringLiteral("g%1").arg(i);
    }
    // Rows without a date are kept out here, so min(d) and max(d) have a value in every group.
    QStringList conditions{date + QStringLiteral(" IS NOT NULL")};
    QVariantList bound;
    if (from) {
        conditions << date + QStringLiteral(" >= ?");
        bound << store.dialect().toStorage(FieldKind::Date, *from);
    }
    if (to) {
        conditions << date + QStringLiteral(" <= ?");
        bound << store.dialect().toStorage(FieldKind::Date, *to);
    }
    addFilters(store, filters, conditions, bound);
    const QString rows = QStringLiteral("SELECT %1, %2 AS ms, %3 AS d FROM %4 WHERE %5")
                             .arg(labels.join(QStringLiteral(", ")), milliseconds, date, store.table(),
                                  conditions.join(QStringLiteral(" AND ")));
    const QString groupList = groups.join(QStringLiteral(", "));
    // The inner query lets GROUP BY use the aliases. count(ms) leaves out rows without a class
    // length, as sum(ms) does. The cast matters in PostgreSQL, where the sum of a bigint column is
    // numeric.
    auto query = runQuery(store,
                          QStringLiteral("SELECT %1, count(ms), CAST(sum(ms) AS BIGINT), min(d), max(d) "
                                         "FROM (%2) AS r GROUP BY %1")
                              .arg(groupList, rows),
                          bound);
    // The totals follow the labels: with two labels the count is column 2, the sum 3, and the
    // first and last date 4 and 5.
    const int first = int(groups.size());
    while (query.next()) {
        Report::Line line;
        for (int i = 0; i < first; ++i)
            line.labels << query.value(i).toString();
        line.classes = query.value(first).toLongLong();
        line.milliseconds = query.value(first + 1).toLongLong();
        line.first = dateOf(store, query.value(first + 2));
        line.last = dateOf(store, query.value(first + 3));
        report.lines.append(line);
    }
    // Chinese names in the order of their readings, as the office looks them up.
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    // The first label that differs decides. Equal lines must give false, as the sort requires a
    // strict order.
    const auto before = [&](const Report::Line &a, const Report::Line &b) {
        for (qsizetype i = 0; i < a.labels.size(); ++i) {
            if (const int order = collator.compare(a.labels.at(i), b.labels.at(i)))
                return order < 0;
        }
        return false;
    };
    // Lines that the collator finds equal keep the order in which the database returned them.
    std::stable_sort(report.lines.begin(), report.lines.end(), before);

    // A row without a date cannot lie in a range, so a limit on either side ends the report here.
    if (from || to)
        return report;
    QStringList undatedConditions{date + QStringLiteral(" IS NULL")};
    QVariantList undatedBound;
    addFilters(store, filters, undatedConditions, undatedBound);
    auto undated = runQuery(store,
                            QStringLiteral("SELECT count(*), count(ms), CAST(sum(ms) AS BIGINT) "
                                           "FROM (SELECT %1 AS ms FROM %2 WHERE %3) AS r")
                                .arg(milliseconds, store.table(), undatedConditions.join(QStringLiteral(" AND "))),
                            undatedBound);
    // Without GROUP BY the query returns a row even when nothing matches, so count(*) decides
    // whether the line is wanted. Rows that all lack a class length still get a line, with 0
    // classes, because the NULL sum reads as 0.
    if (undated.next() && undated.value(0).toLongLong() > 0) {
        Report::Line line;
        line.noDate = true;
        // As many labels as in the other lines, so that the columns stay aligned; the text goes in
        // the first. Added after the sort, the line stays last.
        line.labels = QStringList(report.labelFields.size(), QString());
        line.labels[0] = QStringLiteral("no date");
        line.classes = undated.value(1).toLongLong();
        line.milliseconds = undated.value(2).toLongLong();
        report.lines.append(line);
    }
    return report;
}

} // namespace ReportQuery
