/*
 * Turns raw bytes into printable text and back. Quoting adds the surrounding quotes, while
 * unquoting expects them to be gone already.
 */
#include "Quote.h"

#include <cstdio>
#include <cstdlib>

namespace chipsim {

std::string quoteBytes(const std::string& bytes)
{
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up compare as 128 to 255 and take the hex branch.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c));
                out += buf;
            }
        }
    }
    return out + "\"";
}

std::string unquoteBytes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char e = text[++i];
        if (e == 'r') out += '\r';
        else if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'x' && i + 2 < text.size()) {
            // With i on the x of \x41, the two digits after it give 'A'.
            out += char(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else out += e;
    }
    return out;
}

} // namespace chipsim
