#pragma once

#include "LoadPlan.h"

#include <QJsonObject>

class Table;

// One desk of the load test, in a process of its own: opens the attendance table, waits
// for the start signal on standard input, registers, stamps and totals its rows, then
// totals the shared rows. Prints what was acknowledged as one JSON line.
class LoadWorker
{
public:
    LoadWorker(LoadPlan plan, int desk);
    int run();

private:
    // The total time command: edit, read, write the length and the new total, post.
    static void total(Table &table);
    void totalShared(Table &table, int index);
    void noteError(const QString &message);

    LoadPlan m_plan;
    int m_desk;
    QJsonObject m_result;
    QList<int> m_sharedAcks;
    int m_refusals = 0;
    int m_errors = 0;
    QStringList m_firstErrors;
};
