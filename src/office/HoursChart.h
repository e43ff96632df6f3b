#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// A horizontal bar chart of class hours, one bar per report line, on a common scale
// that starts at zero. Shows as many bars as fit and says how many more there are.
class HoursChart : public QWidget
{
    Q_OBJECT

public:
    struct Bar
    {
        QString label;
        qint64 milliseconds = 0;
        bool operator==(const Bar &) const = default;
    };

    explicit HoursChart(QWidget *parent = nullptr);

    void setBars(QList<Bar> bars);
    const QList<Bar> &bars() const { return m_bars; }
    // How many bars fit at the current height.
    int visibleBars() const;
    // What a screen reader reads: each bar shown with its hours, and how many more there are.
    QString valuesText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int barPitch() const;

    QList<Bar> m_bars;
};
