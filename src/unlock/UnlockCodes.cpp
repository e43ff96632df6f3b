/*
 * Checks typed entries against up to two configured hash strings. load() copies both hashes and
 * the file path out of the settings once, so later changes to the file need a new object. match()
 * turns an entry into bytes and verifies those, while problems() reports hashes that could never
 * match.
 */
#include "UnlockCodes.h"

#include "CodeHash.h"
#include "Gbk.h"
#include "KaoqinError.h"

#include <QCoreApplication>

UnlockCodes::UnlockCodes(std::optional<QByteArray> codeHash, std::optional<QByteArray> secondCodeHash,
                         QString source)
    : m_codeHash(std::move(codeHash))
    , m_secondCodeHash(std::move(secondCodeHash))
    , m_source(std::move(source))
{
}

UnlockCodes UnlockCodes::load(const UnlockSettings &settings)
{
    using Key = UnlockSettings::Key;
    return UnlockCodes(settings.value(Key::Code), settings.value(Key::SecondCode), settings.path());
}

UnlockCodes::Match UnlockCodes::match(QStringView entry) const
{
    if (!m_codeHash && !m_secondCodeHash)
        return Match::None;
    QByteArray bytes;
    try {
        bytes = Gbk::encode(entry);
    } catch (const InvalidValueError &) {
        return Match::None; // no code holds a character without bytes
    }
    // Two Chinese characters of two bytes each give 4 and go on; "123" gives 3 and stops before
    // any hashing.
    if (bytes.size() != codeBytes)
        return Match::None;
    // When both hashes accept the same entry, this order makes it the second code.
    if (m_secondCodeHash && CodeHash::verify(*m_secondCodeHash, bytes))
        return Match::SecondCode;
    if (m_codeHash && CodeHash::verify(*m_codeHash, bytes))
        return Match::Code;
    return Match::None;
}

QStringList UnlockCodes::problems() const
{
    QStringList found;
    const auto check = [&](const std::optional<QByteArray> &hash, UnlockSettings::Key key) {
        // An absent code is a valid configuration and gives no message.
        if (hash && !CodeHash::isWellFormed(*hash)) {
            const QString name = UnlockSettings::keyName(key);
            // %2 appears twice, so the second code's message ends in "set-second-code".
            found << QCoreApplication::translate("UnlockCodes", "%1: [unlock] %2 is not an Argon2id hash string, so it matches nothing; "
                                    "set it again with kaoqin-admin set-%2")
                         .arg(m_source, name);
        }
    };
    check(m_codeHash, UnlockSettings::Key::Code);
    check(m_secondCodeHash, UnlockSettings::Key::SecondCode);
    return found;
}
