#include "RestoreNote.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace RestoreNote {

// QJsonObject sorts its keys, so the text reads like {"entry":42,"file":"/b/x.db","hash":"ab12"},
// whatever the order here.
QString of(const BackupSummary &backup)
{
    const QJsonObject note{{QStringLiteral("file"), backup.path},
                           {QStringLiteral("entry"), backup.headEntry},
                           {QStringLiteral("hash"), backup.headHash}};
    return QString::fromUtf8(QJsonDocument(note).toJson(QJsonDocument::Compact));
}

} // namespace RestoreNote
