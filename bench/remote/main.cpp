// A front desk on a slow line: a throwaway PostgreSQL server on 127.0.0.1 with a table
// of 1,000,000 rows, reached through a proxy of our own that holds every chunk for half
// the round-trip time in each direction. For each action (connect, opening with the
// first rows, the exact count, a page of scrolling, Ctrl+End, a class start, end and
// total, a register) prints the round trips counted at the proxy, the statements in the
// server's log and the wall time at each round-trip time, without and with TLS
// (verify-full; the handshake counts with the connection). Not run by CTest:
//   kaoqin-remote-bench [--rows 1000000] [--rtt 0,20,50] [--tls both|on|off] [--deadline 900]

#include "KaoqinError.h"
#include "RemoteDeskActions.h"
#include "RoundTripProxy.h"
#include "ThrowawayPostgres.h"
#include "TlsTestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

const QString database = QStringLiteral("kaoqin_bench");

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Stops the server when the run takes longer than it may, so that the action under way
// fails and the run ends, cleaning up; ends the process if even that does not come.
class Deadline
{
public:
    Deadline(std::chrono::seconds limit, QString serverFolder)
        : m_thread([this, limit, folder = std::move(serverFolder)] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, limit, [this] { return m_finished; }))
                return;
            std::fprintf(stderr, "kaoqin-remote-bench: the deadline of %lld s passed; stopping the server\n",
                         static_cast<long long>(limit.count()));
            const QByteArray stop = "sh '" KAOQIN_PG_SERVER "' stop '" + QFile::encodeName(folder) + "'";
            [[maybe_unused]] const int status = std::system(stop.constData());
            if (!m_done.wait_for(lock, std::chrono::seconds(30), [this] { return m_finished; }))
                std::_Exit(1);
        })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

void fillTable(const ThrowawayPostgres &server, qint64 rows)
{
    QElapsedTimer clock;
    clock.start();
    RemoteDeskActions::prepareDatabase(server, database, rows);
    say(QStringLiteral("%1 rows made in %2 s").arg(rows).arg(double(clock.elapsed()) / 1000, 0, 'f', 1));
}

void writeAlias(const QString &group)
{
    QDir().mkpath(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/kaoqin"));
    QFile ini(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/kaoqin/databases.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write databases.ini");
    ini.write(group.toUtf8());
}

QString cell(const ActionCost &cost)
{
    return QStringLiteral("%1 %2 %3").arg(cost.roundTrips, 4).arg(cost.statements, 5).arg(cost.milliseconds, 9, 'f', 1);
}

void report(const QString &title, const QList<int> &rtts, const std::map<int, QList<ActionCost>> &costs)
{
    say(QString());
    say(title);
    QString header = QStringLiteral("%1").arg(QStringLiteral("action"), -38);
    QString units = QString(38, u' ');
    for (int rtt : rtts) {
        header += QStringLiteral(" | %1").arg(QStringLiteral("RTT %1 ms").arg(rtt), -20);
        units += QStringLiteral(" | %1").arg(QStringLiteral("  RT stmts      ms"), -20);
    }
    say(header);
    say(units);
    const auto &first = costs.at(rtts.first());
    const auto line = [&](const QString &label, const QList<int> &actions) {
        QString text = QStringLiteral("%1").arg(label, -38);
        for (int rtt : rtts) {
            ActionCost sum;
            for (int action : actions) {
                const ActionCost &cost = costs.at(rtt).at(action);
                sum.roundTrips += cost.roundTrips;
                sum.statements += cost.statements;
                sum.milliseconds += cost.milliseconds;
            }
            text += QStringLiteral(" | %1").arg(cell(sum), -20);
        }
        say(text);
    };
    for (int i = 0; i < first.size(); ++i)
        line(first[i].action, {i});
    // What the user waits for at start-up: the connection first, then the first rows.
    line(QStringLiteral("start-up incl. connection"), {0, 1});
    line(QStringLiteral("start-up and exact count incl. conn."), {0, 1, 2});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows in the table"), QStringLiteral("n"),
                                        QStringLiteral("1000000"));
    const QCommandLineOption rttOption(QStringLiteral("rtt"), QStringLiteral("Round-trip times in ms, comma-separated"),
                                       QStringLiteral("list"), QStringLiteral("0,20,50"));
    const QCommandLineOption tlsOption(QStringLiteral("tls"), QStringLiteral("off, on or both"), QStringLiteral("mode"),
                                       QStringLiteral("both"));
    const QCommandLineOption deadlineOption(QStringLiteral("deadline"), QStringLiteral("Seconds the run may take"),
                                            QStringLiteral("s"), QStringLiteral("900"));
    parser.addOptions({rowsOption, rttOption, tlsOption, deadlineOption});
    parser.process(app);

    const qint64 rows = std::clamp<qint64>(parser.value(rowsOption).toLongLong(), 1, 100'000'000);
    QList<int> rtts;
    for (const QString &value : parser.value(rttOption).split(u',', Qt::SkipEmptyParts))
        rtts << std::clamp(value.trimmed().toInt(), 0, 1000);
    const QString tls = parser.value(tlsOption);
    if (rtts.isEmpty() || (tls != u"off" && tls != u"on" && tls != u"both")) {
        std::fprintf(stderr, "kaoqin-remote-bench: --rtt takes milliseconds, --tls off, on or both\n");
        return 2;
    }

    try {
        QTemporaryDir folder;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + QStringLiteral("/config")));
        const TlsTestServer server(TlsTestServer::Statements::Logged);
        const Deadline deadline(std::chrono::seconds(std::clamp(parser.value(deadlineOption).toInt(), 10, 36'000)),
                                server.server().folder());
        fillTable(server.server(), rows);

        for (const bool encrypted : {false, true}) {
            if ((encrypted && tls == u"off") || (!encrypted && tls == u"on"))
                continue;
            std::map<int, QList<ActionCost>> costs;
            for (int rtt : rtts) {
                RoundTripProxy proxy(server.port(), std::chrono::milliseconds(rtt));
                QString group = QStringLiteral("[kq]\ndriver=postgresql\nhost=localhost\nport=%1\ndbname=%2\n"
                                               "user=postgres\n")
                                    .arg(proxy.port())
                                    .arg(database);
                group += encrypted ? QStringLiteral("sslmode=verify-full\nsslrootcert=%1\n").arg(server.school().certificate())
                                   : QStringLiteral("sslmode=disable\n");
                writeAlias(group);
                costs[rtt] = RemoteDeskActions(server.server(), database, proxy).run();
            }
            report(QStringLiteral("%1 rows, %2; RT: round trips at the proxy, stmts: statements in the server's log")
                       .arg(rows)
                       .arg(encrypted ? QStringLiteral("TLS (sslmode=verify-full)")
                                      : QStringLiteral("no TLS (sslmode=disable)")),
                   rtts, costs);
        }
    } catch (const KaoqinError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
