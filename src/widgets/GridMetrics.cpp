/*
 * Computes row heights and column widths from font metrics and style margins. applyRowHeight
 * depends on the view's font alone, while sizeColumns needs the fields and the locale, whose date
 * and time formats affect the widths.
 */
#include "GridMetrics.h"

#include "DbGridModel.h"
#include "FieldCodec.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

void GridMetrics::applyRowHeight(QTableView &view)
{
    QHeaderView *rows = view.verticalHeader();
    const QFontMetrics metrics(view.font());
    const int rowHeight = metrics.height() + 4;
    // Skips the costly pass over all sections when the font's height is unchanged.
    if (rows->defaultSectionSize() != rowHeight) {
        rows->setMinimumSectionSize(rowHeight);
        rows->setDefaultSectionSize(rowHeight);
    }
    const int headerMargin = view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, rows);
    rows->setMinimumWidth(metrics.horizontalAdvance(DbGridModel::indicator(Table::State::Browse)) + 4 * headerMargin);
}

void GridMetrics::sizeColumns(QTableView &view, const FieldDefs &fields, const QLocale &locale)
{
    const QFontMetrics metrics(view.font());
    const QFontMetrics titleMetrics(view.horizontalHeader()->font());
    const int headerMargin = view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view.horizontalHeader());
    const int cellMargin = 2 * view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 6;
    for (int i = 0; i < fields.size(); ++i) {
        // Stays 0 for a field without sample texts, leaving the title to decide the width.
        int content = 0;
        for (const QString &text : FieldCodec::of(fields[i].kind).widestTexts(fields[i], locale))
            content = std::max(content, metrics.horizontalAdvance(text));
        const int title = titleMetrics.horizontalAdvance(fields[i].name) + 2 * headerMargin;
        // The wider of the two wins, so a short value under a long title does not cut the title
        // off.
        view.setColumnWidth(i, std::max(content + cellMargin, title));
    }
}
