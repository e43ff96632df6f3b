#include "CodeHash.h"

#include "KaoqinError.h"

#include <sodium.h>

namespace {

// libsodium's interactive limits: one check stays well under a visible freeze.
constexpr unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void requireSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw KaoqinError(QStringLiteral("libsodium cannot be initialised"));
}

} // namespace

namespace CodeHash {

QByteArray create(const QByteArray &code)
{
    requireSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, code.constData(), quint64(code.size()), opsLimit, memLimit) != 0)
        throw KaoqinError(QStringLiteral("Not enough memory to hash the unlock code"));
    return QByteArray(hash);
}

bool isWellFormed(const QByteArray &hash)
{
    requireSodium();
    // needs_rehash decodes the whole string and answers -1 only when it cannot.
    return hash.size() < qsizetype(crypto_pwhash_STRBYTES) && !hash.contains('\0')
        && crypto_pwhash_argon2id_str_needs_rehash(hash.constData(), opsLimit, memLimit) != -1;
}

bool verify(const QByteArray &hash, const QByteArray &code)
{
    return isWellFormed(hash)
        && crypto_pwhash_str_verify(hash.constData(), code.constData(), quint64(code.size())) == 0;
}

} // namespace CodeHash
