/*
 * Derives the names and times of the load test's rows from desk and row numbers alone, so that the
 * desks writing them and the check reading them agree without exchanging values.
 */
#include "LoadPlan.h"

#include <QRegularExpression>

QString LoadPlan::rowName(int desk, int row)
{
    return QStringLiteral("w%1-%2").arg(desk).arg(row);
}

bool LoadPlan::parseRowName(const QString &name, int *desk, int *row)
{
    static const QRegularExpression pattern(QStringLiteral("^w(\\d+)-(\\d+)$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    *desk = match.captured(1).toInt();
    *row = match.captured(2).toInt();
    return true;
}

QString LoadPlan::sharedName(int index)
{
    return QStringLiteral("共享%1").arg(index);
}

QTime LoadPlan::classStart(int row) { return QTime(8, 0).addMSecs(row); }
// The end moves twice as fast as the start, so each row has its own length: row 5 lasts
// 01:30:00.005.
QTime LoadPlan::classEnd(int row) { return QTime(9, 30).addMSecs(2 * row); }
// Stays under one hour: row 600 gives 4,200,600 % 3,600,000 = 600,600 ms, or 00:10:00.600.
QTime LoadPlan::accumulatedBefore(int row) { return QTime(0, 0).addMSecs(qint64(row) * 7001 % 3'600'000); }

QTime LoadPlan::sharedStart() { return QTime(8, 0); }
QTime LoadPlan::sharedEnd() { return QTime(8, 1, 0, 123); }
qint64 LoadPlan::sharedLengthMs() { return sharedStart().msecsTo(sharedEnd()); }
