/*
 * Parses textual fault rules and decides, unit by unit, which rule fires. parseFaultRule turns a
 * text into an occurrence range and a kind, FaultPlan::add arms it against the counters as they
 * stand, and fire advances those counters and looks for a match. The plan only picks the rule;
 * carrying it out is up to the caller, with two helpers here that falsify the hex number in a
 * reply.
 */
#include "Faults.h"

#include "Quote.h"

#include <cstdio>
#include <cstdlib>

namespace chipsim {

namespace {

struct KindName {
    const char* name;
    FaultKind kind;
    uint32_t defaultMs;
};

constexpr KindName kKinds[] = {
    {"er", FaultKind::Error, 0},       {"silent", FaultKind::Silent, 0},
    {"late", FaultKind::Late, 1500},   {"split", FaultKind::Split, 20},
    {"cut", FaultKind::Cut, 0},
    {"garbage", FaultKind::Garbage, 0}, {"nul", FaultKind::Nul, 0},
    {"badsum", FaultKind::BadSum, 0},  {"mismatch", FaultKind::Mismatch, 0},
    {"hangup", FaultKind::HangUp, 0},    {"reply", FaultKind::Reply, 0},
    {"short", FaultKind::Short, 0},      {"errbit", FaultKind::ErrBit, 0},
};

bool toNumber(const std::string& s, uint32_t* out)
{
    // Nine digits at most keep the value below 2^32, so the conversion cannot overflow. On failure
    // *out keeps its old value, which the callers rely on for defaults.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9)
        return false;
    *out = uint32_t(std::strtoul(s.c_str(), nullptr, 10));
    return true;
}

// Rewrites the 8 hex digits that follow `marker` in `reply` with `f` applied.
template <class F>
std::string rewriteHex(const std::string& reply, const char* marker, F f)
{
    size_t p = reply.find(marker);
    // A reply without the marker, or with fewer than 8 characters after it, comes back unchanged.
    // Otherwise its length stays the same.
    if (p == std::string::npos || p + std::char_traits<char>::length(marker) + 8 > reply.size())
        return reply;
    p += std::char_traits<char>::length(marker);
    uint32_t v = uint32_t(std::strtoul(reply.substr(p, 8).c_str(), nullptr, 16));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(f(v)));
    return reply.substr(0, p) + buf + reply.substr(p + 8);
}

} // namespace

const char* faultKindName(FaultKind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

std::optional<FaultRule> parseFaultRule(const std::string& text, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<FaultRule> {
        if (error)
            *error = "bad fault \"" + text + "\": " + why;
        return std::nullopt;
    };
    // Only the first two colons separate fields, so a reply text may contain colons itself.
    size_t c1 = text.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    if (c2 == std::string::npos)
        return fail("expected WORD:OCC:KIND");
    FaultRule r;
    r.word = text.substr(0, c1);
    std::string occ = text.substr(c1 + 1, c2 - c1 - 1);
    std::string kind = text.substr(c2 + 1);
    if (r.word.empty())
        return fail("empty word");

    // A last of 0 means no end: "*" gives 1..0, "3+" gives 3..0, "2-4" gives 2..4 and "5" gives
    // 5..5.
    if (occ == "*") {
        r.first = 1;
        r.last = 0;
    } else if (!occ.empty() && occ.back() == '+') {
        if (!toNumber(occ.substr(0, occ.size() - 1), &r.first))
            return fail("bad occurrence");
        r.last = 0;
    } else if (size_t dash = occ.find('-'); dash != std::string::npos) {
        if (!toNumber(occ.substr(0, dash), &r.first) || !toNumber(occ.substr(dash + 1), &r.last))
            return fail("bad occurrence");
    } else {
        if (!toNumber(occ, &r.first))
            return fail("bad occurrence");
        r.last = r.first;
    }
    if (r.first == 0 || (r.last != 0 && r.last < r.first))
        return fail("occurrences count from 1");

    // Must come before the general split at '=', since the text is free-form and may hold '=' too.
    if (kind.rfind("reply=", 0) == 0) {
        r.kind = FaultKind::Reply;
        r.text = unquoteBytes(kind.substr(6));
        return r;
    }
    std::string ms;
    if (size_t eq = kind.find('='); eq != std::string::npos) {
        ms = kind.substr(eq + 1);
        kind = kind.substr(0, eq);
    }
    for (const KindName& k : kKinds) {
        if (kind != k.name)
            continue;
        r.kind = k.kind;
        r.ms = k.defaultMs;
        // "late" keeps 1500 from the table and "late=200" replaces it.
        if (!ms.empty() && !toNumber(ms, &r.ms))
            return fail("bad time");
        return r;
    }
    return fail("unknown kind \"" + kind + "\"");
}

void FaultPlan::add(const FaultRule& rule)
{
    // The base is the count so far: after three "write" units a new "write:1:er" gets base 3 and
    // fires on the fourth, where 4 - 3 = 1.
    rules_.push_back({rule, rule.word == "*" ? total_ : counts_[rule.word]});
}

const FaultRule* FaultPlan::fire(const std::string& word, uint32_t* occurrence)
{
    uint32_t n = ++counts_[word];
    uint32_t all = ++total_;
    if (occurrence)
        *occurrence = n;
    // The first matching rule in order of adding wins. Rules behind it still see the unit as
    // counted, because the counters moved before the search. The returned pointer points into
    // rules_, so a later add may invalidate it.
    for (const Armed& a : rules_) {
        const FaultRule& r = a.rule;
        if (r.word != word && r.word != "*")
            continue;
        // "*" rules count every unit received, word rules their own word.
        uint32_t k = (r.word == "*" ? all : n) - a.base;
        if (k >= r.first && (r.last == 0 || k <= r.last))
            return &r;
    }
    return nullptr;
}

std::string skewChecksumReply(const std::string& reply)
{
    // The sum wraps, so ffffffff becomes 00000000.
    return rewriteHex(reply, "checksum is:0x", [](uint32_t v) { return v + 1; });
}

std::string mismatchReadReply(const std::string& reply)
{
    return rewriteHex(reply, "=0x", [](uint32_t v) { return ~v; });
}

} // namespace chipsim
