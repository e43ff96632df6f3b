// The grid over attendance tables of 0 to 10,000,000 rows, offscreen: time from opening
// the table to the first painted grid, Ctrl+End once counted, and peak memory after
// visiting the end; and Ctrl+End pressed as soon as the first rows show: the time until the
// last row is painted, until the count is in, and the longest time the window held its
// input meanwhile (one key handler or one pass of the event loop). Each measurement runs in
// a fresh child process so that memory figures and first paints do not share caches; the
// rounds alternate between the tables. The large tables are built once and kept in
// /var/tmp/kaoqin-grid-bench.
//
//     kaoqin-grid-bench [rounds]

#include "AttendanceTable.h"
#include "DbGrid.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

QElapsedTimer processClock;

struct PaintWatcher : QObject
{
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    // Runs the event loop until the watched widget has painted.
    void wait()
    {
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        painted = false;
    }
};

qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// One measurement in this process: prints "name=value" pairs on one line.
int measure(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double startToApp = ms(processClock.nsecsElapsed());

    // Fonts, the style and the glyphs of the titles and of the rows' texts are loaded once
    // per process; load them before the clock runs, so that the figure is the grid's and
    // the table's own, and a table with rows compares with an empty one.
    QLabel warmUp(QStringLiteral("姓名 专业 授课老师 日期 该次上课时间 该次下课时间 本次上课共用时间 累计时间 状态 "
                                 "学生 会计 王老师 \u25B6 0123456789:"));
    PaintWatcher warmPaint;
    warmUp.installEventFilter(&warmPaint);
    warmUp.show();
    warmPaint.wait();
    warmUp.hide();

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<Table> table(AttendanceTable::create());
    table->open();
    DbGrid grid;
    PaintWatcher paint;
    grid.viewport()->installEventFilter(&paint);
    grid.setTable(table.get());
    grid.resize(769, 297);
    grid.show();
    paint.wait();
    const double firstPaint = ms(clock.nsecsElapsed());
    const double startToPaint = ms(processClock.nsecsElapsed());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    const auto pressCtrlEnd = [&] {
        QApplication::sendEvent(&grid, &press);
        QApplication::sendEvent(&grid, &release);
    };
    const QString nameField = table->fields().first().name;

    // Ctrl+End at once, before the count is in: the time until the last row is current and
    // painted, the longest the window held input meanwhile, and the time until the count is
    // in. A key arriving during a handler or a pass of the event loop waits for it to end.
    QElapsedTimer step;
    clock.restart();
    step.start();
    pressCtrlEnd();
    double inputBlock = ms(step.nsecsElapsed());
    const auto runEventsUntil = [&](const std::function<bool()> &done) {
        while (!done()) {
            step.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            inputBlock = std::max(inputBlock, ms(step.nsecsElapsed()));
        }
    };
    paint.painted = false;
    runEventsUntil([&] { return table->currentPosition() == table->rowCount() - 1 && (table->rowCount() == 0 || paint.painted); });
    const double earlyCtrlEnd = ms(clock.nsecsElapsed());
    const QString earlyName = table->rowCount() > 0 ? table->fieldValue(nameField).toString() : QString();
    runEventsUntil([&] { return table->isCountExact(); });
    const double count = ms(clock.nsecsElapsed());

    // Once counted: Ctrl+Home, then Ctrl+End again.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(&grid, &home);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    paint.painted = false;
    clock.restart();
    pressCtrlEnd();
    if (table->rowCount() > 0)
        paint.wait();
    const double ctrlEnd = ms(clock.nsecsElapsed());
    // The grid's cursor is on the last row: the indicator and the name shown there.
    const qint64 last = table->rowCount() - 1;
    const QModelIndex cursor = grid.currentIndex();
    const bool atEnd = last < 0
        || (table->currentPosition() == last && cursor.isValid() && table->fieldValue(nameField).toString() == earlyName
            && cursor.column() == grid.model()->columnCount() - 1
            && grid.model()->headerData(cursor.row(), Qt::Vertical).toString() == QStringLiteral("\u25B6")
            && grid.model()->index(cursor.row(), 0).data() == table->value(last, 0));

    std::printf("rows=%lld startToApp=%.2f firstPaint=%.2f startToPaint=%.2f earlyEnd=%.2f count=%.2f "
                "ctrlEnd=%.2f inputBlock=%.2f hwmKb=%lld rssKb=%lld atEnd=%d\n",
                table->rowCount(), startToApp, firstPaint, startToPaint, earlyCtrlEnd, count, ctrlEnd, inputBlock, statusKb("VmHWM"),
                statusKb("VmRSS"), int(atEnd));
    return 0;
}

using Figures = std::map<QString, QList<double>>;

// Points db at an attendance table of the given size in /var/tmp, built on first use
// (one INSERT of generated rows, then VACUUM INTO a file renamed into place). The file
// name carries the table's definition, so that a changed definition builds anew.
void useCachedRows(TestDatabase &db, qint64 rows)
{
    const QByteArray definition =
        db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'kq'")).toString().toUtf8();
    const QString folder = QStringLiteral("/var/tmp/kaoqin-grid-bench");
    const QString path = QStringLiteral("%1/kq-%2-%3.sqlite")
                             .arg(folder)
                             .arg(rows)
                             .arg(QString::fromLatin1(QCryptographicHash::hash(definition, QCryptographicHash::Sha1).toHex().left(12)));
    if (!QFile::exists(path)) {
        QTextStream(stdout) << "building " << path << " ..." << Qt::endl;
        QElapsedTimer clock;
        clock.start();
        QDir().mkpath(folder);
        const QString part = path + QStringLiteral(".part");
        QFile::remove(part);
        db.fillRows(rows);
        db.exec(QStringLiteral("VACUUM INTO ?"), {part});
        if (!QFile::rename(part, path))
            throw std::runtime_error("cannot move the built table into /var/tmp/kaoqin-grid-bench");
        QTextStream(stdout) << "built in " << clock.elapsed() / 1000.0 << " s" << Qt::endl;
    }
    db.writeAlias(QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(path));
}

void runChild(const QString &program, const TestDatabase &db, Figures &figures)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), db.folder() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), db.folder() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(program, {QStringLiteral("--measure")});
    child.waitForFinished(120'000);
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const auto &pair : output.trimmed().split(u' ', Qt::SkipEmptyParts)) {
        const auto parts = pair.split(u'=');
        if (parts.size() == 2)
            figures[parts[0]].append(parts[1].toDouble());
    }
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int drive(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const QList<qint64> sizes{0, 100, 1'000'000, 10'000'000};
    std::map<qint64, std::unique_ptr<TestDatabase>> databases;
    for (qint64 rows : sizes) {
        databases[rows] = std::make_unique<TestDatabase>();
        if (rows >= 1'000'000)
            useCachedRows(*databases[rows], rows);
        else if (rows > 0)
            databases[rows]->fillRows(rows);
    }

    std::map<qint64, Figures> figures;
    for (int round = 0; round < rounds; ++round)
        for (qint64 rows : sizes)
            runChild(QCoreApplication::applicationFilePath(), *databases[rows], figures[rows]);

    QTextStream out(stdout);
    out << "median of " << rounds << " runs, each in a fresh process (offscreen)\n";
    out << "open->paint: Table::open to the first painted grid; start->paint: from process start;\n"
           "early End: Ctrl+End right after the first paint, until the last row is current and painted;\n"
           "count: from that key until the exact count is in; held: the longest the window held input\n"
           "meanwhile; Ctrl+End: once counted; at end: the same record, on the last column, both times\n";
    const QStringList columns{"rows", "open->paint ms", "start->paint ms", "early End ms", "count ms", "held ms", "Ctrl+End ms",
                              "VmHWM MB", "at end"};
    for (const QString &column : columns)
        out << column.rightJustified(16);
    out << "\n";
    for (qint64 rows : sizes) {
        Figures &f = figures[rows];
        const bool atEnd = std::all_of(f["atEnd"].begin(), f["atEnd"].end(), [](double v) { return v == 1; });
        out << QString::number(rows).rightJustified(16);
        for (const char *key : {"firstPaint", "startToPaint", "earlyEnd", "count", "inputBlock", "ctrlEnd"})
            out << QString::number(median(f[key]), 'f', 2).rightJustified(16);
        out << QString::number(median(f["hwmKb"]) / 1024.0, 'f', 1).rightJustified(16);
        out << (atEnd ? QStringLiteral("yes") : QStringLiteral("NO")).rightJustified(16) << "\n";
    }
    Figures &empty = figures[0];
    for (qint64 rows : {1'000'000, 10'000'000}) {
        Figures &large = figures[rows];
        const QString name = rows == 1'000'000 ? QStringLiteral("1M") : QStringLiteral("10M");
        out << QStringLiteral("first paint %1 / empty: %2 from Table::open, %3 from process start (goal <= 1.20)\n")
                   .arg(name)
                   .arg(median(large["firstPaint"]) / median(empty["firstPaint"]), 0, 'f', 2)
                   .arg(median(large["startToPaint"]) / median(empty["startToPaint"]), 0, 'f', 2);
        out << QStringLiteral("Ctrl+End at %1: %2 ms (goal < 50)\n").arg(name).arg(median(large["ctrlEnd"]), 0, 'f', 2);
        out << QStringLiteral("Ctrl+End at %1 before the count is in, until the last row is painted: %2 ms (goal < 100)\n")
                   .arg(name)
                   .arg(median(large["earlyEnd"]), 0, 'f', 2);
        out << QStringLiteral("input held at %1, Ctrl+End before the count is in: %2 ms, worst run %3 ms (goal < 50)\n")
                   .arg(name)
                   .arg(median(large["inputBlock"]), 0, 'f', 2)
                   .arg(large["inputBlock"].isEmpty() ? 0.0 : *std::max_element(large["inputBlock"].begin(), large["inputBlock"].end()), 0, 'f', 2);
        out << QStringLiteral("peak memory %1 - empty: %2 MB (goal <= 16)\n")
                   .arg(name)
                   .arg((median(large["hwmKb"]) - median(empty["hwmKb"])) / 1024.0, 0, 'f', 1);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    processClock.start();
    if (argc > 1 && QByteArray(argv[1]) == "--measure")
        return measure(argc, argv);
    return drive(argc, argv);
}
