#pragma once

#include <QFile>
#include <QString>

// Files of the user's own (database names, unlock hashes, the database): folders made
// when missing, files that only their owner may read and write.
namespace PrivateFile {

// Makes the folder that is to hold path; throws KaoqinError naming it when it cannot.
void makeFolderFor(const QString &path);

// Opens the file, creating it readable and writable by its owner only, and makes an
// existing one so too. False on failure, with the file's errorString().
bool open(QFile &file, QIODevice::OpenMode mode);

} // namespace PrivateFile
