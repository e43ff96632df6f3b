/*
 * Gets at the raw sqlite3 handle inside a Qt connection. ofDriver() takes it from the driver after
 * checking its type, and of() passes it on only if the plugin and this program resolve to the same
 * SQLite library.
 */
#include "SqliteHandle.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <dlfcn.h>
#include <link.h>

namespace {

// Qt's SQLite driver plugin as loaded in this process.
QByteArray loadedDriverPlugin()
{
    QByteArray found;
    // A non-zero return ends the walk at the first match; without a match the name stays empty.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *result) {
            const QByteArray name(info->dlpi_name);
            if (!name.endsWith("/libqsqlite.so"))
                return 0;
            *static_cast<QByteArray *>(result) = name;
            return 1;
        },
        &found);
    return found;
}

bool driverSharesOurSqlite()
{
    // Worked out once per process. of() asks only after it got a handle, so the driver is already
    // running when the answer is fixed.
    static const bool shared = [] {
        const QByteArray plugin = loadedDriverPlugin();
        if (plugin.isEmpty())
            return false;
        // RTLD_NOLOAD loads nothing new, but a handle it returns still counts as a reference,
        // hence the dlclose below.
        void *handle = dlopen(plugin.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            return false;
        // The lookup covers the plugin and the libraries it depends on; equal addresses mean one
        // shared copy.
        const bool same = dlsym(handle, "sqlite3_libversion") == reinterpret_cast<void *>(&sqlite3_libversion);
        dlclose(handle);
        return same;
    }();
    return shared;
}

} // namespace

sqlite3 *SqliteHandle::ofDriver(const QSqlDatabase &database)
{
    if (!database.driver())
        return nullptr;
    // The handle's type names the driver: only Qt's SQLite driver holds a sqlite3*.
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

sqlite3 *SqliteHandle::of(const QSqlDatabase &database)
{
    sqlite3 *handle = ofDriver(database);
    return handle && driverSharesOurSqlite() ? handle : nullptr;
}
