// The keys of a PostgreSQL database name: any keys and values either are refused with a
// DatabaseError or open a connection whose libpq connection string holds exactly the
// configured keys (and the program's own fixed options), with their values unchanged.
//
// libpq's PQconnectdb is replaced here: it keeps the connection string QPSQL built and
// connects nowhere, so the real PostgresSettings::open() runs without a server.
#include "FuzzCheck.h"
#include "KaoqinError.h"
#include "PostgresSettings.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

std::string lastConnectionString;

// The keys set in a libpq connection string and their values; nullopt when libpq cannot parse it.
std::optional<QMap<QString, QString>> parsedKeys(const std::string &connectionString)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionString.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return std::nullopt;
    }
    QMap<QString, QString> keys;
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        if (option->val)
            keys.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    }
    PQconninfoFree(options);
    return keys;
}

// The connection string of open() with the given settings.
std::string connectionStringOf(const PostgresSettings &settings)
{
    lastConnectionString.clear();
    try {
        settings.open();
    } catch (const DatabaseError &) {
        // Connecting fails here by design.
    }
    return lastConnectionString;
}

// The keys every connection string holds, whatever is configured.
const QSet<QString> &fixedKeys()
{
    static const QSet<QString> keys = [] {
        const auto parsed = parsedKeys(connectionStringOf(PostgresSettings(QStringLiteral("kq"), {}, QStringLiteral("fuzz"))));
        FUZZ_CHECK(parsed, QStringLiteral("the connection string of no keys"));
        const QList<QString> names = parsed->keys();
        return QSet<QString>(names.begin(), names.end());
    }();
    return keys;
}

QString describe(const QMap<QString, QString> &keys)
{
    QStringList parts;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        parts << visible(it.key()) + u'=' + visible(it.value());
    return parts.join(u' ');
}

} // namespace

extern "C" PGconn *PQconnectdb(const char *conninfo)
{
    lastConnectionString = conninfo;
    return nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // QSqlDatabase loads its driver plugins through the application object.
    static QCoreApplication application(*argc, *argv);
    fixedKeys();
    return 0;
}

// The input: lines of key=value, as in databases.ini; a value holds any byte but a newline.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QMap<QString, QString> keys;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &line : text.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    const QString detail = describe(keys);

    // Anything but a DatabaseError escapes and ends the run.
    std::unique_ptr<PostgresSettings> settings;
    try {
        settings = std::make_unique<PostgresSettings>(QStringLiteral("kq"), keys, QStringLiteral("fuzz"));
    } catch (const DatabaseError &) {
        return 0;
    }

    // The keys as they are meant to reach libpq: lower case, values trimmed, empty ones left out.
    QMap<QString, QString> configured;
    bool holdsNul = false;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        FUZZ_CHECK(PostgresSettings::keyNames().contains(it.key().toLower()), detail);
        if (!it.value().trimmed().isEmpty())
            configured.insert(it.key().toLower(), it.value().trimmed());
        holdsNul = holdsNul || it.value().contains(QChar(0));
    }
    const QString description = settings->description();
    for (const QString &key : {QStringLiteral("host"), QStringLiteral("dbname"), QStringLiteral("user"),
                               QStringLiteral("service")}) {
        if (configured.contains(key))
            FUZZ_CHECK(description.contains(key + u'=' + configured.value(key)), detail + QStringLiteral(" -> ") + visible(description));
    }

    const std::string connectionString = connectionStringOf(*settings);
    const QString connectionDetail = detail + QStringLiteral(" -> ") + visible(QString::fromStdString(connectionString));
    const auto parsed = parsedKeys(connectionString);
    QSet<QString> expected = fixedKeys();
    for (auto it = configured.begin(); it != configured.end(); ++it)
        expected.insert(it.key());
    if (!parsed) {
        // libpq reads the string up to a NUL character only, which may cut a quoted value.
        FUZZ_CHECK(holdsNul, connectionDetail);
        return 0;
    }
    const QList<QString> names = parsed->keys();
    const QSet<QString> got(names.begin(), names.end());
    FUZZ_CHECK(got.contains(QStringLiteral("password")) == false, connectionDetail);
    if (holdsNul) {
        FUZZ_CHECK(expected.contains(got), connectionDetail);
        return 0;
    }
    FUZZ_CHECK(got == expected, connectionDetail);
    for (const QString &key : {QStringLiteral("host"), QStringLiteral("dbname"), QStringLiteral("user"),
                               QStringLiteral("service")}) {
        if (configured.contains(key))
            FUZZ_CHECK(parsed->value(key) == configured.value(key), connectionDetail);
    }
    if (configured.contains(QStringLiteral("port")))
        FUZZ_CHECK(parsed->value(QStringLiteral("port")).toInt() == configured.value(QStringLiteral("port")).toInt(),
                   connectionDetail);
    return 0;
}
