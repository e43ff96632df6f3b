#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The [unlock] group of kaoqin.ini in the configuration folder: the hash strings of the
// unlock code (key "code") and the second unlock code (key "second-code").
class UnlockSettings
{
public:
    enum class Key { Code, SecondCode };

    explicit UnlockSettings(QString path = defaultPath());

    // $XDG_CONFIG_HOME/kaoqin/kaoqin.ini, or ~/.config/kaoqin/kaoqin.ini.
    static QString defaultPath();
    static QString keyName(Key key);
    // "unlock code" / "second unlock code", for messages.
    static QString title(Key key);

    const QString &path() const { return m_path; }
    // The stored text, or nullopt when the key is absent.
    std::optional<QByteArray> value(Key key) const;

    // Writes the key, leaving the file readable and writable by its owner only.
    // Throws KaoqinError when the file cannot be written.
    void setValue(Key key, const QByteArray &hash);
    void remove(Key key);

private:
    void write(Key key, const QByteArray *hash);

    QString m_path;
};
