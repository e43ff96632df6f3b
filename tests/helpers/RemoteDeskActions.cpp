/*
 * Plays a fixed sequence of desk actions against a PostgreSQL table and records what each one
 * costs. Each timed step goes through measure(), which compares the proxy's and the server log's
 * counts before and after the body and adds the elapsed time. run() depends on its order: the
 * steps share one connection and one table, and the later ones work on the row and the cached data
 * that earlier ones left behind. Preparation that should not count is done outside measure().
 */
#include "RemoteDeskActions.h"

#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"
#include "RoundTripProxy.h"
#include "StatementLog.h"
#include "Table.h"
#include "ThrowawayPostgres.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTime>

#include <algorithm>

#include <memory>
#include <stdexcept>

namespace {

// The paint size and the page size set the scroll positions tried in run(): 50, 80, 110 and so on.
constexpr qint64 firstPaintRows = 50;
constexpr qint64 pageRows = 30;
// The rows a grid shows at once.
constexpr qint64 viewRows = 20;
// Bounds the search for a page that costs a round trip: the last one tried starts at row 50 + 199
// * 30 = 6020.
constexpr int pagesTried = 200;
// Marks the rows that run() registers, so that the next run can find and delete them.
const QString registeredName = QStringLiteral("远程");

// Every field of the rows [from, from + count), as the grid's cells ask for them.
void readRows(Table &table, qint64 from, qint64 count)
{
    // Stops at the end of the table; a start at or past it reads nothing. A negative start is not
    // adjusted here, so callers must clamp it.
    const qint64 end = std::min(from + count, table.rowCount());
    for (qint64 pos = from; pos < end; ++pos) {
        for (int field = 0; field < table.fields().size(); ++field)
            table.value(pos, field);
    }
}

} // namespace

// The new database is created from the postgres database, since one cannot connect to a database
// that does not exist yet. Its name goes into the SQL unquoted, so PostgreSQL folds it to lower
// case.
void RemoteDeskActions::prepareDatabase(const ThrowawayPostgres &server, const QString &database, qint64 rows)
{
    server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    server.exec(database, PostgresEngine(database).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    server.exec(database, QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"累计时间\") "
                                         "SELECT '学生' || i % 10000, '会计', '王老师', '00:00' FROM generate_series(1, %1) AS i")
                              .arg(rows));
    server.exec(database, QStringLiteral("VACUUM ANALYZE kq"));
}

// The server and the proxy are held by reference and must outlive this object.
RemoteDeskActions::RemoteDeskActions(const ThrowawayPostgres &server, QString database, RoundTripProxy &proxy)
    : m_server(server)
    , m_database(std::move(database))
    , m_proxy(proxy)
{
}

// Runs the body once. A KaoqinError is rethrown as std::runtime_error with the action's name in
// front; other exceptions pass through unchanged.
ActionCost RemoteDeskActions::measure(const QString &action, const std::function<void()> &body)
{
    const StatementLog log(m_server.logPath());
    // roundTrips() waits for the proxy to settle, so it is called before the clock starts, and
    // after the body only once the time has been taken. Otherwise that wait would count as part of
    // the action.
    const long roundTrips = m_proxy.roundTrips();
    const qint64 mark = log.mark();
    QElapsedTimer clock;
    clock.start();
    try {
        body();
    } catch (const KaoqinError &error) {
        throw std::runtime_error((action + QStringLiteral(": ") + error.message()).toStdString());
    }
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return {action, m_proxy.roundTrips() - roundTrips, log.countSince(mark), milliseconds};
}

QList<ActionCost> RemoteDeskActions::run()
{
    m_server.exec(m_database, QStringLiteral("DELETE FROM kq WHERE \"姓名\" = '%1'").arg(registeredName));
    QList<ActionCost> costs;
    // Declared outside the lambda because both tables below go on using the connection.
    std::shared_ptr<Connection> connection;
    costs << measure(connect, [&] { connection = DatabaseConfig::open(AttendanceTable::databaseName); });

    const std::unique_ptr<Table> table(AttendanceTable::create());
    costs << measure(firstRows, [&] {
        table->open(connection);
        readRows(*table, 0, firstPaintRows);
    });
    costs << measure(exactCount, [&] { table->countExactly(); });

    // The first page down from the first paint that needs the server; nothing past the
    // rows read so far is cached, unless the cache reads ahead.
    ActionCost page{scrollPage};
    for (qint64 top = firstPaintRows; top < firstPaintRows + pagesTried * pageRows && top < table->rowCount();
         top += pageRows) {
        // Overwritten by each page until one needs the server. If none does, the last page's cost
        // is reported, and a table of 50 rows or fewer reports zeros.
        page = measure(scrollPage, [&] { readRows(*table, top, pageRows); });
        if (page.roundTrips > 0)
            break;
    }
    costs << page;

    costs << measure(ctrlEnd, [&] {
        // Moves to the last row, on which the class start, class end and total below then work.
        table->last();
        readRows(*table, table->rowCount() - 1, 1);
    });
    // The C locale keeps the stamped times independent of the machine's settings.
    const QLocale locale = QLocale::c();
    costs << measure(classStart, [&] {
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), locale);
    });
    costs << measure(classEnd, [&] {
        AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 30), locale);
    });
    costs << measure(total, [&] { AttendanceCommands::totalTime(*table); });
    costs << measure(registerEntry, [&] {
        AttendanceCommands::registerEntry(*table, registeredName, QStringLiteral("会计"), QStringLiteral("王老师"));
    });

    // A desk at the first rows: the new row at the end shows with the rows before it.
    const std::unique_ptr<Table> desk(AttendanceTable::create());
    desk->open(connection);
    desk->countExactly();
    // An unmeasured register first, so that the measured one finds its statement prepared. Going
    // back to the first rows then recreates the desk's starting view.
    AttendanceCommands::registerEntry(*desk, registeredName, QStringLiteral("会计"), QStringLiteral("王老师"));
    desk->first();
    readRows(*desk, 0, firstPaintRows);
    costs << measure(registerShown, [&] {
        AttendanceCommands::registerEntry(*desk, registeredName, QStringLiteral("会计"), QStringLiteral("王老师"));
        // A view that ends on the new row: at position 1000 it reads rows 981 to 1000. The lower
        // bound of 0 covers tables with fewer than 20 rows.
        readRows(*desk, std::max<qint64>(0, desk->currentPosition() - viewRows + 1), viewRows);
    });
    return costs;
}
