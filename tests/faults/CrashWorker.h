#pragma once

#include "AcknowledgementLog.h"
#include "CrashPlan.h"

#include <QLocale>

#include <cstdio>

class Table;

// The process the crash loop kills, or whose server it kills: it drives the attendance
// table through the calls the attendance window makes and logs each command once its
// post has returned. Talks to the loop in lines:
//   in:  "go K"            run the plan from command K until a command fails
//   out: "ready"           the table is open
//        "failed K <why>"  command K failed; waits for the next "go"
//        "stale K <n> <m>" on "go K" the view showed n rows where m are stored; refreshed
class CrashWorker
{
public:
    CrashWorker(const CrashPlan &plan, const QString &logPath);

    // Runs until standard input ends; returns the exit code.
    int run(std::FILE *in, std::FILE *out);

    // One command on the table, as the window's handlers do it: register, or move to
    // the row, check it is the row meant, then type the accumulated time into it (the
    // unlocked grid), stamp, or total.
    static void execute(Table &table, const CrashPlan::Command &command);

private:
    void runFrom(Table &table, qint64 index, std::FILE *out);

    const CrashPlan &m_plan;
    AcknowledgementLog m_log;
};
