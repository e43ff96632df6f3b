#include "CodeHash.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "Gbk.h"
#include "TestDatabase.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// A code's hash setting: "" for none, "clear:<text>" for a code stored in the clear.
std::optional<QByteArray> setting(const QString &code)
{
    static QHash<QString, QByteArray> hashes;
    if (code.isEmpty())
        return std::nullopt;
    if (code.startsWith(u"clear:"))
        return code.mid(6).toUtf8();
    if (!hashes.contains(code))
        hashes.insert(code, CodeHash::create(Gbk::encode(code)));
    return hashes.value(code);
}

// "type <text>" types each character, "paste <text>" pastes it with Ctrl+V,
// "backspace" deletes the character before the cursor.
void perform(QLineEdit *edit, const QString &step)
{
    const QString argument = step.section(u' ', 1);
    if (step.startsWith(u"type ")) {
        for (const QChar ch : argument)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    } else if (step.startsWith(u"paste ")) {
        QGuiApplication::clipboard()->setText(argument);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (step == u"backspace") {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

bool isUnlocked(const TForm3 &form)
{
    return form.DBNavigator1->isVisible() && !form.DBGrid1->isReadOnly();
}

} // namespace

// The unlock window over a real attendance window and database.
class UnlockWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_form3 = std::make_unique<TForm3>();
        Form3 = m_form3.get();
        m_form3->show();
    }
    void cleanup()
    {
        Form3 = nullptr;
        m_form3.reset();
        m_db.reset();
    }

    void window()
    {
        TForm4 form(UnlockCodes{});
        QCOMPARE(form.windowTitle(), QStringLiteral("输入四位数口令"));
        QVERIFY(!form.isVisible());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(!(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QCOMPARE(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.Edit1->echoMode(), QLineEdit::Password);
        QVERIFY(form.Edit1->text().isEmpty());

        // Hiding it never ends the program.
        form.show();
        QVERIFY(form.close());
        QVERIFY(!form.testAttribute(Qt::WA_QuitOnClose));
    }

    void quickModifyShowsTheWindowBesideTheMainWindow()
    {
        TForm4 form(UnlockCodes{});
        Form4 = &form;
        m_form3->Button5->click();
        QVERIFY(form.isVisible());
        QVERIFY(!form.isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTest::keyClicks(m_form3->Edit1, "Li");
        QCOMPARE(m_form3->Edit1->text(), QStringLiteral("Li")); // the main window stays usable
        m_form3->Button5->click(); // shown again: only raised, the entry kept
        form.Edit1->setText("12");
        m_form3->Button5->click();
        QCOMPARE(form.Edit1->text(), QStringLiteral("12"));
        QVERIFY(form.isVisible());
        Form4 = nullptr;
    }

    void entry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("secondCode");
        QTest::addColumn<bool>("unlockedBefore");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<bool>("unlockedAfter");

        const QStringList right{"type 1234"};
        QTest::newRow("three characters") << "1234" << "" << false << QStringList{"type 123"} << "123" << false;
        QTest::newRow("wrong code") << "1234" << "" << false << QStringList{"type 1243"} << "" << false;
        QTest::newRow("right code") << "1234" << "" << false << right << "" << true;
        QTest::newRow("five pasted") << "1234" << "" << false << QStringList{"paste 12345"} << "12345" << false;
        QTest::newRow("five pasted, one deleted")
            << "1234" << "" << false << QStringList{"paste 12345", "backspace"} << "" << true;
        QTest::newRow("letter case differs") << "abCD" << "" << false << QStringList{"type abcd"} << "" << false;
        QTest::newRow("letters, right case") << "abCD" << "" << false << QStringList{"type abCD"} << "" << true;
        QTest::newRow("right code when unlocked") << "1234" << "" << true << right << "" << true;
        QTest::newRow("two Chinese characters") << "口令" << "" << false << QStringList{"type 口令"} << "" << true;
        QTest::newRow("one Chinese character, three bytes") << "口令" << "" << false << QStringList{"type 口1"} << "口1" << false;
        QTest::newRow("second code") << "1234" << "5678" << false << QStringList{"type 5678"} << "" << false;
        QTest::newRow("code beside a second code") << "1234" << "5678" << false << right << "" << true;
        QTest::newRow("second code equal to the code") << "1234" << "1234" << false << right << "" << false;
        QTest::newRow("no code configured") << "" << "" << false << right << "" << false;
        QTest::newRow("code stored in the clear") << "clear:1234" << "" << false << right << "" << false;
    }
    void entry()
    {
        QFETCH(QString, code);
        QFETCH(QString, secondCode);
        QFETCH(bool, unlockedBefore);
        QFETCH(QStringList, steps);
        QFETCH(QString, textAfter);
        QFETCH(bool, unlockedAfter);

        if (unlockedBefore)
            m_form3->unlock();
        TForm4 form(UnlockCodes(setting(code), setting(secondCode)));
        form.show();
        for (const QString &step : steps)
            perform(form.Edit1, step);

        QCOMPARE(form.Edit1->text(), textAfter);
        // A four-byte entry always ends with the window hidden; anything else leaves it open.
        QCOMPARE(form.isVisible(), !textAfter.isEmpty());
        if (!textAfter.isEmpty())
            QVERIFY(form.Edit1->displayText() != textAfter);
        QCOMPARE(isUnlocked(*m_form3), unlockedAfter);
    }

    // A code set with the real kaoqin-admin is the one the window accepts.
    void codeSetByTheAdminTool()
    {
        QProcess admin;
        admin.start(QStringLiteral(KAOQIN_ADMIN), {QStringLiteral("set-code")});
        QVERIFY(admin.waitForStarted());
        admin.write("口令\n");
        admin.closeWriteChannel();
        QVERIFY(admin.waitForFinished(60'000));
        QCOMPARE(admin.exitCode(), 0);

        TForm4 form;
        form.show();
        perform(form.Edit1, QStringLiteral("type 口令"));
        QVERIFY(!form.isVisible());
        QVERIFY(isUnlocked(*m_form3));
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
        file.write("[unlock]\ncode=\"" + hash + "\"\n");
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        TForm4 form;
        form.show();
        perform(form.Edit1, QStringLiteral("type 1234"));
        QVERIFY(!form.isVisible());
        QVERIFY(!isUnlocked(*m_form3));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TForm3> m_form3;
};

QTEST_MAIN(UnlockWindowTest)
#include "tst_unlockwindow.moc"
