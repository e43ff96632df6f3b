#pragma once

#include "ui_Unit3.h"

#include <QLocale>
#include <QTime>
#include <QWidget>

#include <functional>

class Table;

// The attendance window: registers attendance entries, stamps class times on the
// current row and totals them. Its grid stays read-only and its navigator hidden
// until unlock(); "快速修改数据库" asks for the unlock window with a signal.
class TForm3 : public QWidget, public Ui::TForm3
{
    Q_OBJECT

public:
    using Clock = std::function<QTime()>;

    // Opens Table1; throws DatabaseError when the attendance table cannot be opened.
    explicit TForm3(QWidget *parent = nullptr);

    // Shows the navigator, then makes the grid editable.
    void unlock();
    void enableTotalTimeButton();

    // Where the class time stamps take the time of day from (default: the local clock).
    void setClock(Clock clock);
    // The locale whose long time format the stamps are written and read in
    // (default: the user's system locale).
    void setTimeLocale(const QLocale &locale);

    Table *Table1 = nullptr;

Q_SIGNALS:
    void unlockWindowRequested();

public Q_SLOTS:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

private:
    void stampTime(const QString &field);

    Clock m_clock;
    QLocale m_timeLocale;
};
