#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <utility>

// Adds database names to databases.ini. Appends to the file as text, so that the groups,
// comments and layout already in it stay exactly as they are.
class AliasFile
{
    Q_DECLARE_TR_FUNCTIONS(AliasFile)

public:
    using Keys = QList<std::pair<QString, QString>>;

    explicit AliasFile(QString path);

    // Appends the group [name] with its keys and leaves the file readable by its owner
    // only. Throws KaoqinError when the file cannot be written.
    void append(const QString &name, const Keys &keys) const;

private:
    QString m_path;
};
