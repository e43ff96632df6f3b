/*
 * A line edit for a date with a calendar button at its end. The text is the only record of the
 * date: setDate() writes it, the calendar picks through setDate(), and typed() reads it anew at
 * each call.
 */
#include "DateField.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QWidgetAction>

DateField::DateField(QWidget *parent)
    : QLineEdit(parent)
    , m_calendar(new QAction(this))
{
    setClearButtonEnabled(true);
    setPlaceholderText(tr("any date"));
    m_calendar->setText(tr("Choose from the calendar"));
    m_calendar->setToolTip(m_calendar->text());
    m_calendar->setIcon(QIcon::fromTheme(QStringLiteral("x-office-calendar"),
                                         style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    addAction(m_calendar, QLineEdit::TrailingPosition);
    connect(m_calendar, &QAction::triggered, this, &DateField::showCalendar);
}

void DateField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // A click keeps the cursor where it was put, and a closing popup leaves the selection alone.
    // Otherwise the selection waits for the next turn of the event loop, so the rest of this focus
    // change cannot undo it.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void DateField::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(Qt::ISODate) : QString());
}

void DateField::setRefused(bool refused)
{
    // A default palette sets no colours of its own, so applying it untouched brings back the
    // inherited text colour.
    QPalette colours;
    if (refused)
        colours.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x20));
    setPalette(colours);
}

void DateField::showCalendar()
{
    QMenu popup(this);
    auto *calendar = new QCalendarWidget(&popup);
    calendar->setAccessibleName(tr("Calendar"));
    const TypedDate typed = this->typed();
    if (typed.isValid())
        calendar->setSelectedDate(typed.date);
    auto *item = new QWidgetAction(&popup);
    item->setDefaultWidget(calendar);
    popup.addAction(item);
    // Enter in the calendar reports activated but not clicked, so both are connected. If a mouse
    // pick raises both, the same date is merely set twice.
    connect(calendar, &QCalendarWidget::activated, &popup, [this, &popup](QDate date) {
        setDate(date);
        popup.close();
    });
    connect(calendar, &QCalendarWidget::clicked, &popup, [this, &popup](QDate date) {
        setDate(date);
        popup.close();
    });
    // exec() returns only when the menu has closed, so the handlers' reference to the local popup
    // stays valid while they can run.
    popup.exec(mapToGlobal(QPoint(0, height())));
    // This reason is not one that focusInEvent() excludes, so a field gaining focus here has its
    // text selected.
    setFocus(Qt::OtherFocusReason);
}
