/*
 * Creates parent folders and opens files with owner-only permissions.
 */
#include "PrivateFile.h"

#include "KaoqinError.h"

#include <QDir>
#include <QFileInfo>

namespace PrivateFile {

void makeFolderFor(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw KaoqinError(QStringLiteral("Cannot create the folder %1").arg(folder));
}

bool open(QFile &file, QIODevice::OpenMode mode)
{
    constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The permissions passed to open() apply only to a file it creates; setPermissions() covers
    // one that already existed.
    return file.open(mode, ownerOnly) && file.setPermissions(ownerOnly);
}

} // namespace PrivateFile
