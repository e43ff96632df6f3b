#pragma once

#include "FieldDef.h"

#include <QString>
#include <memory>

class Table;
class QObject;

// The attendance table: database name "kq", table "kq.db", nine fields in a fixed order.
namespace AttendanceTable {

inline const QString databaseName = QStringLiteral("kq");
inline const QString tableName = QStringLiteral("kq.db");
inline const QString dataSetName = QStringLiteral("Table1");

inline const QString name = QStringLiteral("姓名");
inline const QString major = QStringLiteral("专业");
inline const QString teacher = QStringLiteral("授课老师");
inline const QString date = QStringLiteral("日期");
inline const QString classStart = QStringLiteral("该次上课时间");
inline const QString classEnd = QStringLiteral("该次下课时间");
inline const QString classLength = QStringLiteral("本次上课共用时间");
inline const QString accumulated = QStringLiteral("累计时间");
inline const QString status = QStringLiteral("状态");

const FieldDefs &fields();

// A closed data set "Table1" over the attendance table.
Table *create(QObject *parent = nullptr);

// The name of the attendance table in SQL ("kq").
QString sqlTableName();

} // namespace AttendanceTable
