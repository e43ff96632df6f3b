#include "ModalBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMetaEnum>

ModalBox::ModalBox(QMessageBox::StandardButton press, int timeoutMs)
    : m_press(press)
    , m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalBox::poll);
    m_timer.start();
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

void ModalBox::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        if (m_elapsed.elapsed() > m_timeoutMs)
            m_timer.stop();
        return;
    }
    m_timer.stop();
    m_seen = describe(box->windowTitle(), box->icon(), box->text(), box->standardButtons());
    if (QAbstractButton *button = box->button(m_press))
        button->click();
    else
        box->reject(); // the button asked for is missing: seen() tells, the test goes on
}
