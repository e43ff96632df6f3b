#pragma once

#include <QString>

#include <functional>

// Copies the attendance records of a Paradox table (the old program's kq.db) into the
// table of the database name kq, in one transaction: all records or none.
class ParadoxImport
{
public:
    struct Options
    {
        QString path;
        QString encoding = QStringLiteral("GBK");
        bool append = false; // otherwise the target table must be empty
    };
    // Records written so far and the records in the file.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit ParadoxImport(Options options);

    // Returns the number of records imported. Throws RefusedInput for a target that is
    // not empty, KaoqinError or DatabaseError for everything else; nothing is written then.
    qint64 run(const Progress &progress = {});

private:
    Options m_options;
};
