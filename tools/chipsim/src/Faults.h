#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chipsim {

enum class FaultKind {
    Error,    // "#ER>>:" instead of the reply; the command is not carried out
    Silent,   // carried out, no reply
    Late,     // reply after `ms`
    Split,    // reply in two writes `ms` apart, cut in the middle
    Cut,      // reply cut in the middle; the second half leaves in front of the next reply
    Garbage,  // junk bytes (no '#', no ':') before the reply
    Nul,      // a zero byte before the reply
    BadSum,   // "checksum is:" reports the sum plus one
    Mismatch, // a register read answers the complement of the word
    HangUp,   // the pty goes away instead of the reply and a new one takes the link
    Reply,    // carried out, answered with `text` instead
    Short,    // only the first byte of the reply (talking modes)
    ErrBit,   // a status event with its error bit set, 00 01, instead of the reply (DTM)
};

struct FaultRule {
    std::string word;     // command word, "image", "checksum" or "*"
    uint32_t first = 1;   // occurrences first..last of that word, counted from 1
    uint32_t last = 1;    // 0: no end
    FaultKind kind = FaultKind::Error;
    uint32_t ms = 0;
    std::string text; // Reply: the bytes sent instead
};

// "WORD:OCC:KIND[=MS]" with OCC one of N, N-M, N+ or *; also "WORD:OCC:reply=TEXT" with TEXT
// in C escapes (\n, \r, \t, \xNN, \\).
std::optional<FaultRule> parseFaultRule(const std::string& text, std::string* error);
const char* faultKindName(FaultKind kind);

class FaultPlan {
public:
    // A rule counts the occurrences that come after it was added.
    void add(const FaultRule& rule);
    // Counts one occurrence of `word` and returns the rule that fires on it, if any.
    const FaultRule* fire(const std::string& word, uint32_t* occurrence);

private:
    struct Armed {
        FaultRule rule;
        uint32_t base; // occurrences already counted when the rule was added
    };
    std::vector<Armed> rules_;
    std::map<std::string, uint32_t> counts_;
    uint32_t total_ = 0;
};

// Reply texts changed by the faults that rewrite a reply.
std::string skewChecksumReply(const std::string& reply);
std::string mismatchReadReply(const std::string& reply);

} // namespace chipsim
