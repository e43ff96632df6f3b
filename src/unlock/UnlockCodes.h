#pragma once

#include "UnlockSettings.h"

#include <QByteArray>
#include <QStringList>
#include <QStringView>

#include <optional>

// The two unlock codes as configured, held as hash strings; entries are checked against
// them. An absent code matches nothing; so does a setting that is not a valid hash.
class UnlockCodes
{
public:
    // Four GBK bytes: four digits or letters, or two Chinese characters.
    static constexpr int codeBytes = 4;

    enum class Match { None, Code, SecondCode };

    // No code configured.
    UnlockCodes() = default;
    UnlockCodes(std::optional<QByteArray> codeHash, std::optional<QByteArray> secondCodeHash,
                QString source = QStringLiteral("kaoqin.ini"));
    static UnlockCodes load(const UnlockSettings &settings = UnlockSettings());

    // The second code is compared first, then the code; exact, byte for byte in GBK.
    Match match(QStringView entry) const;

    bool hasCode() const { return m_codeHash.has_value(); }
    // Settings that are present but not valid hash strings, one message each (no values).
    QStringList problems() const;

private:
    std::optional<QByteArray> m_codeHash;
    std::optional<QByteArray> m_secondCodeHash;
    QString m_source;
};
