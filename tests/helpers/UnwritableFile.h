#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

// Makes a file unwritable for the life of the guard: immutable where chattr works (root
// ignores file modes), read-only by mode otherwise.
struct UnwritableFile
{
    explicit UnwritableFile(QString path)
        : path(std::move(path))
        , immutable(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), this->path}) == 0)
    {
        if (!immutable)
            QFile::setPermissions(this->path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    ~UnwritableFile()
    {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        else
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;

    bool isUnwritable() const
    {
        QFile file(path);
        return !file.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    QString path;
    bool immutable;
};
