/*
 * Joins the previous hash and the fields of an entry into one text, hashes it and writes the
 * result as hex digits. The text, the hex buffer and the context are overwritten by each call, so
 * a caller that keeps a result must copy it, and threads cannot share an object.
 */
#include "HistoryDigest.h"

#include "KaoqinError.h"

#include <QCoreApplication>

#include <openssl/evp.h>

#include <charconv>

namespace {

// The line feed goes before the part, so an empty field still takes up its line and later fields
// keep their place.
void appendLine(QByteArray &text, QByteArrayView part)
{
    text.append('\n');
    text.append(part);
}

// Fetched once: OpenSSL looks an algorithm up by name on every call of its one-shot SHA256().
const EVP_MD *sha256()
{
    static EVP_MD *const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm;
}

[[noreturn]] void cannotHash()
{
    throw KaoqinError(QCoreApplication::translate("HistoryDigest", "The crypto library cannot compute SHA-256 hashes"));
}

} // namespace

HistoryDigest::HistoryDigest()
    : m_context(EVP_MD_CTX_new())
{
}

HistoryDigest::~HistoryDigest()
{
    EVP_MD_CTX_free(m_context);
}

const QByteArray &HistoryDigest::of(QByteArrayView previous, const HistoryEntryBytes &entry)
{
    // Not the entry's number: an entry put in between shows as such, whatever number it took.
    m_text.resize(0);
    m_text.append(previous);
    appendLine(m_text, entry.at);
    appendLine(m_text, entry.host);
    appendLine(m_text, entry.osUser);
    appendLine(m_text, entry.dbRole);
    appendLine(m_text, entry.action);
    char key[24];
    // The longest value, -9223372036854775808, has 20 characters and fits. to_chars() writes no
    // terminating zero, so the length comes from the end pointer.
    const auto written = std::to_chars(key, key + sizeof key, entry.rowKey);
    appendLine(m_text, QByteArrayView(key, written.ptr - key));
    appendLine(m_text, entry.before);
    appendLine(m_text, entry.after);
    if (!entry.reverts.isNull())
        appendLine(m_text, entry.reverts);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A context that could not be allocated in the constructor is reported here. Initialising
    // again makes the context ready for the next text.
    if (!m_context || !sha256() || !EVP_DigestInit_ex2(m_context, sha256(), nullptr)
        || !EVP_DigestUpdate(m_context, m_text.constData(), size_t(m_text.size()))
        || !EVP_DigestFinal_ex(m_context, digest, &length))
        cannotHash();
    static constexpr char digits[] = "0123456789abcdef";
    m_hex.resize(2 * qsizetype(length));
    char *out = m_hex.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = digits[digest[i] >> 4];
        *out++ = digits[digest[i] & 0x0f];
    }
    return m_hex;
}
