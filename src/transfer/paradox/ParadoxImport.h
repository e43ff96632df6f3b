#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

// Copies the attendance records of a Paradox table (the old program's kq.db) into the
// table of the database name kq, in one transaction: all records or none.
class ParadoxImport
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxImport)

public:
    struct Options
    {
        QString path;
        QString encoding = QStringLiteral("GBK");
        bool append = false; // otherwise the target table must be empty
    };
    // Records read or written so far and the records in the file.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // What a dry run found: the table is read to its end, nothing is written.
    struct Survey
    {
        QString version;
        bool keyed = false;
        qint64 records = 0;
        QStringList fields;   // every field of the file, as decoded, with its type
        QStringList problems; // every value or field the import would refuse
    };

    explicit ParadoxImport(Options options);

    // Returns the number of records imported. Throws RefusedInput for a target that is
    // not empty, KaoqinError or DatabaseError for everything else; nothing is written then.
    qint64 run(const Progress &progress = {});

    // Reads the whole table as run() would, without the database. Throws KaoqinError
    // for a file that cannot be read as a table at all (damaged, encrypted, missing).
    Survey survey(const Progress &progress = {});

private:
    Options m_options;
};
