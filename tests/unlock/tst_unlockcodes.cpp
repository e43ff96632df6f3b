/*
 * Tests the unlock codes from text to file: Gbk turns a typed code into bytes, CodeHash makes and
 * checks the hash string, UnlockCodes matches an entry against up to two such hashes, and
 * UnlockSettings keeps them in an ini file. A setting that is no proper hash must match nothing
 * and be reported as a problem, while one that is not set at all is no problem. The settings file
 * is also checked for its permissions and for keeping unrelated groups.
 */
#include "CodeHash.h"
#include "Gbk.h"
#include "UnlockCodes.h"
#include "UnlockSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

// Makes a genuine libsodium hash string of the other Argon2 variant, to show that the variant
// itself is checked. libsodium ends the string with a NUL, where the conversion to QByteArray
// stops. If hashing fails the result is empty.
QByteArray argon2iHash(const QByteArray &code)
{
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0
        || crypto_pwhash_argon2i_str(hash, code.constData(), quint64(code.size()),
                                     crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return hash;
}

// A failing QVERIFY marks the test as failed but returns only from this helper. Truncating an
// existing file leaves its permissions as they were.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// The unlock codes without the window: their bytes, hash strings and kaoqin.ini.
class UnlockCodesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bytes a code is hashed from: the same whether typed in the window or given to kaoqin-admin.
    void codeBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("ASCII") << "aB3x" << QByteArray("aB3x");
        // Each Chinese character takes two bytes, so these two make a code of four bytes, as long
        // as "1234".
        QTest::newRow("two Chinese characters") << "口令" << QByteArray::fromHex("bfdac1ee");
        QTest::newRow("Chinese and ASCII") << "口1" << QByteArray::fromHex("bfda31");
        QTest::newRow("outside GBK") << "😀" << QByteArray::fromHex("9439fc36");
        // If the lone surrogate became '?', this text would give the same bytes as a typed "?abc"
        // and the two codes would be interchangeable.
        QTest::newRow("unpaired surrogate, not '?'") << QString(QChar(0xd800)) + "abc"
                                                      << QByteArray::fromHex("8431a437616263");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void codeBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Gbk::encode(text), bytes);
    }

    // A setting that is not an Argon2id hash string matches nothing, not even its own text,
    // and is reported without its value.
    void malformedSettings_data()
    {
        QTest::addColumn<QByteArray>("setting");

        const QByteArray valid = CodeHash::create("1234");
        QTest::newRow("the code in clear") << QByteArray("1234");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("cut short") << valid.left(valid.size() - 10);
        QTest::newRow("Argon2i") << argon2iHash("1234");
        QTest::newRow("prefix only") << QByteArray("$argon2id$v=19$m=65536,t=2,p=1$");
        // The length is given because the literal contains a NUL. Code that treats the setting as
        // a C string would stop there and see a valid hash, so the whole length has to be checked.
        QTest::newRow("trailing text after a NUL") << valid + QByteArray("\0x", 2);
    }
    // Each setting is tried first as the code and then as the second code, and the report has to
    // name the key it was found under.
    void malformedSettings()
    {
        QFETCH(QByteArray, setting);
        QVERIFY(!CodeHash::isWellFormed(setting));
        const UnlockCodes codes(setting, std::nullopt, QStringLiteral("/cfg/kaoqin.ini"));
        QCOMPARE(codes.match(u"1234"), UnlockCodes::Match::None);
        const QStringList problems = codes.problems();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().startsWith(QStringLiteral("/cfg/kaoqin.ini: [unlock] code is not an Argon2id")),
                 qPrintable(problems.first()));
        // An empty setting is left out because every text contains the empty one.
        QVERIFY(setting.isEmpty() || !problems.first().contains(QString::fromLatin1(setting)));

        const UnlockCodes asSecond(std::nullopt, setting);
        QCOMPARE(asSecond.match(u"1234"), UnlockCodes::Match::None);
        // value(0) gives empty text when the list is empty, so a missing report fails the check
        // and does not run past the end of the list.
        QVERIFY(asSecond.problems().value(0).contains(QStringLiteral("[unlock] second-code")));
    }

    void wellFormedSettingsAreNotProblems()
    {
        const UnlockCodes codes(CodeHash::create("1234"), CodeHash::create("5678"));
        QCOMPARE(codes.problems(), QStringList());
        QCOMPARE(UnlockCodes().problems(), QStringList());
        QCOMPARE(codes.match(u"5678"), UnlockCodes::Match::SecondCode);
        QCOMPARE(codes.match(u"1234"), UnlockCodes::Match::Code);
        QCOMPARE(codes.match(u"12345"), UnlockCodes::Match::None);
        QCOMPARE(codes.match(u"\uE81E"), UnlockCodes::Match::None); // four bytes by size, none to encode
    }

    // The steps build on each other in one file: create it, remove a key, rewrite it by hand with
    // wider permissions, then write through the settings again.
    void settingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kaoqin/kaoqin.ini"));
        UnlockSettings settings(path);
        using Key = UnlockSettings::Key;
        // Neither the file nor its folder exists yet; reading gives nullopt, and the first
        // setValue() creates both.
        QCOMPARE(settings.value(Key::Code), std::nullopt);

        const QByteArray hash = CodeHash::create("1234");
        settings.setValue(Key::Code, hash);
        settings.setValue(Key::SecondCode, "x");
        // The mask leaves out Qt's "user" bits, which describe whoever runs the test, and keeps
        // owner, group and other. Only reading and writing by the owner may remain.
        QCOMPARE(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(settings.value(Key::Code), hash);
        settings.remove(Key::SecondCode);
        QCOMPARE(settings.value(Key::SecondCode), std::nullopt);
        QCOMPARE(settings.value(Key::Code), hash);

        // Written by hand, unquoted: QSettings splits the value at its commas.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // The parameters in a hash, "m=65536,t=2,p=1", contain the commas at which QSettings
        // splits, so value() has to join the pieces again. Rewriting the file keeps the wider
        // permissions set just above, which the later write must then narrow.
        writeFile(path, "[other]\nkey=1\n[unlock]\ncode=" + hash + "\n");
        QCOMPARE(UnlockSettings(path).value(Key::Code), hash);
        QCOMPARE(UnlockCodes::load(UnlockSettings(path)).match(u"1234"), UnlockCodes::Match::Code);

        // Writing tightens a file that others could read, and keeps other groups.
        settings.setValue(Key::SecondCode, hash);
        QCOMPARE(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("[other]"));
    }
};

QTEST_GUILESS_MAIN(UnlockCodesTest)
#include "tst_unlockcodes.moc"
