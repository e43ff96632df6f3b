#pragma once

#include "TypedDate.h"

#include <QLineEdit>

class QAction;

// A date field of the report window: keeps exactly what was typed, reads it as a
// TypedDate (empty is no bound), and offers a calendar to pick from. Unlike a
// QDateEdit it never turns a mistyped date into another one.
class DateField : public QLineEdit
{
    Q_OBJECT

public:
    explicit DateField(QWidget *parent = nullptr);

    TypedDate typed() const { return TypedDate::read(text()); }
    // Shows the date as yyyy-MM-dd; an invalid date empties the field.
    void setDate(const QDate &date);
    // Marks the text as refused (or not), for the eye and for screen readers.
    void setRefused(bool refused);
    QAction *calendarAction() const { return m_calendar; }

protected:
    // Reached by its label's key (Alt+O) or Tab, the field takes a new date typed over
    // the whole text.
    void focusInEvent(QFocusEvent *event) override;

private:
    void showCalendar();

    QAction *m_calendar;
};
