#include "ApplicationErrorBox.h"
#include "ApplicationTitle.h"
#include "CodeHash.h"
#include "Gbk.h"
#include "KaoqinApplication.h"
#include "KaoqinError.h"
#include "StaleInput.h"
#include "ModalBox.h"
#include "TestDatabase.h"
#include "Unit3.h"
#include "Unit4.h"
#include "UnlockSettings.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

// Asked for by startupAddressIsTheSameInEveryRun: a run that prints the address and ends.
const char printAddressArgument[] = "--print-startup-address";

QString hex(quintptr address)
{
    return QString::number(address, 16);
}

} // namespace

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

    // The address the box shows is where start-up's code lies in the program file, so it
    // is the same in every run, wherever the system loads the program.
    void startupAddressIsTheSameInEveryRun()
    {
        const QString program = QCoreApplication::applicationFilePath();
        const auto output = [](const QString &command, const QStringList &arguments) {
            QProcess process;
            process.start(command, arguments);
            if (!process.waitForFinished(30'000) || process.exitCode() != 0)
                return QString();
            return QString::fromLatin1(process.readAllStandardOutput());
        };
        const QString firstRun = output(program, {QLatin1String(printAddressArgument)}).trimmed();
        QCOMPARE(output(program, {QLatin1String(printAddressArgument)}).trimmed(), firstRun);
        QCOMPARE(firstRun, hex(ApplicationErrorBox::startupAddress()));

        const QRegularExpression symbol(QStringLiteral("^([0-9a-f]+) [tT] ApplicationErrorBox::startupAddress\\(\\)$"),
                                        QRegularExpression::MultilineOption);
        const QRegularExpressionMatch inFile = symbol.match(output(QStringLiteral("nm"), {QStringLiteral("-C"), program}));
        QVERIFY2(inFile.hasMatch(), "nm lists no ApplicationErrorBox::startupAddress()");
        QCOMPARE(firstRun, hex(inFile.captured(1).toULongLong(nullptr, 16)));
        QVERIFY(ApplicationErrorBox::startupAddress() <= 0xffffffffu);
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

    // The program ends with the code the event loop ends with.
    void startGivesTheEventLoopsExitCode()
    {
        TestDatabase db;
        QTimer::singleShot(0, &m_app, [] { QCoreApplication::exit(3); });
        QCOMPARE(m_app.start(), 3);
    }

    // "快速修改数据库" shows the unlock window beside the attendance window, which stays
    // usable; the unlock code unlocks the attendance window, any other entry does not.
    void windowsAreWiredToEachOther_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("unlock code") << "1234" << true;
        QTest::newRow("second code") << "5678" << false;
        QTest::newRow("wrong code") << "1243" << false;
    }
    void windowsAreWiredToEachOther()
    {
        QFETCH(QString, entry);
        QFETCH(bool, unlocked);
        TestDatabase db;
        UnlockSettings settings;
        settings.setValue(UnlockSettings::Key::Code, CodeHash::create(Gbk::encode(QStringLiteral("1234"))));
        settings.setValue(UnlockSettings::Key::SecondCode, CodeHash::create(Gbk::encode(QStringLiteral("5678"))));
        m_app.createWindows();
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QVERIFY(!Form4->isVisible());

        QTest::mouseClick(Form3->Button5, Qt::LeftButton);
        QVERIFY(Form4->isVisible());
        QVERIFY(!Form4->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTest::keyClicks(Form3->Edit1, "Li");
        QCOMPARE(Form3->Edit1->text(), QStringLiteral("Li"));
        Form4->Edit1->setText("12");
        QTest::mouseClick(Form3->Button5, Qt::LeftButton); // shown already: the entry stays
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("12"));

        // Pasted: four keys would each be checked against the hashes of both codes.
        Form4->Edit1->setText(entry);
        QVERIFY(!Form4->isVisible());
        QVERIFY(Form4->Edit1->text().isEmpty());
        QCOMPARE(Form3->DBNavigator1->isVisible(), unlocked);
        QCOMPARE(Form3->DBGrid1->isReadOnly(), !unlocked);
        Form3->close();
    }

    // The layout's bounds include the frame. The offscreen platform draws a frame of two
    // pixels and keeps windows inside the screen, so the attendance window's frame starts
    // at the screen's corner there, not at -4, -4. (Without a window manager, and under a
    // real one, the end-to-end test window_bounds.sh measures them.)
    void boundsIncludeTheFrame()
    {
        TestDatabase db;
        m_app.createWindows();
        Form3->show();
        Form4->showInFront();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        const QMargins frame = Form3->windowHandle()->frameMargins();
        QVERIFY(!frame.isNull());
        QCOMPARE(Form3->frameGeometry().size(), QSize(808, 574));
        QCOMPARE(Form3->size(), QSize(808, 574).shrunkBy(frame));
        QCOMPARE(Form4->frameGeometry(), QRect(238, 222, 330, 108));
        QCOMPARE(Form4->geometry(), QRect(238, 222, 330, 108) - Form4->windowHandle()->frameMargins());
        Form4->close();
        Form3->close();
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
    if (argc == 2 && qstrcmp(argv[1], printAddressArgument) == 0) {
        std::printf("%s\n", qPrintable(hex(ApplicationErrorBox::startupAddress())));
        return 0;
    }
    KaoqinApplication app(argc, argv);
    StartupTest test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
