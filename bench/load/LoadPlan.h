#pragma once

#include <QString>
#include <QTime>

// What each desk does in the load test, and the values its rows must end up with.
struct LoadPlan
{
    int desks = 4;
    int rows = 1000;          // registered and totalled by each desk
    int sharedRows = 5;       // totalled by every desk at once
    int sharedTotals = 100;   // totals each desk makes on the shared rows
    int deadlineSeconds = 300;

    static QString rowName(int desk, int row);
    // Desk and row of a name from rowName(); false for any other name.
    static bool parseRowName(const QString &name, int *desk, int *row);
    static QString sharedName(int index);

    // The times a desk stamps on its own row before totalling it.
    static QTime classStart(int row);
    static QTime classEnd(int row);
    static QTime accumulatedBefore(int row);

    static QTime sharedStart();
    static QTime sharedEnd();
    static qint64 sharedLengthMs();
};
