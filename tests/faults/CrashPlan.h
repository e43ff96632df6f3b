#pragma once

#include <QString>
#include <QTime>
#include <QVariantList>

// The commands of the crash loop: an endless sequence fixed by a seed. Row r is
// registered under a name of its own, gets an accumulated time typed in, then two
// classes stamped and totalled, eight commands in all. Command k always does the same,
// so a process started later goes on where a killed one stopped, and a checker knows
// what every prefix of the sequence leaves in the table. Every command changes its row,
// so whether it was written can be read off the row.
class CrashPlan
{
public:
    enum class Kind { Register, TypeAccumulated, ClassStart, ClassEnd, Total };
    static constexpr int commandsPerRow = 8;

    struct Command
    {
        qint64 index = 0;
        qint64 row = 0;
        Kind kind = Kind::Register;
        QString name;
        QTime time; // the time typed or stamped
        // One line for the side log, e.g. "start c0000012 08:15:30".
        QString text() const;
    };

    explicit CrashPlan(quint64 seed);

    quint64 seed() const { return m_seed; }
    Command command(qint64 index) const;
    static QString rowName(qint64 row);
    static QString major();
    static QString teacher();
    // Rows that the commands before index register.
    static qint64 rowsBefore(qint64 index);
    // Commands of the row among the first `commands` of the sequence (0 to 8).
    static int stepsOfRow(qint64 row, qint64 commands);

    // The nine fields of a row after its first `steps` commands (1 to 8), in the order
    // of the attendance table: texts as QString, times as QTime, empty as QVariant().
    QVariantList rowAfter(qint64 row, int steps) const;

private:
    struct RowTimes
    {
        QTime accumulated, start1, end1, start2, end2;
    };
    RowTimes timesOf(qint64 row) const;

    quint64 m_seed;
};
