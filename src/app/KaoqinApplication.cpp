/*
 * Owns the two windows, runs the event loop and sees events before their receivers do. start()
 * creates the windows and then calls run(); if creation throws, it shows the error box and returns
 * 1 without entering the loop. notify() delivers through HandlerGuard, and for user input it also
 * asks StaleInput whether to drop the event and tells it how long the delivery took.
 */
#include "KaoqinApplication.h"

#include "ApplicationErrorBox.h"
#include "ApplicationTitle.h"
#include "HandlerGuard.h"
#include "OuterBounds.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QElapsedTimer>
#include <QFileInfo>

TForm3 *Form3 = nullptr;
TForm4 *Form4 = nullptr;

KaoqinApplication::KaoqinApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_programPath(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString())
{
    setApplicationName(ApplicationTitle::fromProgramPath(m_programPath));
}

KaoqinApplication::~KaoqinApplication()
{
    // Each global is cleared before its window is destroyed, so code that runs during the
    // destruction finds null and not a dangling pointer. m_form3 itself goes with the members.
    Form4 = nullptr;
    m_form4.reset();
    Form3 = nullptr;
}

QString KaoqinApplication::moduleName() const
{
    return QFileInfo(m_programPath).fileName();
}

void KaoqinApplication::createWindows()
{
    // Locals own the windows until both exist and are wired. If the second constructor throws, the
    // first window is destroyed and the members and globals stay untouched.
    auto form3 = std::make_unique<TForm3>();
    auto form4 = std::make_unique<TForm4>(); // hidden until "快速修改数据库"
    connect(form3.get(), &TForm3::unlockWindowRequested, form4.get(), &TForm4::showInFront);
    connect(form4.get(), &TForm4::unlocked, form3.get(), &TForm3::unlock);
    OuterBounds::keep(form3.get());
    OuterBounds::keep(form4.get());
    m_form3 = std::move(form3);
    Form3 = m_form3.get();
    m_form4 = std::move(form4);
    Form4 = m_form4.get();
}

int KaoqinApplication::start()
{
    return start([this] { createWindows(); });
}

int KaoqinApplication::start(const std::function<void()> &create)
{
    try {
        create();
    } catch (const std::exception &error) {
        ApplicationErrorBox::show(error, moduleName());
        return 1;
    }
    return run();
}

int KaoqinApplication::run()
{
    // Closing the main window ends the program even while another window is shown.
    m_form3->installEventFilter(this);
    // m_form3 must be set by now, so createWindows() has to come before run().
    m_form3->show();
    return exec();
}

bool KaoqinApplication::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form3.get() && event->type() == QEvent::Close) {
        // Quit only once the close went through.
        QMetaObject::invokeMethod(
            this, [this] { if (!m_form3->isVisible()) quit(); }, Qt::QueuedConnection);
    }
    return QApplication::eventFilter(watched, event);
}

bool KaoqinApplication::notify(QObject *receiver, QEvent *event)
{
    // Events that are not clicks or keys, such as paints and timers, are neither dropped nor
    // timed.
    if (!StaleInput::isUserInput(event)) {
        bool handled = false;
        HandlerGuard::run([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
    if (m_staleInput.isStale(event))
        return true; // given while the window was busy: dropped
    QElapsedTimer delivery;
    delivery.start();
    bool handled = false;
    HandlerGuard::run([&] { handled = QApplication::notify(receiver, event); });
    // The time covers the whole delivery, including any event loop a handler runs inside it.
    m_staleInput.delivered(event, delivery.elapsed());
    return handled;
}
