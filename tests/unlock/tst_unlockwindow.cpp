/*
 * Drives the unlock window with key events and compares what it announces, what is left in the
 * entry and whether it is still shown. The window acts when the entry is exactly four bytes long
 * in GBK: it emits a signal if a code matches, and with or without a match it then clears the
 * entry and hides. Most cases hand the codes to the form directly; the last two tests let it load
 * them from a configuration folder, written by kaoqin-admin or damaged by hand.
 */
#include "CodeHash.h"
#include "Gbk.h"
#include "TestDatabase.h"
#include "Unit4.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// A code's hash setting: "" for none, "clear:<text>" for a code stored in the clear.
std::optional<QByteArray> setting(const QString &code)
{
    // Argon2 hashing is slow by design, so each code is hashed once and the result is shared by
    // all the data rows.
    static QHash<QString, QByteArray> hashes;
    if (code.isEmpty())
        return std::nullopt;
    if (code.startsWith(u"clear:"))
        return code.mid(6).toUtf8();
    // Codes are hashed from their GBK bytes, the form in which the window counts and compares an
    // entry.
    if (!hashes.contains(code))
        hashes.insert(code, CodeHash::create(Gbk::encode(code)));
    return hashes.value(code);
}

// "type <text>" types each character, "paste <text>" pastes it with Ctrl+V,
// "backspace" deletes the character before the cursor.
void perform(QLineEdit *edit, const QString &step)
{
    // Everything after the first space, so "type 1234" gives "1234" and "backspace" gives empty
    // text.
    const QString argument = step.section(u' ', 1);
    if (step.startsWith(u"type ")) {
        // Each character is an event of its own, so the window sees the entry grow one by one and
        // can act in the middle of a step. The key is unknown because Chinese characters have
        // none; the text of the event carries them.
        for (const QChar ch : argument)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    } else if (step.startsWith(u"paste ")) {
        // Pasting changes the entry in one go, so five characters can pass the length of four
        // without stopping at it.
        QGuiApplication::clipboard()->setText(argument);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (step == u"backspace") {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// What the window announced, with the entry and visibility it had at that moment.
struct Announcements
{
    explicit Announcements(TForm4 &form)
    {
        // The slot runs inside the emit, as both sides live in one thread, so it records the entry
        // and the visibility before the window goes on to clear and hide itself.
        QObject::connect(&form, &TForm4::unlocked, &form, [this, &form] {
            seen << QStringLiteral("unlocked with \"%1\" %2").arg(form.Edit1->text(), shownOrHidden(form));
        });
        QObject::connect(&form, &TForm4::secondCodeEntered, &form, [this, &form] {
            seen << QStringLiteral("second code \"%1\" %2").arg(form.Edit1->text(), shownOrHidden(form));
        });
    }
    static QString shownOrHidden(const TForm4 &form) { return form.isVisible() ? "shown" : "hidden"; }

    QStringList seen;
};

} // namespace

// The unlock window over the unlock codes of a real configuration folder.
class UnlockWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so each starts with a configuration of its own,
    // and cleanup() removes it again.
    void init() { m_db = std::make_unique<TestDatabase>(TestDatabase::Create::NothingButConfig); }
    void cleanup() { m_db.reset(); }

    void window()
    {
        TForm4 form(UnlockCodes{});
        QCOMPARE(form.windowTitle(), QStringLiteral("输入四位数口令"));
        QVERIFY(!form.isVisible());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        // The title bar has neither a menu nor buttons.
        QVERIFY(!(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        // families() returns what was asked for, so this holds even where the font is not
        // installed.
        QCOMPARE(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.Edit1->echoMode(), QLineEdit::Password);
        QVERIFY(form.Edit1->text().isEmpty());

        // Hiding it never ends the program.
        form.show();
        QVERIFY(form.close());
        // Without this attribute, closing the last visible window does not make the application
        // quit.
        QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    }

    // Shown again while shown, it only comes to the front: the entry keeps its text.
    void showInFront()
    {
        TForm4 form(UnlockCodes{});
        form.showInFront();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // Two characters are short of four bytes, so setting them does not start a comparison and
        // they stay in the entry.
        form.Edit1->setText("12");
        form.showInFront();
        QCOMPARE(form.Edit1->text(), QStringLiteral("12"));
        QVERIFY(form.isVisible());
    }

    // An empty textAfter means the entry reached four bytes and was compared, with or without
    // success. Text that remains means it was never compared.
    void entry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("secondCode");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QStringList>("announced");

        const QStringList right{"type 1234"};
        const QStringList none;
        const QStringList unlocked{"unlocked with \"1234\" shown"};
        QTest::newRow("three characters") << "1234" << "" << QStringList{"type 123"} << "123" << none;
        QTest::newRow("wrong code") << "1234" << "" << QStringList{"type 1243"} << "" << none;
        QTest::newRow("right code") << "1234" << "" << right << "" << unlocked;
        // The window hides after the first match, and the second step shows it again and must
        // unlock once more.
        QTest::newRow("right code twice") << "1234" << "" << QStringList{"type 1234", "type 1234"} << ""
                                          << unlocked + unlocked;
        QTest::newRow("five pasted") << "1234" << "" << QStringList{"paste 12345"} << "12345" << none;
        // Deleting the fifth character brings the entry down to "1234", so four bytes count
        // however they are reached.
        QTest::newRow("five pasted, one deleted") << "1234" << "" << QStringList{"paste 12345", "backspace"} << ""
                                                  << unlocked;
        QTest::newRow("letter case differs") << "abCD" << "" << QStringList{"type abcd"} << "" << none;
        QTest::newRow("letters, right case") << "abCD" << "" << QStringList{"type abCD"} << ""
                                             << QStringList{"unlocked with \"abCD\" shown"};
        QTest::newRow("two Chinese characters") << "口令" << "" << QStringList{"type 口令"} << ""
                                                << QStringList{"unlocked with \"口令\" shown"};
        // 口 takes two bytes and 1 takes one, so nothing is compared at three bytes although two
        // characters are typed, as many as in the code.
        QTest::newRow("one Chinese character, three bytes") << "口令" << "" << QStringList{"type 口1"} << "口1" << none;
        QTest::newRow("second code") << "1234" << "5678" << QStringList{"type 5678"} << ""
                                     << QStringList{"second code \"5678\" shown"};
        QTest::newRow("code beside a second code") << "1234" << "5678" << right << "" << unlocked;
        // When both codes are the same, the second code wins and unlocked is not emitted.
        QTest::newRow("second code equal to the code") << "1234" << "1234" << right << ""
                                                       << QStringList{"second code \"1234\" shown"};
        // With no code set, four bytes still clear the entry and hide the window, just as a wrong
        // code does.
        QTest::newRow("no code configured") << "" << "" << right << "" << none;
        QTest::newRow("code stored in the clear") << "clear:1234" << "" << right << "" << none;
    }
    // A match is announced while the entry still holds the code and the window is shown;
    // then the entry is cleared and the window hidden.
    void entry()
    {
        QFETCH(QString, code);
        QFETCH(QString, secondCode);
        QFETCH(QStringList, steps);
        QFETCH(QString, textAfter);
        QFETCH(QStringList, announced);

        TForm4 form(UnlockCodes(setting(code), setting(secondCode)));
        Announcements announcements(form);
        for (const QString &step : steps) {
            // An earlier step may have hidden the window, so it is shown again before each one.
            form.show();
            perform(form.Edit1, step);
        }

        QCOMPARE(announcements.seen, announced);
        QCOMPARE(form.Edit1->text(), textAfter);
        // A four-byte entry always ends with the window hidden; anything else leaves it open.
        QCOMPARE(form.isVisible(), !textAfter.isEmpty());
        // The echo mode must mask whatever stays in the entry.
        if (!textAfter.isEmpty())
            QVERIFY(form.Edit1->displayText() != textAfter);
    }

    // A code set with the real kaoqin-admin is the one the window accepts.
    void codeSetByTheAdminTool()
    {
        QProcess admin;
        admin.start(QStringLiteral(KAOQIN_ADMIN), {QStringLiteral("set-code")});
        QVERIFY(admin.waitForStarted());
        // The code goes in as a line on standard input, and closing the channel tells the tool
        // that no more will follow.
        admin.write("口令\n");
        admin.closeWriteChannel();
        QVERIFY(admin.waitForFinished(60'000));
        QCOMPARE(admin.exitCode(), 0);

        // Built after the tool has finished, because a form made without codes takes them from the
        // configuration that the tool has just written.
        TForm4 form;
        QSignalSpy unlocked(&form, &TForm4::unlocked);
        form.show();
        perform(form.Edit1, QStringLiteral("type 口令"));
        QVERIFY(!form.isVisible());
        QCOMPARE(unlocked.count(), 1);
    }

    // A damaged hash in kaoqin.ini matches nothing, not even the code it was made from,
    // and reading it leaves the file as it was.
    void damagedHashInTheSettingsFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("parameters garbled") << "parameters";
        QTest::newRow("bytes that are not text") << "bytes";
    }
    void damagedHashInTheSettingsFile()
    {
        QFETCH(QString, damage);
        // setting() returns nullopt only for an empty code, so it can be dereferenced here.
        QByteArray hash = *setting(QStringLiteral("1234"));
        if (damage == u"cut")
            hash.truncate(40);
        else if (damage == u"parameters")
            hash.replace("m=65536", "m=6S536");
        else
            hash = QByteArray("\x8f\xfe\x01\xc3(\xa0\xa1", 7).repeated(8);
        const QString ini = m_db->configFolder() + QStringLiteral("/kaoqin.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The quotes keep QSettings from splitting the value at its commas, so the damage is the
        // only thing wrong with it.
        file.write("[unlock]\ncode=\"" + hash + "\"\n");
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read back before the form exists, to have the exact bytes to compare with at
        // the end.
        const QByteArray before = file.readAll();
        file.close();

        TForm4 form;
        Announcements announcements(form);
        form.show();
        perform(form.Edit1, QStringLiteral("type 1234"));
        // The window hides as after any four bytes, so the empty list of announcements is what
        // shows that nothing matched.
        QVERIFY(!form.isVisible());
        QVERIFY(announcements.seen.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

private:
    // Held by pointer so that init() and cleanup() can make and destroy one for each test.
    std::unique_ptr<TestDatabase> m_db;
};

// Starts a full QApplication, because the tests show widgets and use the clipboard.
QTEST_MAIN(UnlockWindowTest)
#include "tst_unlockwindow.moc"
