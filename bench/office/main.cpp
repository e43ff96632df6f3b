// The report window at scale: a table of 1,000,000 rows on SQLite and on a throwaway
// PostgreSQL server, the window (offscreen) asked for a term report by student and by
// teacher, and the whole table exported as xlsx. Prints the time to each result and
// the longest the window's event loop went without turning (a 5 ms timer's largest
// gap), which is the longest that input would wait. Not run by CTest:
//   kaoqin-report-bench [--rows 1000000] [--driver sqlite|postgresql|both] [--no-export]

#include "AttendanceStore.h"
#include "DateRange.h"
#include "ReportModel.h"
#include "ReportQuery.h"
#include "ReportWindow.h"
#include "TestDatabase.h"
#include "ThrowawayPostgres.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const DateRange term{QDate(2023, 9, 1), QDate(2024, 1, 19)};

// A school year of classes: 240 students, 8 majors, 12 teachers, 300 days, a row in a
// thousand without a date, classes of 45 minutes to three hours.
void fill(const TestDatabase &db, qint64 rows)
{
    if (TestDatabase::isPostgres()) {
        db.exec(QStringLiteral(
                    "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"本次上课共用时间\") "
                    "SELECT '学生' || lpad((i % 240)::text, 3, '0'), '专业' || (i % 8), '老师' || (i / 7 % 12), "
                    "CASE WHEN i % 1000 = 999 THEN NULL ELSE DATE '2023-09-01' + (i % 300)::int END, "
                    "make_time(((45 + i % 136) / 60)::int, ((45 + i % 136) % 60)::int, 0) "
                    "FROM generate_series(0, ?::bigint - 1) AS i"),
                {rows});
        db.exec(QStringLiteral("ANALYZE kq"));
        return;
    }
    db.exec(QStringLiteral(
                "WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < ? - 1) "
                "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"本次上课共用时间\") "
                "SELECT '学生' || printf('%03d', i % 240), '专业' || (i % 8), '老师' || (i / 7 % 12), "
                "CASE WHEN i % 1000 = 999 THEN NULL ELSE date('2023-09-01', '+' || (i % 300) || ' days') END, "
                "printf('%02d:%02d:00.000', (45 + i % 136) / 60, (45 + i % 136) % 60) FROM seq"),
            {rows});
}

// The largest gap between the ticks of a 5 ms timer while it runs, less the 5 ms.
class LagProbe
{
public:
    LagProbe()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_sinceTick.restart());
        });
        m_sinceTick.start();
        m_timer.start();
    }
    qint64 longestBlockMs() const { return std::max<qint64>(0, std::max(m_longest, m_sinceTick.elapsed()) - 5); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

struct Measured
{
    double seconds = 0;
    qint64 longestBlockMs = 0;
    bool ok = false;
};

template<typename Signal>
Measured measure(ReportWindow &window, Signal done, const std::function<void()> &start)
{
    QSignalSpy spy(&window, done);
    QElapsedTimer timer;
    LagProbe probe;
    timer.start();
    start();
    Measured result;
    result.ok = spy.wait(600'000);
    result.seconds = timer.elapsed() / 1000.0;
    result.longestBlockMs = probe.longestBlockMs();
    return result;
}

void print(const char *what, const Measured &measured, const QString &extra = {})
{
    std::printf("  %-40s %7.2f s   longest input block %4lld ms  %s%s\n", what, measured.seconds,
                static_cast<long long>(measured.longestBlockMs), measured.ok ? "" : "TIMED OUT ",
                qPrintable(extra));
    std::fflush(stdout);
}

void run(qint64 rows, bool exportTable)
{
    QElapsedTimer filling;
    filling.start();
    TestDatabase db;
    fill(db, rows);
    std::printf("  %lld rows written in %.1f s\n", static_cast<long long>(db.rowCount()), filling.elapsed() / 1000.0);

    {
        // For comparison: the same report computed on the calling thread, as a window
        // without a worker would, blocking its input for all of it.
        QElapsedTimer direct;
        direct.start();
        AttendanceStore store;
        const Report report = ReportQuery::run(store, Report::Grouping::Student, term.from, term.to);
        std::printf("  %-40s %7.2f s   (%lld lines)\n", "ReportQuery on the calling thread", direct.elapsed() / 1000.0,
                    static_cast<long long>(report.lines.size()));
    }

    {
        // The floor: the longest gap of an idle event loop, from the machine's other work.
        LagProbe probe;
        QTest::qWait(3000);
        std::printf("  %-40s %7.2f s   longest input block %4lld ms\n", "idle event loop (the machine's stalls)", 3.0,
                    static_cast<long long>(probe.longestBlockMs()));
    }
    ReportWindow window;
    window.resize(1000, 640);
    window.show();
    window.setRange(term);
    const auto lines = [&] { return QStringLiteral("(%1 lines)").arg(window.model()->report().lines.size()); };
    Measured student = measure(window, &ReportWindow::reportShown, [&] { window.refresh(); });
    print("term report by student (first)", student, lines());
    student = measure(window, &ReportWindow::reportShown, [&] { window.refresh(); });
    print("term report by student (again)", student, lines());
    window.findChild<QComboBox *>(QStringLiteral("groupingCombo"))->setCurrentIndex(2);
    const Measured teacher = measure(window, &ReportWindow::reportShown, [&] { window.refresh(); });
    print("term report by teacher", teacher, lines());
    window.setRange({QDate(2000, 1, 1), QDate(2099, 12, 31)});
    window.findChild<QComboBox *>(QStringLiteral("groupingCombo"))->setCurrentIndex(0);
    const Measured all = measure(window, &ReportWindow::reportShown, [&] { window.refresh(); });
    print("all dates by student", all, lines());
    if (exportTable) {
        const QString path = db.folder() + QStringLiteral("/kq.xlsx");
        print("export of the table as xlsx",
              measure(window, &ReportWindow::exportFinished, [&] { window.exportTableTo(path, true); }));
        const QString csv = db.folder() + QStringLiteral("/kq.csv");
        print("export of the table as csv",
              measure(window, &ReportWindow::exportFinished, [&] { window.exportTableTo(csv, false); }));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"rows", "Rows of the table.", "N", "1000000"});
    parser.addOption({"driver", "sqlite, postgresql or both.", "DRIVER", "both"});
    parser.addOption({"no-export", "Leave out the export of the table."});
    parser.process(app);
    const qint64 rows = parser.value("rows").toLongLong();
    const QString driver = parser.value("driver");
    const bool exportTable = !parser.isSet("no-export");
    try {
        if (driver == u"sqlite" || driver == u"both") {
            std::printf("SQLite\n");
            run(rows, exportTable);
        }
        if (driver == u"postgresql" || driver == u"both") {
            ThrowawayPostgres server({});
            server.start();
            std::printf("PostgreSQL (127.0.0.1:%d)\n", server.port());
            qputenv("KAOQIN_TEST_DRIVER", "postgresql");
            qputenv("KAOQIN_TEST_PGHOST", QFile::encodeName(server.folder()));
            qputenv("KAOQIN_TEST_PGPORT", QByteArray::number(server.port()));
            run(rows, exportTable);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kaoqin-report-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
