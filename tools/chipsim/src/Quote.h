#pragma once

#include <string>

namespace chipsim {

// Printable form of bytes for the transcript: "..." with C escapes (\r \n \t \" \\ \xNN).
std::string quoteBytes(const std::string& bytes);
// Inverse of quoteBytes for the text between the quotes.
std::string unquoteBytes(const std::string& text);

} // namespace chipsim
