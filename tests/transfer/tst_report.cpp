/*
 * Fills a test database with a handful of class rows, has ReportQuery group and sum them, and
 * compares the report after linesOf() has flattened it into one string per line. The SQL
 * expression that turns a stored class length into milliseconds is also tested by itself, because
 * the sums depend on it. The remaining tests need no database: they build Report values by hand
 * and check how hours, column widths, empty labels and the complete text table come out.
 */
#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "DisplayWidth.h"
#include "ReportQuery.h"
#include "ReportTable.h"
#include "ReportText.h"
#include "Engine.h"
#include "TestDatabase.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// name, major, teacher, date, class length; "" is an empty field.
const QList<QStringList> attendance{
    {"张三", "会计", "王老师", "2024-03-04", "23:00:00.000"},
    {"张三", "会计", "王老师", "2024-03-05", "02:30:00.000"},
    {"张三", "会计", "王老师", "2024-03-06", ""},
    {"张三", "计算机", "陈老师", "2024-03-07", "00:00:00.500"},
    {"李四", "会计", "陈老师", "2024-04-01", "01:00:00.250"},
    {"李四", "会计", "陈老师", "", "01:00:00.000"},
    {"", "", "", "", ""},
};

// Empty text leaves that end of the range open. Other text is parsed as an ISO date, and text that
// does not parse gives an invalid QDate, not nullopt.
std::optional<QDate> dateOrNone(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return QDate::fromString(text, Qt::ISODate);
}

// A line as "labels|classes|milliseconds|first|last", "no date: " before an undated one.
QStringList linesOf(const Report &report)
{
    // An invalid QDate prints as empty text, so an undated line ends in two bare bars, as in "no
    // date: 李四/会计|1|3600000||".
    QStringList lines;
    for (const Report::Line &line : report.lines)
        lines << QStringLiteral("%1%2|%3|%4|%5|%6")
                     .arg(line.noDate ? QStringLiteral("no date: ") : QString(), line.labels.join(u'/'))
                     .arg(line.classes)
                     .arg(line.milliseconds)
                     .arg(line.first.toString(Qt::ISODate), line.last.toString(Qt::ISODate));
    return lines;
}

} // namespace

// Class hours summed in the database (SQLite, or PostgreSQL under
// KAOQIN_TEST_DRIVER=postgresql), and the report's text form.
class ReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected sums follow from the rows above. A row without a class length adds nothing to
    // classes or milliseconds, but its date still widens the line's first and last day. The wholly
    // empty row therefore gives an undated line with empty labels and two zeros.
    void lines_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("lines");

        const int student = int(Report::Grouping::Student);
        // 张三/会计 adds 23:00 and 02:30, that is 82,800,000 + 9,000,000 = 91,800,000 ms or 25.5
        // hours. It has three rows but two classes, and the row without a length moves its last
        // day to 2024-03-06. Undated lines come after all the dated ones.
        QTest::newRow("by student in the order of readings, no wrap at 24 hours")
            << student << "" << ""
            << QStringList{"李四/会计|1|3600250|2024-04-01|2024-04-01", "张三/会计|2|91800000|2024-03-04|2024-03-06",
                           "张三/计算机|1|500|2024-03-07|2024-03-07", "no date: /|0|0||",
                           "no date: 李四/会计|1|3600000||"};
        // 会计 joins two students: 82,800,000 + 9,000,000 + 3,600,250 = 95,400,250 ms in three
        // classes.
        QTest::newRow("by major") << int(Report::Grouping::Major) << "" << ""
                                  << QStringList{"会计|3|95400250|2024-03-04|2024-04-01",
                                                 "计算机|1|500|2024-03-07|2024-03-07", "no date: |0|0||",
                                                 "no date: 会计|1|3600000||"};
        // 陈老师 has 500 + 3,600,250 = 3,600,750 ms from two different students.
        QTest::newRow("by teacher") << int(Report::Grouping::Teacher) << "" << ""
                                    << QStringList{"陈老师|2|3600750|2024-03-07|2024-04-01",
                                                   "王老师|2|91800000|2024-03-04|2024-03-06", "no date: |0|0||",
                                                   "no date: 陈老师|1|3600000||"};
        // Only the 02:30 class is left for 张三/会计, 9,000,000 ms, while the row without a length
        // still sets the last day.
        QTest::newRow("a range leaves out the rows without a date")
            << student << "2024-03-05" << "2024-03-31"
            << QStringList{"张三/会计|1|9000000|2024-03-05|2024-03-06", "张三/计算机|1|500|2024-03-07|2024-03-07"};
        // One bound is enough to drop the undated rows, and the class held on the bound itself is
        // kept: 23 hours are 82,800,000 ms.
        QTest::newRow("the last day counts") << student << "" << "2024-03-04"
                                             << QStringList{"张三/会计|1|82800000|2024-03-04|2024-03-04"};
        // No matching row means no lines at all, not a line of zeros.
        QTest::newRow("nothing in range") << student << "2030-01-01" << "" << QStringList{};
    }
    // Each data row gets a fresh database. It is declared before the store, so it is destroyed
    // after it.
    void lines()
    {
        QFETCH(int, grouping);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, lines);
        TestDatabase db;
        db.insertClasses(attendance);

        AttendanceStore store;
        const Report report = ReportQuery::run(store, Report::Grouping(grouping), dateOrNone(from), dateOrNone(to));
        QCOMPARE(linesOf(report), lines);
    }

    // A null QVariant as the expected value stands for SQL NULL, which is what a text that cannot
    // be read as a time has to give.
    void millisecondsOfStoredTimes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("milliseconds");

        QTest::newRow("midnight") << "00:00:00.000" << QVariant(0);
        // One less than the 86,400,000 ms of a whole day.
        QTest::newRow("last millisecond") << "23:59:59.999" << QVariant(86'399'999);
        // 12 hours are 43,200,000, 34 minutes 2,040,000 and 56.789 seconds 56,789, together
        // 45,296,789.
        QTest::newRow("every part") << "12:34:56.789" << QVariant(45'296'789);
        // PostgreSQL runs just the three rows above; the shorter and the unreadable texts are
        // added for SQLite alone.
        if (TestDatabase::isPostgres())
            return;
        // Text the SQLite store may hold besides its own form.
        QTest::newRow("hours and minutes") << "08:05" << QVariant(29'100'000);
        QTest::newRow("whole seconds") << "08:05:09" << QVariant(29'109'000);
        // The digit after the point counts tenths, so .5 adds 500 ms to the 29,109,000 of
        // 08:05:09, not 5.
        QTest::newRow("tenths") << "08:05:09.5" << QVariant(29'109'500);
        QTest::newRow("not a time") << "soon" << QVariant();
        QTest::newRow("hour out of range") << "25:00:00.000" << QVariant();
        QTest::newRow("empty text") << "" << QVariant();
    }
    void millisecondsOfStoredTimes()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, milliseconds);
        TestDatabase db;
        // The text is bound straight into the one column and does not pass through the store, so
        // the forms that the store would not write itself can be tested too.
        db.exec(QStringLiteral("INSERT INTO kq (\"本次上课共用时间\") VALUES (?)"), {stored});

        AttendanceStore store;
        QSqlQuery query(store.database());
        QVERIFY(query.exec(QStringLiteral("SELECT %1 FROM kq")
                               .arg(store.engine().millisecondsSql(store.column(AttendanceTable::classLength)))));
        QVERIFY(query.next());
        // Nullness is compared first because a null value converts to 0, which would look the same
        // as midnight.
        QCOMPARE(query.value(0).isNull(), milliseconds.isNull());
        if (!milliseconds.isNull())
            QCOMPARE(query.value(0).toLongLong(), milliseconds.toLongLong());
    }

    // Times are rounded to the nearest minute, with half a minute going up, and the hours keep
    // counting past 24.
    void hours_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("hours");
        QTest::newRow("nothing") << qint64(0) << "0:00";
        QTest::newRow("just under half a minute") << qint64(29'999) << "0:00";
        QTest::newRow("half a minute rounds up") << qint64(30'000) << "0:01";
        // 450,000,000 + 1,800,000 = 451,800,000 ms, the same length as in the first line of the
        // text table tested below.
        QTest::newRow("past a day") << qint64(125 * 3'600'000LL + 30 * 60'000) << "125:30";
        QTest::newRow("a minute short of two hours") << qint64(119 * 60'000) << "1:59";
    }
    void hours()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, hours);
        QCOMPARE(ReportTable::hours(milliseconds), hours);
    }

    // Widths are counted in columns of fixed-width text: two for a Chinese or full-width
    // character, one for ASCII, none for a combining mark. In the mixed text four Chinese
    // characters and two brackets make 4 * 2 + 2 = 10.
    void displayWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("ascii") << "classes" << 7;
        QTest::newRow("Chinese") << "计算机应用" << 10;
        QTest::newRow("mixed") << "外语(英语)" << 10;
        QTest::newRow("full-width letter") << "Ａ" << 2;
        QTest::newRow("combining accent") << "e\u0301" << 1;
        // This character takes two UTF-16 units, so it has to be measured as one code point and
        // not unit by unit.
        QTest::newRow("character outside the BMP") << "𠀀" << 2;
    }
    void displayWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(DisplayWidth::of(text), width);
    }

    void emptyLabelsAreNamed_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("labels");

        QTest::newRow("student") << int(Report::Grouping::Student)
                                 << QStringList{AttendanceTable::name, AttendanceTable::major}
                                 << QStringList{"(no name)", "(no major)"};
        QTest::newRow("major") << int(Report::Grouping::Major) << QStringList{AttendanceTable::major}
                               << QStringList{"(no major)"};
        QTest::newRow("teacher") << int(Report::Grouping::Teacher) << QStringList{AttendanceTable::teacher}
                                 << QStringList{"(no teacher)"};
    }
    void emptyLabelsAreNamed()
    {
        QFETCH(int, grouping);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, labels);
        // The report is put together by hand: labelFields says which field each label belongs to,
        // and that decides which placeholder an empty label gets.
        Report report;
        report.grouping = Report::Grouping(grouping);
        report.labelFields = fields;
        const Report::Line line{QStringList(fields.size(), QString()), false, 1, 60'000, QDate(2024, 9, 4),
                                QDate(2024, 9, 4)};
        // The label cells come first in a row, so cutting the row to the number of fields leaves
        // out the classes, hours and dates.
        QCOMPARE(ReportTable(report).cells(line).mid(0, fields.size()), labels);
    }

    // Every line is readable: no blank label, a name with a tab or line break keeps to
    // one line and one column, and each person's undated classes make their own line.
    void textColumnsLineUpWithChineseText()
    {
        Report report;
        report.grouping = Report::Grouping::Student;
        report.from = QDate(2024, 9, 1);
        report.to = QDate(2025, 1, 31);
        report.labelFields = QStringList{AttendanceTable::name, AttendanceTable::major};
        // The last line repeats the labels of the first but has no date, and must stay a line of
        // its own.
        report.lines = {{{"欧阳娜娜", "计算机应用"}, false, 12, 451'800'000, QDate(2024, 9, 2), QDate(2025, 1, 20)},
                        {{"Li\tMing", "外语(英语)"}, false, 3, 5'400'000, QDate(2024, 9, 3), QDate(2024, 9, 30)},
                        {{"", "会计"}, false, 1, 60'000, QDate(2024, 9, 4), QDate(2024, 9, 4)},
                        {{"欧阳娜娜", "计算机应用"}, true, 1, 3'600'000, {}, {}}};

        // A column is as wide as its widest cell, plus two spaces to the next. "(no name)" sets
        // the first to 9, so 欧阳娜娜, 8 wide, is followed by 1 + 2 spaces. The tab becomes a visible
        // ␉ of width 1, since a real one would shift the columns after it. Numbers are aligned to
        // the right, and "no date" ends its line without trailing spaces.
        QCOMPARE(ReportText::render(ReportTable(report)),
                 QStringLiteral("Class hours by student, 2024-09-01 to 2025-01-31\n"
                                "\n"
                                "姓名       专业        classes   hours  first date  last date\n"
                                "---------  ----------  -------  ------  ----------  ----------\n"
                                "欧阳娜娜   计算机应用       12  125:30  2024-09-02  2025-01-20\n"
                                "Li␉Ming    外语(英语)        3    1:30  2024-09-03  2024-09-30\n"
                                "(no name)  会计              1    0:01  2024-09-04  2024-09-04\n"
                                "欧阳娜娜   计算机应用        1    1:00  no date\n"));
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc output is included after the
// class because a Q_OBJECT class defined in a .cpp needs it there.
QTEST_GUILESS_MAIN(ReportTest)
#include "tst_report.moc"
