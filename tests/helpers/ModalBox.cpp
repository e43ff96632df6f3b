/*
 * Answers modal message boxes from a timer while the code under test is blocked in them. Each poll
 * looks for a visible box, records it as text and presses a button, until the expected number has
 * shown or the time is up. The expected texts come from the same describe() as the recorded ones,
 * so a test compares plain strings.
 */
#include "ModalBox.h"

#include "ErrorReporter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMetaEnum>
#include <QTest>

ModalBox::ModalBox(QMessageBox::StandardButton press, int timeoutMs, int boxes)
    : m_press(press)
    , m_timeoutMs(timeoutMs)
    , m_boxes(boxes)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalBox::poll);
    m_timer.start();
    // The time limit runs from construction and is not restarted between boxes.
    m_elapsed.start();
}

QString ModalBox::describe(const QString &caption, QMessageBox::Icon icon, const QString &text,
                           QMessageBox::StandardButtons buttons)
{
    const QMetaEnum icons = QMetaEnum::fromType<QMessageBox::Icon>();
    const QMetaEnum standardButtons = QMetaEnum::fromType<QMessageBox::StandardButtons>();
    return QStringLiteral("caption: %1\nicon: %2\ntext: %3\nbuttons: %4")
        .arg(caption, QLatin1String(icons.valueToKey(icon)), text,
             QLatin1String(standardButtons.valueToKeys(int(buttons))));
}

QString ModalBox::errorBox(const QString &text)
{
    return describe(QCoreApplication::applicationName(), QMessageBox::Critical, text, QMessageBox::Ok);
}

QString ModalBox::deleteConfirmation()
{
    return describe(QStringLiteral("Confirm"), QMessageBox::Question, QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
}

QString ModalBox::seen()
{
    // Waiting runs the event loop, so queued reports can open their boxes and poll() can answer
    // them. The result is ignored because a missing box shows in the returned text.
    [[maybe_unused]] const bool idle = QTest::qWaitFor([] { return !ErrorReporter::isBusy(); }, m_timeoutMs);
    return m_seen.join(QStringLiteral("\n\n"));
}

void ModalBox::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        if (m_elapsed.elapsed() > m_timeoutMs)
            m_timer.stop();
        return;
    }
    m_seen.append(describe(box->windowTitle(), box->icon(), box->text(), box->standardButtons()));
    // Stopped before the press, so that a further box opened by the click is not answered as well.
    if (m_seen.size() == m_boxes)
        m_timer.stop();
    if (QAbstractButton *button = box->button(m_press))
        button->click();
    else
        box->reject(); // the button asked for is missing: seen() tells, the test goes on
}
