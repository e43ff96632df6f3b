#include "ApplicationErrorBox.h"
#include "ApplicationTitle.h"
#include "KaoqinApplication.h"
#include "KaoqinError.h"
#include "StaleInput.h"
#include "ModalBox.h"
#include "TestDatabase.h"
#include "Unit3.h"

#include <QPushButton>
#include <QTest>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include <new>
#include <stdexcept>

// Start-up over the real application object: the title, the start-up failure box's
// text, the windows' creation and the end of the event loop.
class StartupTest : public QObject
{
    Q_OBJECT

public:
    explicit StartupTest(KaoqinApplication &app)
        : m_app(app)
    {
    }

private Q_SLOTS:
    void title_data()
    {
        QTest::addColumn<QString>("programPath");
        QTest::addColumn<QString>("title");

        QTest::newRow("plain") << "/opt/kaoqin/bin/kaoqin" << "kaoqin";
        QTest::newRow("capitals after the first") << "/opt/KaoQin" << "Kaoqin";
        QTest::newRow("up to the first dot") << "KAOQIN.exe.bak" << "Kaoqin";
        QTest::newRow("a dot in the folder") << "/home/a.b/kaoqin" << "kaoqin";
    }

    void title()
    {
        QFETCH(QString, programPath);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle::fromProgramPath(programPath), title);
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("period added") << "Table1: Field '日期' not found" << "Table1: Field '日期' not found.";
        QTest::newRow("ends in a quote") << "Invalid value for field '状态'" << "Invalid value for field '状态'";
        QTest::newRow("ends in a period") << "No table." << "No table.";
    }

    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ApplicationErrorBox::text(QStringLiteral("DatabaseError"), QStringLiteral("kaoqin"), 0x10dd0, message),
                 QStringLiteral("Exception DatabaseError in module kaoqin at 00010DD0.\n") + shown);
    }

    void startupAddressIsStable()
    {
        const quintptr address = ApplicationErrorBox::startupAddress();
        QVERIFY(address != 0);
        QVERIFY(address <= 0xffffffffu);
        QCOMPARE(ApplicationErrorBox::startupAddress(), address);
    }

    void failedCreationLeavesNoWindow()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_app.createWindows());
        QVERIFY(!Form3);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Any error while the windows are created shows the box and ends with exit code 1;
    // no window is shown.
    void failedStartShowsApplicationError_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("attendance table missing") << 0 << "DatabaseError" << "Table1: Table 'kq' does not exist in %1";
        QTest::newRow("standard library error") << 1 << "std::runtime_error" << "cannot map the file";
        QTest::newRow("out of memory") << 2 << "std::bad_alloc" << "std::bad_alloc";
    }

    void failedStartShowsApplicationError()
    {
        QFETCH(int, failure);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestDatabase db;
        db.exec(QStringLiteral("DROP TABLE kq"));
        ModalBox box;
        int code = 0;
        switch (failure) {
        case 0:
            message = message.arg(db.databasePath());
            code = m_app.start();
            break;
        case 1: code = m_app.start([] { throw std::runtime_error("cannot map the file"); }); break;
        default: code = m_app.start([] { throw std::bad_alloc(); }); break;
        }
        QCOMPARE(code, 1);
        QCOMPARE(box.seen(), ModalBox::describe(QStringLiteral("Application Error"), QMessageBox::Critical,
                                                ApplicationErrorBox::text(kind, m_app.moduleName(),
                                                                          ApplicationErrorBox::startupAddress(),
                                                                          message),
                                                QMessageBox::Ok));
        QVERIFY(!Form3);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // The main window's close ends the program while another window is still shown.
    void closingTheMainWindowEndsTheProgram()
    {
        TestDatabase db;
        m_app.createWindows();
        QVERIFY(Form3);
        QVERIFY(!Form3->isVisible());

        QWidget other;
        QTimer::singleShot(0, &m_app, [&other] {
            other.show();
            Form3->close();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &m_app, [] { QCoreApplication::exit(2); });
        watchdog.start(10'000);
        QCOMPARE(m_app.run(), 0);
        QVERIFY(watchdog.isActive());
    }

    // Clicks made while a handler keeps the window busy (a database slow to answer)
    // wait in the queue; they are dropped, not replayed as a second command once it
    // answers. Later clicks count, and so do quick ones.
    void inputGivenWhileBusyIsDropped()
    {
        QPushButton button(QStringLiteral("登  记"));
        button.show();
        const auto clickAt = [&](ulong timestamp, bool queued) {
            const QPointF centre = QRectF(button.rect()).center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                auto *event = new QMouseEvent(type, centre, button.mapToGlobal(centre), Qt::LeftButton,
                                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
                event->setTimestamp(timestamp++);
                if (queued) {
                    QCoreApplication::postEvent(&button, event);
                } else {
                    QCoreApplication::sendEvent(&button, event);
                    delete event;
                }
            }
        };
        int registered = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, [&] {
            if (++registered == 1) {
                clickAt(10'100, true); // the operator clicks again while this one waits
                QThread::msleep(StaleInput::longDeliveryMs + 150);
            }
        });
        clickAt(10'000, false);
        QCoreApplication::processEvents();
        QCOMPARE(registered, 1);
        clickAt(20'000, false);
        clickAt(20'010, false);
        QCOMPARE(registered, 3);
    }

private:
    KaoqinApplication &m_app;

};

int main(int argc, char *argv[])
{
    KaoqinApplication app(argc, argv);
    StartupTest test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
