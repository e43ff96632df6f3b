#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

// Waits for the next modal message box, notes what it shows and presses one of its
// buttons. Create it before the action that opens the box: it polls from a timer, so
// it runs inside the box's own event loop.
//
//     ModalBox box(QMessageBox::Cancel);
//     QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
//     QCOMPARE(box.seen(), ModalBox::deleteConfirmation());
class ModalBox : public QObject
{
    Q_OBJECT

public:
    explicit ModalBox(QMessageBox::StandardButton press = QMessageBox::Ok, int timeoutMs = 5000);

    // Caption, icon, text and buttons of the box that showed; empty while none did.
    const QString &seen() const { return m_seen; }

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
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QString m_seen;
};
