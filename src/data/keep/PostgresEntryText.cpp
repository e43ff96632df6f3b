/*
 * Rewrites a time and a flat JSON object into the exact text PostgreSQL would print for them, or
 * returns nothing when that text is not certain. time() checks the fixed positions and pads the
 * fraction. jsonb() checks the UTF-8 and gives the text to a FlatObject, which parses it in one
 * pass, sorts the members and prints them again. A FlatObject serves one call: its position only
 * moves forward, and its members are views of the input or of its own buffer. The bytes returned
 * are a copy and outlive both.
 */
#include "PostgresEntryText.h"

#include "JsonString.h"

#include <QDate>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>

namespace PostgresEntryText {

namespace {

// The number written in count digits, or -1 when one of them is not a digit. The caller makes sure
// the range lies within the text; with at most six digits the value fits an int.
int digitsAt(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A small reader of the one shape kaoqin writes: {"key": "text" | null | 12, ...}. A
// restore reads millions of these: the members are views of the text, or of one buffer
// of the strings whose escapes were resolved, not copies of their own.
class FlatObject
{
public:
    explicit FlatObject(QByteArrayView json)
        : m_json(json)
    {
        // Resolving escapes never lengthens a string, so the views into it stay valid.
        m_decoded.reserve(json.size());
    }

    // For example {"aa":1,"b":"x"} becomes {"b": "x", "aa": 1}. A nested object or array, true,
    // false, or anything after the closing brace gives nothing.
    std::optional<QByteArray> canonical()
    {
        QVarLengthArray<Member, 16> members;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (!take('}')) {
            do {
                // After a comma another key must follow, so {"a":1,} is refused when string()
                // finds no quote.
                skipSpace();
                const auto key = string();
                skipSpace();
                if (!key || !take(':'))
                    return std::nullopt;
                skipSpace();
                const auto value = scalar();
                if (!value)
                    return std::nullopt;
                members.append({*key, value->first, value->second});
                skipSpace();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skipSpace();
        if (m_at != m_json.size())
            return std::nullopt;
        // Length is counted in UTF-8 bytes and compared before content, so "b" comes before "aa".
        // memcmp compares bytes as unsigned, which keeps letters beyond ASCII after the ASCII
        // ones.
        std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) {
            if (a.key.size() != b.key.size())
                return a.key.size() < b.key.size();
            return std::memcmp(a.key.data(), b.key.data(), size_t(a.key.size())) < 0;
        });
        // jsonb keeps one of two equal keys; which one is its own affair.
        for (qsizetype i = 1; i < members.size(); ++i) {
            if (members[i].key == members[i - 1].key)
                return std::nullopt;
        }
        QByteArray out;
        out.reserve(m_json.size() + 2 * members.size() + 2);
        out += '{';
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i > 0)
                out += ", ";
            JsonString::append(out, members[i].key);
            out += ": ";
            if (members[i].text)
                JsonString::append(out, members[i].value);
            else
                out += members[i].value;
        }
        out += '}';
        return out;
    }

private:
    struct Member
    {
        QByteArrayView key; // its bytes, escapes resolved
        QByteArrayView value; // a text's bytes, or a number or null as printed
        // Tells the text "null" from the bare null, and "12" from 12, whose bytes are the same
        // once the quotes are gone.
        bool text;
    };

    void skipSpace()
    {
        while (m_at < m_json.size()
               && (m_json[m_at] == ' ' || m_json[m_at] == '\t' || m_json[m_at] == '\n' || m_json[m_at] == '\r'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at < m_json.size() && m_json[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Needs m_at within the text or at its end, which scalar() has checked. It does not look at
    // what follows the word: "nullx" is refused later, when canonical() finds neither a comma nor
    // a brace.
    bool takeWord(QByteArrayView word)
    {
        if (m_json.sliced(m_at).startsWith(word)) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    // The value's bytes and whether it is a text.
    std::optional<std::pair<QByteArrayView, bool>> scalar()
    {
        if (m_at >= m_json.size())
            return std::nullopt;
        if (m_json[m_at] == '"') {
            const auto text = string();
            if (!text)
                return std::nullopt;
            return std::pair(*text, true);
        }
        if (takeWord("null"))
            return std::pair(QByteArrayView("null"), false);
        // Whole numbers print as they are written; "-0", fractions and exponents do not.
        const qsizetype start = m_at;
        take('-');
        const qsizetype digits = m_at;
        while (m_at < m_json.size() && m_json[m_at] >= '0' && m_json[m_at] <= '9')
            ++m_at;
        const qsizetype count = m_at - digits;
        // Taken: 0, 7 and -5. Refused: no digits at all (which also catches true and nested
        // values), more than 15 digits, 007 for its leading zero, and -0, where the digits begin
        // after the start. The count is tested first, so m_json[digits] is read only when a digit
        // is there.
        if (count == 0 || count > 15 || (m_json[digits] == '0' && (count > 1 || digits != start)))
            return std::nullopt;
        if (m_at < m_json.size() && (m_json[m_at] == '.' || m_json[m_at] == 'e' || m_json[m_at] == 'E'))
            return std::nullopt;
        return std::pair(m_json.sliced(start, m_at - start), false);
    }

    std::optional<uint> hex4()
    {
        if (m_at + 4 > m_json.size())
            return std::nullopt;
        uint value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_json[m_at++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= uint(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= uint(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= uint(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // Writes one code point as one to four bytes: 0xe9 becomes c3 a9, and 0x1f600 becomes f0 9f 98
    // 80. string() has already refused lone surrogates, which have no valid UTF-8 form.
    static void appendUtf8(QByteArray &out, uint code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xc0 | (code >> 6));
            out += char(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += char(0xe0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        } else {
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        }
    }

    // The string's bytes, its escapes resolved: a view of the text where it has none.
    // Refused: control characters written as they are, \u0000 (jsonb takes none) and
    // halves of surrogate pairs.
    std::optional<QByteArrayView> string()
    {
        if (!take('"'))
            return std::nullopt;
        const qsizetype begin = m_at;
        qsizetype decodedFrom = -1; // where in m_decoded the string begins, once it has an escape
        // Start of the plain bytes not yet copied to m_decoded. In a\nb the "a" is copied at the
        // backslash and the "b" at the closing quote, with the newline added between them.
        qsizetype run = m_at;
        while (m_at < m_json.size()) {
            const char c = m_json[m_at];
            if (c != '"' && c != '\\') {
                // The cast matters: where char is signed, the bytes of a letter beyond ASCII are
                // negative and would be refused as control characters.
                if (uchar(c) < 0x20)
                    return std::nullopt;
                ++m_at;
                continue;
            }
            if (c == '"' && decodedFrom < 0) {
                ++m_at;
                // No escape was met, so the view is taken straight from the input, without either
                // quote.
                return m_json.sliced(begin, m_at - 1 - begin);
            }
            if (decodedFrom < 0)
                decodedFrom = m_decoded.size();
            m_decoded.append(m_json.sliced(run, m_at - run));
            ++m_at;
            if (c == '"')
                return QByteArrayView(m_decoded).sliced(decodedFrom);
            if (m_at >= m_json.size())
                return std::nullopt;
            switch (m_json[m_at++]) {
            case '"': m_decoded += '"'; break;
            case '\\': m_decoded += '\\'; break;
            case '/': m_decoded += '/'; break;
            case 'b': m_decoded += '\b'; break;
            case 'f': m_decoded += '\f'; break;
            case 'n': m_decoded += '\n'; break;
            case 'r': m_decoded += '\r'; break;
            case 't': m_decoded += '\t'; break;
            case 'u': {
                auto code = hex4();
                if (!code || *code == 0 || (*code >= 0xdc00 && *code <= 0xdfff))
                    return std::nullopt;
                if (*code >= 0xd800 && *code <= 0xdbff) {
                    if (!take('\\') || !take('u'))
                        return std::nullopt;
                    const auto low = hex4();
                    if (!low || *low < 0xdc00 || *low > 0xdfff)
                        return std::nullopt;
                    // The pair d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
                    code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
                }
                appendUtf8(m_decoded, *code);
                break;
            }
            default: return std::nullopt;
            }
            // The next plain stretch begins after the whole escape, however many bytes it took.
            run = m_at;
        }
        return std::nullopt;
    }

    QByteArrayView m_json;
    qsizetype m_at = 0;
    QByteArray m_decoded;
};

} // namespace

// The result is 26 bytes long: "2024-03-01 08:15:00.5" becomes "2024-03-01 08:15:00.500000". A
// length of 20 would be a point with no digits after it, and more than 26 would be more than
// microseconds.
std::optional<QByteArray> time(QByteArrayView text)
{
    // The date and time must be ones the server keeps as written: no 24:00:00, no leap second.
    if (text.size() < 19 || text.size() == 20 || text.size() > 26 || text[4] != '-' || text[7] != '-' || text[10] != ' '
        || text[13] != ':' || text[16] != ':' || (text.size() > 19 && text[19] != '.'))
        return std::nullopt;
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime clock(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
    // digitsAt() gives -1 for a bad part. QDate takes year -1 as a valid year before year 1, so
    // the year is checked as well; for the other parts -1 is invalid by itself.
    if (!date.isValid() || date.year() < 1 || !clock.isValid())
        return std::nullopt;
    QByteArray out = text.first(19).toByteArray();
    out += '.';
    if (text.size() > 19) {
        if (digitsAt(text, 20, text.size() - 20) < 0)
            return std::nullopt;
        out += text.sliced(20);
    }
    while (out.size() < 26)
        out += '0';
    return out;
}

std::optional<QByteArray> jsonb(QByteArrayView json)
{
    // The parser passes bytes from 0x80 up through unchecked, so broken UTF-8 has to be stopped
    // before it.
    if (!json.isValidUtf8())
        return std::nullopt;
    return FlatObject(json).canonical();
}

} // namespace PostgresEntryText
