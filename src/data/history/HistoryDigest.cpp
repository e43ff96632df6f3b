#include "HistoryDigest.h"

#include <openssl/sha.h>

#include <charconv>

namespace {

void appendLine(QByteArray &text, QByteArrayView part)
{
    text.append('\n');
    text.append(part);
}

} // namespace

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
    const auto written = std::to_chars(key, key + sizeof key, entry.rowKey);
    appendLine(m_text, QByteArrayView(key, written.ptr - key));
    appendLine(m_text, entry.before);
    appendLine(m_text, entry.after);

    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(m_text.constData()), size_t(m_text.size()), digest);
    static constexpr char digits[] = "0123456789abcdef";
    m_hex.resize(2 * SHA256_DIGEST_LENGTH);
    char *out = m_hex.data();
    for (const unsigned char byte : digest) {
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 0x0f];
    }
    return m_hex;
}
