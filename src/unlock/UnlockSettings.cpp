/*
 * Reads and writes the unlock hashes in an INI file. Each call opens its own QSettings on the
 * stored path, so value() sees what an earlier write left there. setValue() and remove() share
 * write(), which prepares the folder and file before QSettings touches them and throws if the
 * result cannot be stored.
 */
#include "UnlockSettings.h"

#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString group = QStringLiteral("unlock");

QString settingsKey(UnlockSettings::Key key)
{
    return group + u'/' + UnlockSettings::keyName(key);
}

} // namespace

UnlockSettings::UnlockSettings(QString path)
    : m_path(std::move(path))
{
}

QString UnlockSettings::defaultPath()
{
    return DatabaseConfig::configDirectory() + QStringLiteral("/kaoqin.ini");
}

QString UnlockSettings::keyName(Key key)
{
    return key == Key::Code ? QStringLiteral("code") : QStringLiteral("second-code");
}

QString UnlockSettings::title(Key key)
{
    return key == Key::Code ? QStringLiteral("unlock code") : QStringLiteral("second unlock code");
}

std::optional<QByteArray> UnlockSettings::value(Key key) const
{
    const QSettings settings(m_path, QSettings::IniFormat);
    // Only a missing key gives nullopt; a key present with no text gives an empty array.
    if (!settings.contains(settingsKey(key)))
        return std::nullopt;
    // For example, "m=1,t=2,p=3" comes back as three strings, and joining them restores the two
    // commas.
    const QVariant stored = settings.value(settingsKey(key));
    // A hash written by hand without quotes reads back split at its commas.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(u',').toLatin1();
    return stored.toString().toLatin1();
}

void UnlockSettings::setValue(Key key, const QByteArray &hash)
{
    write(key, &hash);
}

void UnlockSettings::remove(Key key)
{
    write(key, nullptr);
}

// A null hash removes the key.
void UnlockSettings::write(Key key, const QByteArray *hash)
{
    PrivateFile::makeFolderFor(m_path);
    // Create or tighten the file first: QSettings keeps the permissions it finds.
    QFile file(m_path);
    // Append keeps the settings already in the file; WriteOnly alone would truncate it.
    if (!PrivateFile::open(file, QIODevice::WriteOnly | QIODevice::Append))
        throw KaoqinError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
    file.close();

    QSettings settings(m_path, QSettings::IniFormat);
    if (hash)
        settings.setValue(settingsKey(key), QString::fromLatin1(*hash));
    else
        settings.remove(settingsKey(key));
    // Writes now rather than in the destructor, so that status() below can still report a failure
    // to the caller.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw KaoqinError(QStringLiteral("Cannot write %1").arg(m_path));
}
