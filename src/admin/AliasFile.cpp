/*
 * Adds a group to an ini file by writing text at its end. Nothing already there is parsed, so an
 * existing group of the same name goes unnoticed. Only values are quoted; group and key names are
 * written as given.
 */
#include "AliasFile.h"

#include "KaoqinError.h"
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Quoted where QSettings would otherwise cut or split the value (commas, semicolons,
// outer spaces).
QString iniValue(QString value)
{
    static const QRegularExpression special(QStringLiteral(R"(["\\,;=#])"));
    if (!value.isEmpty() && value == value.trimmed() && !value.contains(special))
        return value;
    // Backslashes go first; otherwise the ones added before quotes would be doubled as well.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'"', QStringLiteral("\\\""));
    return u'"' + value + u'"';
}

} // namespace

AliasFile::AliasFile(QString path)
    : m_path(std::move(path))
{
}

void AliasFile::append(const QString &name, const Keys &keys) const
{
    PrivateFile::makeFolderFor(m_path);
    QFile file(m_path);
    if (!PrivateFile::open(file, QIODevice::ReadWrite | QIODevice::Append))
        throw KaoqinError(tr("Cannot write %1: %2").arg(m_path, file.errorString()));
    QString text;
    if (file.size() > 0) {
        // Looks at the last byte to leave one blank line before the group, whether or not the file
        // ends in a newline. Append mode still writes at the end after this seek.
        file.seek(file.size() - 1);
        text = file.read(1) == "\n" ? QStringLiteral("\n") : QStringLiteral("\n\n");
    }
    text += u'[' + name + QStringLiteral("]\n");
    for (const auto &[key, value] : keys)
        text += key + u'=' + iniValue(value) + u'\n';
    if (file.write(text.toUtf8()) < 0 || !file.flush())
        throw KaoqinError(tr("Cannot write %1: %2").arg(m_path, file.errorString()));
}
