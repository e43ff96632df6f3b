#pragma once

#include "LoadPlan.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class Table;

// The load test for one driver: a fresh attendance table with the shared rows, the
// desks started together as processes of this program, then a check of every row
// against what the desks say was acknowledged, and the figures.
class LoadRun
{
public:
    // aliasGroup: the [kq] group of databases.ini for the fresh table.
    LoadRun(LoadPlan plan, QString driver, QString aliasGroup);

    // Prints the figures; returns false when a row is missing or a total is wrong.
    bool run(const QString &program);

private:
    void prepareTable() const;
    QList<QJsonObject> runDesks(const QString &program, double *seconds) const;
    // Waits until every desk has printed the line, then lets them all go on.
    void releaseTogether(const std::vector<std::unique_ptr<class QProcess>> &desks, const QByteArray &line) const;
    bool verify(const QList<QJsonObject> &results) const;
    void report(const QList<QJsonObject> &results, double seconds) const;

    LoadPlan m_plan;
    QString m_driver;
    QString m_aliasGroup;
};
