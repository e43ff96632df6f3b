/*
 * Appends text as one quoted JSON string, copying runs of ordinary bytes whole and escaping the
 * others singly.
 */
#include "JsonString.h"

namespace JsonString {

void append(QByteArray &json, QByteArrayView text)
{
    static constexpr char special[32] = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0};
    static constexpr char digits[] = "0123456789abcdef";
    json.append('"');
    // Start of the run not yet copied; each escaped byte moves it on.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative control
        // characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '"' && c != '\\' && c > 0x1f)
            continue;
        json.append(text.sliced(plain, i - plain));
        plain = i + 1;
        if (c == '"' || c == '\\') {
            json.append('\\').append(char(c));
        } else if (special[c]) {
            json.append('\\').append(special[c]);
        } else {
            const char escaped[] = {'\\', 'u', '0', '0', char('0' + (c >> 4)), digits[c & 0xf]};
            json.append(escaped, sizeof escaped);
        }
    }
    json.append(text.sliced(plain));
    json.append('"');
}

} // namespace JsonString
