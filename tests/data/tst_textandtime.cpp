/*
 * Pins down, with fixed inputs and exact results, how text is measured and cut in GBK bytes and
 * how times and dates turn into text and back. Slots whose name ends in _data fill a table, and Qt
 * Test runs the slot of the same name once per row, where QFETCH reads the columns by name. Typed
 * text follows a locale and is read leniently, while stored text has one strict form, so the same
 * input can pass one reader and fail the other. Readers answer with an empty optional for bad
 * text; encoding and reading a QVariant throw instead. The slots share no state.
 */
#include "Gbk.h"
#include "KaoqinError.h"
#include "TimeOfDay.h"

#include <QTest>

#include <limits>

// GBK sizes and cuts, and times of day as typed, shown and stored.
class TextAndTimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The length column is the size of the whole text, before any cut; maxBytes limits the cut
    // alone.
    void gbkCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("cut");

        QTest::newRow("ascii fits") << "Li Lei" << 8 << 6 << "Li Lei";
        QTest::newRow("ascii cut") << "abcdefghij" << 8 << 10 << "abcdefgh";
        QTest::newRow("five chinese to four") << "欧阳建国家" << 8 << 10 << "欧阳建国";
        // Two letters and four characters make 2 + 4 × 2 = 10 bytes; the limit of 8 leaves room
        // for the letters and three characters, 2 + 3 × 2.
        QTest::newRow("no half character") << "ab欧阳建国" << 8 << 10 << "ab欧阳建";
        QTest::newRow("major of five fits ten") << "计算机应用" << 10 << 10 << "计算机应用";
        QTest::newRow("mixed parentheses") << "外语(英语)" << 10 << 10 << "外语(英语)";
        // The emoji is two QChars in the string but four bytes here, so 1 + 4 fills the limit of
        // 5. A cut must keep or drop both QChars together.
        QTest::newRow("outside gbk counts four") << "a😀b" << 5 << 6 << "a😀";
        QTest::newRow("empty") << "" << 8 << 0 << "";
    }
    void gbkCut()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(int, length);
        QFETCH(QString, cut);
        QCOMPARE(Gbk::byteLength(text), length);
        // The counted size and the bytes really produced must agree, or text cut to fit a limit
        // could still exceed it once encoded.
        QCOMPARE(Gbk::encode(text).size(), length);
        QCOMPARE(Gbk::cut(text, maxBytes), cut);
    }

    // A few private-use characters have no GB18030 bytes in the system's converter: they
    // count four bytes, and encoding them is an error that names them, not an empty result.
    void characterWithoutBytes()
    {
        const QString text = QStringLiteral("ab\uE81E");
        QCOMPARE(Gbk::byteLength(text), 6);
        // Two letters plus the four counted bytes need 6, so a limit of 5 drops the whole
        // character.
        QCOMPARE(Gbk::cut(text, 5), QStringLiteral("ab"));
        try {
            // Reaching the line after this call means nothing was thrown, and QFAIL ends the test
            // there.
            Gbk::encode(text);
            QFAIL("a character without bytes was encoded");
        } catch (const InvalidValueError &error) {
            QCOMPARE(error.message(), QStringLiteral("The text holds a character that has no GB18030 bytes (U+E81E)"));
        }
    }

    void timeOfDayOfMilliseconds_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QTime>("time");
        QTest::newRow("plain") << qint64(5'400'000) << QTime(1, 30);
        QTest::newRow("whole days dropped") << qint64(TimeOfDay::msPerDay + 3'600'000) << QTime(1, 0);
        QTest::newRow("negative by magnitude") << qint64(-5'400'000) << QTime(1, 30);
        QTest::newRow("millisecond kept") << qint64(1) << QTime(0, 0, 0, 1);
        // The magnitude of this value is one more than qint64 can hold, so negating it before
        // taking the remainder would overflow. It is 106,751,991,167 whole days and 25,975,808 ms,
        // which is 07:12:55.808.
        QTest::newRow("smallest count") << std::numeric_limits<qint64>::min() << QTime(7, 12, 55, 808);
    }
    void timeOfDayOfMilliseconds()
    {
        QFETCH(qint64, ms);
        QFETCH(QTime, time);
        QCOMPARE(TimeOfDay::fromMilliseconds(ms), time);
    }

    // A missing value has to stay distinct from midnight, which is a real time with the count 0;
    // the first throws, the second converts.
    void emptyValueIsNoTime()
    {
        try {
            TimeOfDay::millisecondsOf(QVariant());
            QFAIL("an empty value was read as a time");
        } catch (const ConversionError &error) {
            QCOMPARE(error.message(), QStringLiteral("Invalid variant type conversion"));
        }
        QCOMPARE(TimeOfDay::millisecondsOf(QTime(0, 0)), 0);
    }

    void longTimeFormat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // The 700 ms do not appear in the long format, which ends at the seconds.
        QTest::newRow("chinese 24h") << "zh_CN" << QTime(8, 5, 9, 700) << "08:05:09";
        QTest::newRow("german 24h") << "de_DE" << QTime(17, 0, 1) << "17:00:01";
        QTest::newRow("us 12h after") << "en_US" << QTime(17, 0, 1) << "5:00:01 PM";
        QTest::newRow("us morning") << "en_US" << QTime(8, 30, 0) << "8:30:00 AM";
    }
    void longTimeFormat()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        const QLocale loc(locale);
        QCOMPARE(TimeOfDay::formatLong(time, loc), text);
        // The expected time is rebuilt without milliseconds because the text lost them:
        // 08:05:09.700 comes back as 08:05:09.
        QCOMPARE(TimeOfDay::parse(text, loc), std::optional<QTime>(QTime(time.hour(), time.minute(), time.second())));
    }

    void typedTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time"); // invalid: not a time
        QTest::newRow("hh:mm") << "9:30" << QTime(9, 30);
        QTest::newRow("milliseconds") << "09:30:00.250" << QTime(9, 30, 0, 250);
        QTest::newRow("hour 25") << "25:00" << QTime();
        QTest::newRow("words") << "noon" << QTime();
        QTest::newRow("empty") << "" << QTime();
    }
    void typedTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const auto parsed = TimeOfDay::parse(text, QLocale(QLocale::Chinese, QLocale::China));
        // An invalid QTime in the row stands for text that must be refused, so having a value and
        // being valid must match before the value itself is compared.
        QCOMPARE(parsed.has_value(), time.isValid());
        if (parsed)
            QCOMPARE(*parsed, time);
    }

    // The hour needs two digits, seconds may be absent, and a dot must be followed by one to three
    // digits.
    void storedTimes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QTime>("time");
        QTest::newRow("full") << "08:00:00.125" << QTime(8, 0, 0, 125);
        QTest::newRow("seconds") << "23:59:59" << QTime(23, 59, 59);
        QTest::newRow("minutes") << "07:05" << QTime(7, 5);
        QTest::newRow("out of range") << "24:00:00" << QTime();
        QTest::newRow("one digit hour") << "7:05" << QTime();
        QTest::newRow("number") << "0.5" << QTime();
        // Fraction digits count by their place: .5 is 500 ms and .12 is 120 ms, not 5 and 12.
        QTest::newRow("tenths") << "08:00:00.5" << QTime(8, 0, 0, 500);
        QTest::newRow("hundredths") << "08:00:00.12" << QTime(8, 0, 0, 120);
        // A fourth digit is finer than a millisecond; the text is refused rather than rounded.
        QTest::newRow("four digits of fraction") << "08:00:00.1234" << QTime();
        QTest::newRow("dot without fraction") << "08:00:00." << QTime();
        QTest::newRow("letters") << "08:0a" << QTime();
        QTest::newRow("empty") << "" << QTime();
        // A regular expression ending in $ would also match before a final newline, so this row
        // guards the end of the check.
        QTest::newRow("trailing newline") << "07:05:00.1\n" << QTime();
    }
    void storedTimes()
    {
        QFETCH(QString, stored);
        QFETCH(QTime, time);
        const auto read = TimeOfDay::fromStorage(stored);
        QCOMPARE(read.has_value(), time.isValid());
        if (read) {
            QCOMPARE(*read, time);
            // Compared as times, not as text, since a short form such as 07:05 need not be written
            // back the way it was read.
            QCOMPARE(TimeOfDay::fromStorage(TimeOfDay::toStorage(*read)), read);
        }
    }

    // Dates shown in the grid read back as the same date; two-digit years typed in a
    // locale's short format fall within fifty years of today.
    void localDates_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");

        // Years are counted from today so that the two-digit rows stay true whenever the test
        // runs. In 2026 the row ahead types 66 for 2066, and the row behind types 76 for 1976.
        const int year = QDate::currentDate().year();
        const auto twoDigits = [](int y) { return QString::number(y % 100).rightJustified(2, u'0'); };
        QTest::newRow("chinese") << "zh_CN" << "2026/12/15" << QDate(2026, 12, 15) << "2026/12/15";
        QTest::newRow("us four digits") << "en_US" << "12/15/2026" << QDate(2026, 12, 15) << "12/15/2026";
        // The ISO order is accepted in a locale that writes the month first, and is shown in that
        // locale's own order.
        QTest::newRow("us far year") << "en_US" << "4052-12-15" << QDate(4052, 12, 15) << "12/15/4052";
        QTest::newRow("us two digits ahead") << "en_US" << "1/2/" + twoDigits(year + 40) << QDate(year + 40, 1, 2)
                                             << "1/2/" + QString::number(year + 40);
        // Exactly fifty years back is the edge: the same two digits also fit the year fifty ahead,
        // and the past one must win.
        QTest::newRow("german two digits behind") << "de_DE" << "02.01." + twoDigits(year - 50) << QDate(year - 50, 1, 2)
                                                  << "02.01." + QString::number(year - 50);
        // The year is typed with two digits but shown with four, so the shown text does not depend
        // on today's date when read back.
        QTest::newRow("korean") << "ko_KR" << "26. 12. 15." << QDate(2026, 12, 15) << "2026. 12. 15.";
    }
    void localDates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        const QLocale loc(locale);
        QCOMPARE(CalendarDate::parse(typed, loc), std::optional<QDate>(date));
        QCOMPARE(CalendarDate::formatShort(date, loc), shown);
        QCOMPARE(CalendarDate::parse(shown, loc), std::optional<QDate>(date));
    }

    // A year before 1 has no stored form: typed, it is not a date.
    void yearBeforeOne()
    {
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        QCOMPARE(CalendarDate::parse(QStringLiteral("-2026/1/1"), chinese), std::nullopt);
        // Four typed digits are taken literally, so 0001 is the year 1 and is not moved into the
        // present century.
        QCOMPARE(CalendarDate::parse(QStringLiteral("0001/1/1"), chinese), std::optional<QDate>(QDate(1, 1, 1)));
        QCOMPARE(CalendarDate::toStorage(QDate(1, 1, 1)), QStringLiteral("0001-01-01"));
    }

    void storedDates()
    {
        QCOMPARE(CalendarDate::fromStorage("2026-12-15"), std::optional<QDate>(QDate(2026, 12, 15)));
        QCOMPARE(CalendarDate::toStorage(QDate(2026, 1, 2)), QStringLiteral("2026-01-02"));
        QCOMPARE(CalendarDate::toStorage(QDate(999, 1, 2)), QStringLiteral("0999-01-02"));
        // Milliseconds are padded to three digits; written as .7, these 7 ms would read back as
        // 700.
        QCOMPARE(TimeOfDay::toStorage(QTime(8, 5, 9, 7)), QStringLiteral("08:05:09.007"));
        // The shape is right but the day does not exist, so matching digits is not enough. The
        // lines below have a wrong order, a one-digit month, a time after the date and a final
        // newline.
        QVERIFY(!CalendarDate::fromStorage("2026-02-30"));
        QVERIFY(!CalendarDate::fromStorage("15.12.2026"));
        QVERIFY(!CalendarDate::fromStorage("2026-1-15"));
        QVERIFY(!CalendarDate::fromStorage("2026-01-15 08:00"));
        QVERIFY(!CalendarDate::fromStorage("2026-12-15\n"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below belongs
// here because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TextAndTimeTest)
#include "tst_textandtime.moc"
