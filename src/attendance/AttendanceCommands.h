#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

class Table;

// What the attendance window's buttons do to the data set, without the window: the
// window's handlers, the admin tool and the benchmarks all go through these.
namespace AttendanceCommands {

// "登  记": a new row holding the three texts, written at once and made current.
void registerEntry(Table &table, const QString &name, const QString &major, const QString &teacher);

// "上课时间" / "下课时间": edit the current row, write the time through the long time
// format of the locale into the field, post.
void stampTime(Table &table, const QString &field, QTime time, const QLocale &locale);

// "合计时间": edit, read accumulated, start and end, write the class length and the new
// accumulated time, post. An empty time throws "Invalid variant type conversion".
void totalTime(Table &table);

} // namespace AttendanceCommands
