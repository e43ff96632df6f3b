/*
 * Draws the report into a memory buffer, passes the finished bytes with the fonts and the drawn
 * text to PdfToUnicode, then writes them to the device. paint is the shared core: it takes the
 * scale and page size from the paged device, has measure fill in the fonts, columns and chart
 * axis, then draws page by page. The const drawing methods read those members, so measure must run
 * before them, and write needs the fonts that draw leaves behind. Lengths are in device units;
 * constants given in points are multiplied by m_unit.
 */
#include "ReportPdf.h"

#include "KaoqinError.h"
#include "PdfToUnicode.h"
#include "ReportTable.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal msPerHour = 3'600'000.0;
constexpr qreal cellPadding = 6;     // points
constexpr qreal minimumChart = 140;  // points
constexpr qreal footerHeight = 24;   // points
const QColor barColour(0x3b, 0x6e, 0xa8);
const QColor undatedBarColour(0xa8, 0xa8, 0xa8);
const QColor gridColour(0xd8, 0xd8, 0xd8);
const QColor stripeColour(0xf3, 0xf5, 0xf8);

// Latin text in DejaVu Sans, Chinese in Noto Sans CJK: digits set in the CJK font
// amid Latin letters take alternate glyphs that PDF readers cannot turn back into text.
QFont reportFont(qreal points, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setStyleHint(QFont::SansSerif);
    // Unshaped, Latin text has no ligatures ("fi"), whose glyphs read back as one character.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A step of 1, 2 or 5 times a power of ten that gives about four ticks up to max.
qreal tickStep(qreal max)
{
    // The floor of 0.25 keeps the logarithm defined when max is 0. For max 37, rough is 9.25 and
    // power 1; 1, 2 and 5 are all too small, so the step is 10. For max 0, power is 0.1 and the
    // step 0.5.
    const qreal rough = std::max(max / 4, 0.25);
    const qreal power = std::pow(10, std::floor(std::log10(rough)));
    for (const qreal factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10 * power;
}

// Whole hours as digits however large ("1000000"), parts of an hour to two places.
QString hoursLabel(qreal hours)
{
    QString label = QString::number(hours, 'f', 2);
    // There are two decimals at this point, so the trimming of zeros stops at the decimal point at
    // the latest: "40.00" becomes "40." and then "40", while "0.50" becomes "0.5".
    while (label.endsWith(u'0'))
        label.chop(1);
    if (label.endsWith(u'.'))
        label.chop(1);
    return label;
}

} // namespace

ReportPdf::ReportPdf(const ReportTable &table)
    : m_table(table)
{
}

void ReportPdf::write(QIODevice &device)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    draw(pdf);
    pdf.close();
    QByteArray bytes = pdf.buffer();
    // Collects the characters the pages use: title, headers, cells and the literals that the
    // drawing methods pass to tr. lookalikes is given only this string, so wording changed in
    // drawTitle, drawHeader or drawFooter has to be changed here as well.
    QString drawn = m_table.title() + m_table.headers().join(QString())
                    + tr("%1 lines, %2 classes, %3 hours in all") + tr("0 h") + tr("page %1 of %2");
    for (const Report::Line &line : m_table.report().lines)
        drawn += m_table.cells(line).join(QString());
    PdfToUnicode::mend(bytes, PdfToUnicode::lookalikes({m_font, m_bold, m_small, m_titleFont}, drawn));
    // A short write is the device's to report, naming its file (SafeOutputFile::commit).
    device.write(bytes);
}

void ReportPdf::draw(QIODevice &device)
{
    QPdfWriter writer(&device);
    writer.setTitle(m_table.title());
    writer.setCreator(QStringLiteral("kaoqin-admin"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(16, 16, 16, 12),
                                     QPageLayout::Millimeter));
    paint(writer);
}

void ReportPdf::paint(QPagedPaintDevice &writer)
{
    QPainter painter;
    if (!painter.begin(&writer))
        throw KaoqinError(tr("Cannot start the PDF"));
    // A point is 1/72 inch, so at 1200 dots per inch one point is about 16.7 device units.
    m_unit = writer.logicalDpiY() / 72.0;
    m_page = QRectF(QPointF(0, 0), writer.pageLayout().paintRect(QPageLayout::Point).size() * m_unit);
    // measure appends to both lists, so without clearing them a second paint on the same object
    // would keep using the columns of the first.
    m_columnX.clear();
    m_columnWidth.clear();
    measure(painter);

    const auto &lines = m_table.report().lines;
    qreal y = 0;
    drawTitle(painter, y);
    const qreal bottom = m_page.bottom() - footerHeight * m_unit;
    // One row is taken off for the header: 700 units of room at a row height of 20 hold 35 rows,
    // so 34 lines. The minimum of 1 keeps the page count below from dividing by zero and lets
    // every page move index on.
    const qsizetype firstPageRows = std::max<qsizetype>(1, qsizetype((bottom - y) / m_rowHeight) - 1);
    const qsizetype otherPageRows = std::max<qsizetype>(1, qsizetype(bottom / m_rowHeight) - 1);
    // Rounds up the pages after the first. With 34 lines on the first page and 40 on the others,
    // 75 lines leave 41, and (41 + 39) / 40 = 2, so three pages. A report without lines still gets
    // one page with its title and header.
    const int pages = lines.size() <= firstPageRows
                          ? 1
                          : 1 + int((lines.size() - firstPageRows + otherPageRows - 1) / otherPageRows);

    qsizetype index = 0;
    for (int page = 1; page <= pages; ++page) {
        // Starting the painter already opens the first page, so a new one is asked for only from
        // the second on. Those pages have no title, hence y goes back to 0.
        if (page > 1) {
            if (!writer.newPage())
                throw KaoqinError(tr("Cannot add a page to the PDF"));
            y = 0;
        }
        drawHeader(painter, y);
        y += m_rowHeight;
        const qsizetype end = std::min(lines.size(), index + (page == 1 ? firstPageRows : otherPageRows));
        for (; index < end; ++index, y += m_rowHeight)
            drawRow(painter, y, index);
        drawFooter(painter, page, pages);
    }
    // Ended by hand because the painter's destructor would finish the document without a way to
    // report failure.
    if (!painter.end())
        throw KaoqinError(tr("Cannot write the PDF"));
}

void ReportPdf::measure(QPainter &painter)
{
    m_font = reportFont(9);
    m_bold = reportFont(9, true);
    m_small = reportFont(7.5);
    m_titleFont = reportFont(15, true);
    // Metrics taken for the painter's device give widths in its units; the screen's metrics would
    // not match the columns drawn.
    const QFontMetricsF metrics(m_font, painter.device());
    const QFontMetricsF boldMetrics(m_bold, painter.device());
    m_rowHeight = metrics.height() * 1.55;

    const QStringList headers = m_table.headers();
    QList<qreal> widths;
    for (const QString &header : headers)
        widths << boldMetrics.horizontalAdvance(header);
    qreal maxHours = 0;
    for (const Report::Line &line : m_table.report().lines) {
        const QStringList cells = m_table.cells(line);
        // Measures the printable form because that is what drawRow draws. widths has an entry per
        // header, so a line may not have more cells than there are headers.
        for (qsizetype i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], metrics.horizontalAdvance(ReportTable::printable(cells.at(i))));
        maxHours = std::max(maxHours, line.milliseconds / msPerHour);
    }
    qreal x = 0;
    for (const qreal width : widths) {
        m_columnX << x;
        m_columnWidth << width + 2 * cellPadding * m_unit;
        x += m_columnWidth.last();
    }
    m_chartLeft = x + cellPadding * m_unit;
    // The chart takes the room left of the page width, but keeps at least 140 points when wide
    // label columns leave less.
    m_chartRight = std::max(m_page.right() - 2 * cellPadding * m_unit, m_chartLeft + minimumChart * m_unit);
    m_tickHours = tickStep(maxHours);
    // Rounds the axis up to a whole tick: 37 hours with a tick of 10 give an axis of 40. Without
    // any hours the axis is one tick, 0.5, so barX does not divide by zero.
    m_axisHours = std::max(m_tickHours, std::ceil(maxHours / m_tickHours) * m_tickHours);
}

qreal ReportPdf::barX(qreal hours) const
{
    // Linear scale shared by ticks, grid lines and bars: on an axis of 40 hours, 10 hours end a
    // quarter of the way across the chart.
    return m_chartLeft + (m_chartRight - m_chartLeft) * hours / m_axisHours;
}

void ReportPdf::drawTitle(QPainter &painter, qreal &y) const
{
    painter.setFont(m_titleFont);
    painter.setPen(Qt::black);
    const QFontMetricsF titleMetrics(m_titleFont, painter.device());
    painter.drawText(QRectF(0, y, m_page.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_table.title());
    // y is a reference, so the height used by title and summary reaches paint, which fits fewer
    // lines on the first page.
    y += titleMetrics.height() * 1.4;

    qint64 classes = 0;
    qint64 milliseconds = 0;
    for (const Report::Line &line : m_table.report().lines) {
        classes += line.classes;
        milliseconds += line.milliseconds;
    }
    painter.setFont(m_font);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    const QString summary = tr("%1 lines, %2 classes, %3 hours in all")
                                .arg(m_table.report().lines.size())
                                .arg(classes)
                                .arg(ReportTable::hours(milliseconds));
    painter.drawText(QRectF(0, y, m_page.width(), m_rowHeight), Qt::AlignLeft | Qt::AlignVCenter, summary);
    y += m_rowHeight * 1.5;
}

void ReportPdf::drawHeader(QPainter &painter, qreal y) const
{
    painter.setFont(m_bold);
    painter.setPen(Qt::black);
    const QStringList headers = m_table.headers();
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QRectF cell(m_columnX.at(i) + cellPadding * m_unit, y, m_columnWidth.at(i) - 2 * cellPadding * m_unit,
                          m_rowHeight);
        painter.drawText(cell, (m_table.isNumeric(i) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         headers.at(i));
    }
    // The chart's scale: hours at each tick.
    painter.setFont(m_small);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    const qreal labelWidth = 40 * m_unit;
    // The half tick of slack keeps the last tick when repeated addition ends slightly above the
    // axis. drawRow runs the same loop, so the grid lines meet these labels.
    for (qreal hours = 0; hours <= m_axisHours + m_tickHours / 2; hours += m_tickHours) {
        const qreal x = barX(hours);
        painter.drawText(QRectF(x - labelWidth / 2, y, labelWidth, m_rowHeight), Qt::AlignCenter,
                         hours == 0 ? tr("0 h") : hoursLabel(hours));
    }
    painter.setPen(QPen(Qt::black, 0.6 * m_unit));
    painter.drawLine(QPointF(0, y + m_rowHeight), QPointF(m_chartRight, y + m_rowHeight));
}

void ReportPdf::drawRow(QPainter &painter, qreal y, qsizetype index) const
{
    const Report::Line &line = m_table.report().lines.at(index);
    // The stripe is filled first, as it would cover the grid lines, texts and bar. index counts
    // through the whole report, so the striping carries on across pages.
    if (index % 2 == 1)
        painter.fillRect(QRectF(0, y, m_chartRight, m_rowHeight), stripeColour);
    painter.setPen(QPen(gridColour, 0.4 * m_unit));
    for (qreal hours = 0; hours <= m_axisHours + m_tickHours / 2; hours += m_tickHours)
        painter.drawLine(QPointF(barX(hours), y), QPointF(barX(hours), y + m_rowHeight));

    painter.setFont(m_font);
    painter.setPen(line.noDate ? QColor(0x55, 0x55, 0x55) : QColor(Qt::black));
    const QStringList cells = m_table.cells(line);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QRectF cell(m_columnX.at(i) + cellPadding * m_unit, y, m_columnWidth.at(i) - 2 * cellPadding * m_unit,
                          m_rowHeight);
        painter.drawText(cell, (m_table.isNumeric(i) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         ReportTable::printable(cells.at(i)));
    }
    // The bar takes 60% of the row and is centred in it: in a row 20 high it is 12 high and runs
    // from y + 4 to y + 16.
    const qreal barHeight = m_rowHeight * 0.6;
    const QRectF bar(QPointF(m_chartLeft, y + (m_rowHeight - barHeight) / 2),
                     QPointF(barX(line.milliseconds / msPerHour), y + (m_rowHeight + barHeight) / 2));
    painter.fillRect(bar, line.noDate ? undatedBarColour : barColour);
}

void ReportPdf::drawFooter(QPainter &painter, int page, int pages) const
{
    painter.setFont(m_small);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    // Uses the lower 12 of the 24 points that paint reserves at the foot of the page; the upper 12
    // remain as a gap below the rows.
    const QRectF footer(0, m_page.bottom() - footerHeight * m_unit / 2, m_page.width(), footerHeight * m_unit / 2);
    painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom, tr("page %1 of %2").arg(page).arg(pages));
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, m_table.title());
}
