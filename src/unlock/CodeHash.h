#pragma once

#include <QByteArray>

// Argon2id hash strings of unlock codes (libsodium's crypto_pwhash_str format), so that
// no code is ever stored in the clear.
namespace CodeHash {

// A new hash string of the code's bytes, with libsodium's interactive limits.
// Throws KaoqinError when libsodium cannot work (no memory for the hash).
QByteArray create(const QByteArray &code);

// Whether the text is an Argon2id hash string that verify() can check.
bool isWellFormed(const QByteArray &hash);

// Whether the code's bytes match the hash; false for a malformed hash.
bool verify(const QByteArray &hash, const QByteArray &code);

} // namespace CodeHash
