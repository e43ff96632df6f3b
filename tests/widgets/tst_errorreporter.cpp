/*
 * Follows an error from the handler that throws it to the box that shows it. HandlerGuard catches
 * what leaves a handler and passes it to ErrorReporter, which queues the message and opens its box
 * only when the event loop runs. In these tests that happens in ModalBox::seen(), which returns
 * the texts shown, joined by blank lines. The reporter's queue is shared by the whole program, so
 * a test has to let its boxes open and close before it ends, or they would turn up in the next
 * one.
 */
#include "ErrorReporter.h"
#include "HandlerGuard.h"
#include "KaoqinError.h"
#include "ModalBox.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// A receiver whose handlers throw what they are told to.
class Thrower : public QObject
{
public:
    void throwDatabaseError() { throw DatabaseError("Table1: Cannot modify a read-only dataset"); }
    void throwConversionError(bool) { throw ConversionError("Invalid variant type conversion"); }
};

} // namespace

// The one place that shows errors, and the guard that brings them there.
class ErrorReporterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("kaoqin")); }

    void periodRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "Invalid variant type conversion" << "Invalid variant type conversion.";
        QTest::newRow("Chinese") << "无法打开姓名" << "无法打开姓名.";
        QTest::newRow("digit") << "Error 42" << "Error 42.";
        // The period is added when the last character sorts after '.' (0x2E). '/' is 0x2F and gets
        // one; '-' is 0x2D and, like the quote, the parenthesis and the blank, does not. Letters,
        // digits and Chinese characters all lie above.
        QTest::newRow("slash, just above '.'") << "a/" << "a/.";
        QTest::newRow("period") << "Done." << "Done.";
        QTest::newRow("quote") << "Invalid value for field '姓名'" << "Invalid value for field '姓名'";
        QTest::newRow("parenthesis") << "Cannot open (read-only)" << "Cannot open (read-only)";
        QTest::newRow("hyphen, just below '.'") << "a -" << "a -";
        QTest::newRow("blank") << "trailing " << "trailing ";
        // With no last character to judge, the text stays empty.
        QTest::newRow("empty") << "" << "";
    }
    void periodRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ErrorReporter::boxText(message), text);
    }

    void guardReportsWhatLeavesAHandler_data()
    {
        QTest::addColumn<int>("handler");
        QTest::addColumn<QString>("shown");
        QTest::newRow("member, signal without arguments")
            << 0 << ModalBox::errorBox("Table1: Cannot modify a read-only dataset.");
        QTest::newRow("member taking the signal's argument")
            << 1 << ModalBox::errorBox("Invalid variant type conversion.");
        QTest::newRow("lambda, other exception")
            << 2 << ModalBox::errorBox("bad allocation.");
        // No box is expected, and seen() then returns an empty string.
        QTest::newRow("nothing thrown") << 3 << QString();
    }
    void guardReportsWhatLeavesAHandler()
    {
        QFETCH(int, handler);
        QFETCH(QString, shown);
        QPushButton button;
        Thrower thrower;
        bool ran = false;
        switch (handler) {
        // clicked carries a bool that this handler does not take, so the guard must accept
        // handlers with fewer parameters than the signal.
        case 0: HandlerGuard::connect(&button, &QPushButton::clicked, &thrower, &Thrower::throwDatabaseError); break;
        case 1: HandlerGuard::connect(&button, &QPushButton::clicked, &thrower, &Thrower::throwConversionError); break;
        case 2:
            // A plain standard exception must be reported by its what() text just as the program's
            // own error types are.
            HandlerGuard::connect(&button, &QPushButton::clicked, &thrower,
                                  [](bool) { throw std::runtime_error("bad allocation"); });
            break;
        default: HandlerGuard::connect(&button, &QPushButton::clicked, &thrower, [&] { ran = true; }); break;
        }

        ModalBox box;
        // The handler runs inside this call. An exception has to be caught before it gets back
        // into Qt's signal code, which does not support exceptions passing through it.
        button.click();
        QCOMPARE(box.seen(), shown);
        // Only the handler that does not throw sets ran, so it must be true exactly when no box is
        // expected.
        QCOMPARE(ran, shown.isEmpty());
    }

    void runTellsWhetherTheHandlerThrew()
    {
        ModalBox box;
        // run() returns false after an exception and true after a normal return, so a caller can
        // stop when its handler failed.
        QVERIFY(!HandlerGuard::run([] { throw InvalidValueError("'25:00' is not a valid time"); }));
        // The box waits for the event loop: none opened inside the handler's frames.
        QVERIFY(ErrorReporter::isBusy());
        QCOMPARE(box.seen(), ModalBox::errorBox("'25:00' is not a valid time."));
        // seen() has let the box open and close, which empties the queue.
        QVERIFY(!ErrorReporter::isBusy());
        QVERIFY(HandlerGuard::run([] {}));
    }

    // Reports made before the event loop runs again, as in a cascade of failures.
    void reportsAreQueuedOncePerMessage_data()
    {
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one") << QStringList{"a"} << QStringList{"a."};
        QTest::newRow("the same three times") << QStringList{"a", "a", "a"} << QStringList{"a."};
        // Repeats are dropped even when they are not adjacent, and the first report of a message
        // sets its place: b, a, b, a gives b, a.
        QTest::newRow("two, in their order") << QStringList{"b", "a", "b", "a"} << QStringList{"b.", "a."};
        // Messages are compared as reported, before the period is added, so "a" and "a." are two
        // entries although both boxes read "a.".
        QTest::newRow("differing only by the period") << QStringList{"a", "a."} << QStringList{"a.", "a."};
    }
    void reportsAreQueuedOncePerMessage()
    {
        QFETCH(QStringList, reported);
        QFETCH(QStringList, shown);
        ModalBox box(QMessageBox::Ok, 5000, 4);
        // Nothing returns to the event loop between these reports, so they are all queued before
        // the first box opens.
        for (const QString &message : reported)
            ErrorReporter::report(message);
        QStringList expected;
        for (const QString &text : shown)
            expected << ModalBox::errorBox(text);
        QCOMPARE(box.seen(), expected.join(QStringLiteral("\n\n")));
    }

    void reportWhileItsBoxIsShown()
    {
        {
            // The inner block destroys this ModalBox before the second one is created.
            ModalBox box(QMessageBox::Ok, 5000, 3);
            ErrorReporter::report(QStringLiteral("lost"));
            // Runs inside the first box's event loop.
            QTimer::singleShot(0, this, [] {
                // A message counts as queued until its box has closed, so this repeat is dropped,
                // while "other" waits for its turn.
                ErrorReporter::report(QStringLiteral("lost"));
                ErrorReporter::report(QStringLiteral("other"));
            });
            QCOMPARE(box.seen(), ModalBox::errorBox("lost.") + "\n\n" + ModalBox::errorBox("other."));
        }

        // Once its box has closed, the message is shown again.
        ModalBox again;
        // Shows that a message is only held back while it is pending, not for the rest of the run.
        ErrorReporter::report(QStringLiteral("lost"));
        QCOMPARE(again.seen(), ModalBox::errorBox("lost."));
    }
};

QTEST_MAIN(ErrorReporterTest)
#include "tst_errorreporter.moc"
