/*
 * Gathers headers and printable cells as rows, measures each column over all of them, then joins
 * the padded cells into lines of text.
 */
#include "ReportText.h"

#include "DisplayWidth.h"
#include "ReportTable.h"

#include <algorithm>

namespace ReportText {

QString render(const ReportTable &table)
{
    QList<QStringList> rows{table.headers()};
    for (const Report::Line &line : table.report().lines) {
        QStringList cells = table.cells(line);
        for (QString &cell : cells)
            cell = ReportTable::printable(cell);
        rows << cells;
    }
    QList<int> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth::of(row.at(i)));
    }
    QStringList rules;
    for (const int width : widths)
        rules << QString(width, u'-');
    // Inserted after measuring, since the dashes take their length from the finished widths.
    rows.insert(1, rules);

    QString text = table.title() + QStringLiteral("\n\n");
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Counted in display columns, not characters: two Chinese characters in a column 6
            // wide get 2 spaces.
            const QString padding(widths.at(i) - DisplayWidth::of(row.at(i)), u' ');
            if (i > 0)
                line += QStringLiteral("  ");
            line += table.isNumeric(i) ? padding + row.at(i) : row.at(i) + padding;
        }
        // Drops the padding of the last column, which is aligned left.
        while (line.endsWith(u' '))
            line.chop(1);
        text += line + u'\n';
    }
    return text;
}

} // namespace ReportText
