#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QList>
#include <QRectF>

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class ReportTable;

// The report as a printable A4 PDF drawn with Qt's painter: the title with the date
// range, then the table, whose last column is a horizontal bar chart of the hours of
// each line on a common scale; the header repeats on every page, which is numbered.
// Needs a QGuiApplication (fonts); Chinese text is set in the Noto CJK fonts.
class ReportPdf
{
    Q_DECLARE_TR_FUNCTIONS(ReportPdf)

public:
    explicit ReportPdf(const ReportTable &table);

    // Throws KaoqinError when the PDF cannot be drawn. Whether the device took every
    // byte is the caller's to check (SafeOutputFile does when it commits).
    void write(QIODevice &device);
    // Draws the same pages on a printer (or any paged device) with its own page layout.
    void paint(QPagedPaintDevice &device);

private:
    void draw(QIODevice &device);
    void measure(QPainter &painter);
    void drawTitle(QPainter &painter, qreal &y) const;
    void drawHeader(QPainter &painter, qreal y) const;
    void drawRow(QPainter &painter, qreal y, qsizetype index) const;
    void drawFooter(QPainter &painter, int page, int pages) const;
    qreal barX(qreal hours) const;

    const ReportTable &m_table;
    qreal m_unit = 1; // device units per point
    QRectF m_page;
    QFont m_font;
    QFont m_bold;
    QFont m_small;
    QFont m_titleFont;
    QList<qreal> m_columnX;
    QList<qreal> m_columnWidth;
    qreal m_rowHeight = 0;
    qreal m_chartLeft = 0;
    qreal m_chartRight = 0;
    qreal m_axisHours = 1;
    qreal m_tickHours = 1;
};
