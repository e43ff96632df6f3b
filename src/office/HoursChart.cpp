/*
 * Paints class hours as horizontal bars and offers the same values as text to screen readers.
 * setBars() stores the list, asks for a repaint and announces a changed description. paintEvent()
 * and valuesText() both take their number of bars from visibleBars(), so what is read aloud
 * matches what is drawn, including the count of bars left out. The first chart constructed
 * installs the accessibility factory for the whole application.
 */
#include "HoursChart.h"

#include "ReportTable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int margin = 8;
const QColor barColour(0x3b, 0x6e, 0xa8);

// A chart to screen readers (not a filler they pass over), described by its values.
class AccessibleChart : public QAccessibleWidget
{
public:
    explicit AccessibleChart(QWidget *chart)
        : QAccessibleWidget(chart, QAccessible::Chart)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return static_cast<const HoursChart *>(widget())->valuesText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *chartFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("HoursChart") && object && object->isWidgetType())
        return new AccessibleChart(static_cast<QWidget *>(object));
    // A null answer lets Qt ask the other factories about objects that are not charts.
    return nullptr;
}

} // namespace

HoursChart::HoursChart(QWidget *parent)
    : QWidget(parent)
{
    // A static initialiser runs once, so further charts do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(chartFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // paintEvent() fills the whole rectangle first, so Qt need not clear the background; a paint
    // path that left part of it unfilled would show leftovers.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HoursChart::setBars(QList<Bar> bars)
{
    // Equal bars cause neither a repaint nor an announcement, so a screen reader is not told of a
    // change that did not happen.
    if (bars == m_bars)
        return;
    m_bars = std::move(bars);
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString HoursChart::valuesText() const
{
    if (m_bars.isEmpty())
        return tr("No classes in this report");
    const int shown = std::min<int>(visibleBars(), int(m_bars.size()));
    QStringList values;
    for (int i = 0; i < shown; ++i)
        values << tr("%1: %2 hours").arg(m_bars.at(i).label, ReportTable::hours(m_bars.at(i).milliseconds));
    if (shown < m_bars.size())
        values << tr("and %n more", nullptr, int(m_bars.size() - shown));
    return values.join(tr("; "));
}

int HoursChart::barPitch() const
{
    return fontMetrics().height() + 6;
}

int HoursChart::visibleBars() const
{
    // With a pitch of 22 and a height of 400, room is 400 - 16 - 22 = 362, which fits 16 bars. The
    // result is at least 1 however small the widget is, and the upper bound is kept at 1 for an
    // empty list because clamp needs its bounds in order.
    const int room = height() - 2 * margin - barPitch(); // a line for "more"
    return std::clamp(room / barPitch(), 1, int(std::max<qsizetype>(m_bars.size(), 1)));
}

QSize HoursChart::sizeHint() const
{
    return {320, 400};
}

QSize HoursChart::minimumSizeHint() const
{
    return {200, 4 * barPitch()};
}

void HoursChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (m_bars.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, tr("No classes in this report"));
        return;
    }
    const int shown = std::min<int>(visibleBars(), int(m_bars.size()));
    // The scale follows the longest bar shown, not the longest in the list, so resizing can change
    // it. Starting at 1 avoids a division by zero when the bars shown all have zero hours.
    qint64 largest = 1;
    int labelWidth = 0;
    int valueWidth = 0;
    for (int i = 0; i < shown; ++i) {
        largest = std::max(largest, m_bars.at(i).milliseconds);
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(m_bars.at(i).label));
        valueWidth = std::max(valueWidth, fontMetrics().horizontalAdvance(ReportTable::hours(m_bars.at(i).milliseconds)));
    }
    // Long labels get at most a third of the width and are elided below, which leaves room for the
    // bars.
    labelWidth = std::min(labelWidth, width() / 3);
    const int barLeft = margin + labelWidth + margin;
    const int barRoom = std::max(1, width() - barLeft - valueWidth - 2 * margin);
    const int pitch = barPitch();
    painter.setPen(palette().color(QPalette::Text));
    for (int i = 0; i < shown; ++i) {
        const Bar &bar = m_bars.at(i);
        const int y = margin + i * pitch;
        const QString label = fontMetrics().elidedText(bar.label, Qt::ElideRight, labelWidth);
        painter.drawText(QRect(margin, y, labelWidth, pitch), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         label);
        // With a bar room of 200 pixels, 3 hours beside a largest value of 4 hours gives 150.
        const int length = int(double(barRoom) * double(bar.milliseconds) / double(largest));
        // The pitch is the font height plus 6, so 3 pixels stay free above and below each bar.
        painter.fillRect(QRect(barLeft, y + 3, length, pitch - 6), barColour);
        painter.drawText(QRect(barLeft + length + 4, y, valueWidth + margin, pitch), Qt::AlignLeft | Qt::AlignVCenter,
                         ReportTable::hours(bar.milliseconds));
    }
    if (shown < m_bars.size()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(margin, margin + shown * pitch, width() - 2 * margin, pitch),
                         Qt::AlignLeft | Qt::AlignVCenter, tr("and %n more", nullptr, int(m_bars.size() - shown)));
    }
}
