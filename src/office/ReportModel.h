#pragma once

#include "Report.h"

#include <QAbstractTableModel>

// A computed report as a table: the label columns, 课次 (classes), 课时 (hours as h:mm),
// the first and the last date, and a totals row that stays last whatever the order.
// Sorts its lines itself (labels as Chinese is sorted, numbers and dates by value; the
// lines of the classes without a date stay last).
class ReportModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ReportModel(QObject *parent = nullptr);

    void setReport(Report report);
    const Report &report() const { return m_report; }
    // The report's line shown at row, or nullptr for the totals row.
    const Report::Line *lineAt(int row) const;
    bool isTotals(int row) const;
    // The columns after the labels.
    int classesColumn() const;
    int hoursColumn() const { return classesColumn() + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The order sort() gives, for lines with labelCount labels; safe on any thread, so
    // that a large report comes sorted from its worker.
    static void sortLines(QList<Report::Line> &lines, int labelCount, int column, Qt::SortOrder order);

private:
    QVariant display(const Report::Line &line, int column, bool totals) const;

    Report m_report;
    Report::Line m_totals;
};
