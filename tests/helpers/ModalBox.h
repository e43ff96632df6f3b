#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

// Waits for the next modal message boxes (one unless told), notes what each shows and
// presses one of its buttons. Create it before the action that opens the box: it polls
// from a timer, so it runs inside the box's own event loop. Error reports show their box
// from the event loop once the handler has returned; seen() lets them show first.
//
//     ModalBox box(QMessageBox::Cancel);
//     QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
//     QCOMPARE(box.seen(), ModalBox::deleteConfirmation());
class ModalBox : public QObject
{
    Q_OBJECT

public:
    explicit ModalBox(QMessageBox::StandardButton press = QMessageBox::Ok, int timeoutMs = 5000, int boxes = 1);

    // Caption, icon, text and buttons of the boxes that showed, a blank line between two;
    // empty when none did. Error reports still queued are shown first.
    QString seen();

    static QString describe(const QString &caption, QMessageBox::Icon icon, const QString &text,
                            QMessageBox::StandardButtons buttons);
    // The error reporter's box with this text.
    static QString errorBox(const QString &text);
    // The "Delete record?" question.
    static QString deleteConfirmation();

private:
    void poll();

    QMessageBox::StandardButton m_press;
    int m_timeoutMs;
    int m_boxes;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QStringList m_seen;
};
