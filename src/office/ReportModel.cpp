/*
 * Serves a computed report to a table view, with a totals row below its lines. setReport() stores
 * the report and computes the totals once; data() then chooses between a line and the totals by
 * row number. Columns are the report's label fields followed by four fixed ones, so column numbers
 * are worked out from classesColumn(). Sorting reorders the stored lines themselves, which means
 * that a report taken from the model comes in the order shown.
 */
#include "ReportModel.h"

#include "ReportTable.h"
#include "ValueText.h"

#include <QCollator>
#include <QFont>

#include <algorithm>

ReportModel::ReportModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ReportModel::setReport(Report report)
{
    beginResetModel();
    m_report = std::move(report);
    m_totals = ReportTable::totals(m_report.lines, m_report.labelFields.size());
    endResetModel();
}

const Report::Line *ReportModel::lineAt(int row) const
{
    // The totals row is numbered one past the last line, so it falls out of this range and gives
    // nullptr. The pointer is valid until the report is replaced or sorted.
    return row >= 0 && row < m_report.lines.size() ? &m_report.lines.at(row) : nullptr;
}

bool ReportModel::isTotals(int row) const
{
    // An empty report has no totals row; without the first test, row 0 of an empty report would
    // count as one.
    return !m_report.lines.isEmpty() && row == m_report.lines.size();
}

int ReportModel::classesColumn() const
{
    return int(m_report.labelFields.size());
}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_report.lines.isEmpty())
        return 0;
    return int(m_report.lines.size()) + 1;
}

int ReportModel::columnCount(const QModelIndex &parent) const
{
    // With two label fields, classes is column 2, hours 3, the first date 4 and the last date 5,
    // six columns in all. The 4 must agree with the cases in display(), headerData() and
    // sortLines().
    return parent.isValid() || m_report.labelFields.isEmpty() ? 0 : classesColumn() + 4;
}

QVariant ReportModel::display(const Report::Line &line, int column, bool totals) const
{
    if (totals) {
        // The totals have no labels of their own: the first column carries the caption and the
        // other label columns stay blank.
        if (column < classesColumn())
            return column == 0 ? ReportTable::totalLabel() : QString();
        switch (column - classesColumn()) {
        case 0: return QString::number(line.classes);
        case 1: return ReportTable::hours(line.milliseconds);
        case 2: return line.first.isValid() ? ValueText::of(line.first) : QString();
        case 3: return line.last.isValid() ? ValueText::of(line.last) : QString();
        }
        return {};
    }
    // As the exported files show them: "(no name)", "no date", a line break as ␊.
    return ReportTable::printable(ReportTable(m_report).cells(line).value(column));
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool totals = isTotals(index.row());
    // The totals must be picked before the list is indexed, because their row number is one past
    // its end.
    const Report::Line &line = totals ? m_totals : m_report.lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(line, index.column(), totals);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == classesColumn() || index.column() == hoursColumn()
                                       ? Qt::AlignRight | Qt::AlignVCenter
                                       : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (totals) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < classesColumn())
        return m_report.labelFields.at(section);
    switch (section - classesColumn()) {
    case 0: return tr("Classes");
    case 1: return tr("Hours");
    case 2: return tr("First date");
    case 3: return tr("Last date");
    }
    return {};
}

void ReportModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    // A reset makes views drop their selection, which would otherwise stay on row numbers that now
    // hold other lines. The totals need no new computation, as they do not depend on the order.
    beginResetModel();
    sortLines(m_report.lines, classesColumn(), column, order);
    endResetModel();
}

void ReportModel::sortLines(QList<Report::Line> &lines, int labelCount, int column, Qt::SortOrder order)
{
    // The collator is local to the call, so calls on different threads share nothing through it.
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    const auto compare = [&](const Report::Line &a, const Report::Line &b) -> int {
        if (column < labelCount)
            return collator.compare(a.labels.value(column), b.labels.value(column));
        const auto threeWay = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (column - labelCount) {
        case 0: return threeWay(a.classes, b.classes);
        case 1: return threeWay(a.milliseconds, b.milliseconds);
        case 2: return threeWay(a.first, b.first);
        default: return threeWay(a.last, b.last);
        }
    };
    // The lines of the classes without a date stay after the others, as the reports put them.
    std::stable_sort(lines.begin(), lines.end(), [&](const Report::Line &a, const Report::Line &b) {
        // Decided before the order is looked at, so these lines come last in descending order too.
        if (a.noDate != b.noDate)
            return b.noDate;
        const int result = compare(a, b);
        // Descending order swaps the test instead of reversing the list, so lines that compare
        // equal keep their earlier order either way.
        return order == Qt::AscendingOrder ? result < 0 : result > 0;
    });
}
