#pragma once

#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// A throwaway configuration and SQLite database for one test: a temporary folder that
// becomes XDG_CONFIG_HOME and XDG_DATA_HOME, a databases.ini whose [kq] names
// kq.sqlite in that folder, and (unless asked not to) the empty attendance table.
// Restores the previous environment when destroyed.
class TestDatabase
{
public:
    enum class Create { AttendanceTable, NothingButConfig };
    explicit TestDatabase(Create what = Create::AttendanceTable);
    ~TestDatabase();

    QString folder() const;
    QString databasePath() const;
    QString configFolder() const;   // $XDG_CONFIG_HOME/kaoqin
    QString databasesIni() const;

    // Runs statements on a connection of its own; fails the test (via qFatal-free
    // QTest verification in the caller) by throwing std::runtime_error on SQL errors.
    void exec(const QString &sql, const QVariantList &bound = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &bound = {}) const;
    // All values of one column of table kq in rowid order, as stored.
    QVariantList column(const QString &field) const;
    qint64 rowCount() const;

    // Adds n rows quickly: name "学生<i>", major "会计", teacher "王老师".
    void fillRows(qint64 n) const;

    // Points XDG_CONFIG_HOME and XDG_DATA_HOME at this database's folder again (when
    // several are alive at once).
    void activate() const;

    // Rewrites the [kq] group of databases.ini.
    void writeAlias(const QString &iniBody) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
    bool m_hadConfig = false;
    bool m_hadData = false;
};
