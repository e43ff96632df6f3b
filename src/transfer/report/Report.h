#pragma once

#include <QDate>
#include <QList>
#include <QStringList>

#include <optional>

// Class hours summed per student, major or teacher over a range of dates.
struct Report
{
    enum class Grouping { Student, Major, Teacher };

    struct Line
    {
        QStringList labels;   // name and major, the major, or the teacher
        bool noDate = false;  // the rows of these labels that have no date
        qint64 classes = 0;   // rows with a class length
        qint64 milliseconds = 0;
        QDate first;
        QDate last;
    };

    // Rows to count: an empty text takes every row.
    struct Filters
    {
        QString major;    // the major, exactly
        QString teacher;  // the teacher, exactly
        QString namePart; // part of the name
    };

    Grouping grouping = Grouping::Student;
    std::optional<QDate> from;
    std::optional<QDate> to;
    Filters filters;
    QStringList labelFields; // the field names the labels come from
    QList<Line> lines;
};
