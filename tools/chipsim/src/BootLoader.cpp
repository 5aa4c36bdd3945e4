/*
 * Cuts the received byte stream into units and answers each one against the chip memory, without
 * doing any I/O. Bytes gather in pending_, next() takes one unit off the front as mode_ dictates,
 * and execute() returns the reply together with the delay and rate change for the caller to apply.
 * An accepted download command moves mode_ to Image, the image moves it to Checksum, and the
 * checksum moves it back. Each unit must therefore be executed or abandoned before next() is
 * called again, or the bytes behind it are cut under the wrong mode.
 */
#include "BootLoader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace chipsim {

namespace {

constexpr const char* kOk = "#OK>>:";
constexpr const char* kEr = "#ER>>:";

struct WordForm {
    const char* word;
    // Arguments that must arrive before the command counts as complete.
    int fields;
};

// No word is a prefix of another, so the first match is the only one.
constexpr WordForm kWords[] = {
    {"rdrev", 0}, {"clock48", 0}, {"er512", 0}, {"er256", 0},
    {"uarts", 1}, {"era4k", 1},   {"er32k", 1}, {"er64k", 1},
    {"rdreg", 1}, {"ufifo", 1},   {"write", 2}, {"wrrsd", 2},
    {"cpnum", 1}, {"apnum", 1},   {"num", 1},
    {"cpbin", 4}, {"apbin", 4},   {"bin", 4},
};

bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

bool parseDecimal(const std::string& text, uint32_t* value)
{
    // Ten digits hold any 32-bit value and cannot overflow the 64-bit sum, so the range check
    // below is reliable.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    *value = uint32_t(v);
    return true;
}

std::string hex8(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(v));
    return buf;
}

} // namespace

bool parseHexWord(const std::string& text, uint32_t* value)
{
    std::string t = text;
    // A bare "0x" keeps its prefix and fails on the 'x' below.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    // Leading zeros do not count towards the eight digits: "0x0011004000" is accepted as 11004000.
    size_t first = t.find_first_not_of('0');
    std::string digits = first == std::string::npos ? "0" : t.substr(first);
    if (t.empty() || digits.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * 16 + uint32_t(d);
    }
    *value = v;
    return true;
}

// Keeps a reference to the memory, which must outlive the loader.
BootLoader::BootLoader(ChipModel model, ChipMemory& memory, Timing timing)
    : model_(model), memory_(memory), timing_(timing)
{
}

void BootLoader::feed(const char* data, size_t length) { pending_.append(data, length); }

void BootLoader::reset()
{
    // The 48 MHz setting and the memory contents survive a reset.
    pending_.clear();
    mode_ = Mode::Command;
}

std::optional<Command> BootLoader::next(bool quiet)
{
    // Segment bytes are cut by count alone, so blanks and command words inside them are data and a
    // quiet line ends nothing. A size of 0 yields an empty image at once.
    if (mode_ == Mode::Image) {
        if (pending_.size() < imageSize_)
            return std::nullopt;
        Command c{"image", {}, pending_.substr(0, imageSize_)};
        pending_.erase(0, imageSize_);
        return c;
    }
    if (mode_ == Mode::Checksum) {
        size_t skip = 0;
        while (skip < pending_.size() && isBlank(pending_[skip]))
            ++skip;
        pending_.erase(0, skip);
        // 8 digits end the text at once; shorter texts (no leading zeros) end at a blank or the gap.
        size_t n = 0;
        while (n < pending_.size() && n < 8 && std::isxdigit(static_cast<unsigned char>(pending_[n])))
            ++n;
        bool ended = n == 8 || (n > 0 && n < pending_.size() && isBlank(pending_[n]))
                     || (n > 0 && n == pending_.size() && quiet);
        if (ended) {
            Command c{"checksum", {pending_.substr(0, n)}, pending_.substr(0, n)};
            // A blank after the digits stays pending; the next call skips it.
            pending_.erase(0, n);
            return c;
        }
        // Nothing but leading blanks has been removed here, so "er512 " arriving in place of a
        // checksum, whose 'e' passes as a hex digit, is still whole for nextCommand().
        if (pending_.empty() || (n == pending_.size() && !quiet))
            return std::nullopt;
        mode_ = Mode::Command; // something else came instead of the checksum
    }
    return nextCommand(quiet);
}

std::optional<Command> BootLoader::nextCommand(bool quiet)
{
    size_t start = 0;
    while (start < pending_.size() && isBlank(pending_[start]))
        ++start;
    pending_.erase(0, start);
    if (pending_.empty())
        return std::nullopt;

    const WordForm* form = nullptr;
    bool maybe = false;
    for (const WordForm& w : kWords) {
        size_t n = std::strlen(w.word);
        if (pending_.compare(0, n, w.word) == 0) {
            form = &w;
            break;
        }
        // Text that could still grow into a known word has to wait: "er2" may become "er256".
        if (pending_.size() < n && std::string(w.word).compare(0, pending_.size(), pending_) == 0)
            maybe = true;
    }

    if (!form) {
        if (maybe && !quiet)
            return std::nullopt;
        size_t blank = 0;
        while (blank < pending_.size() && !isBlank(pending_[blank]))
            ++blank;
        if (blank == pending_.size() && !quiet)
            return std::nullopt;
        // Unknown text is dropped one blank-delimited piece at a time, so "foo bar " gives two
        // units, each answered with #ER.
        size_t used = blank < pending_.size() ? blank + 1 : blank;
        Command c{"", {}, pending_.substr(0, used)};
        pending_.erase(0, used);
        return c;
    }

    Command c;
    c.word = form->word;
    size_t pos = std::strlen(form->word);
    bool complete = form->fields == 0;
    if (complete) {
        // Keep the closing blank with the word, so a transcript tells "er512 " from "er512".
        if (pos == pending_.size() && !quiet)
            return std::nullopt;
        if (pos < pending_.size() && pending_[pos] == ' ')
            ++pos;
    }
    while (!complete) {
        // Blanks before a field are optional: "rdreg11004000 " has its argument directly after the
        // word.
        size_t p = pos;
        while (p < pending_.size() && pending_[p] == ' ')
            ++p;
        size_t end = p;
        while (end < pending_.size() && !isBlank(pending_[end]))
            ++end;
        if (end == p) { // nothing more yet
            if (!quiet)
                return std::nullopt;
            break;
        }
        c.args.push_back(pending_.substr(p, end - p));
        pos = end;
        // The last field needs a closing blank or a quiet line, since more digits could follow.
        // "write 2000 ff " completes at once with 14 raw bytes; without the final blank it waits.
        if (int(c.args.size()) == form->fields) {
            if (end < pending_.size()) {
                pos = end + 1; // the closing blank belongs to the command
                complete = true;
            } else if (quiet) {
                complete = true;
            } else {
                return std::nullopt;
            }
        } else if (end == pending_.size() && !quiet) {
            return std::nullopt;
        }
    }
    if (!complete) {
        // Too few fields when the line went quiet.
        c.word.clear();
        // Takes everything pending, so the remains of a broken command are not read as the start
        // of the next one.
        pos = pending_.size();
    }
    c.raw = pending_.substr(0, pos);
    pending_.erase(0, pos);
    return c;
}

Outcome BootLoader::execute(const Command& c)
{
    const std::string& w = c.word;
    uint32_t a = 0, v = 0;
    // next() hands out a known word only with its full field count, so at() does not throw for its
    // commands.
    auto arg = [&](size_t i) -> const std::string& { return c.args.at(i); };

    if (w == "image" || w == "checksum")
        return download(c);
    if (w == "rdrev")
        return {model_ == ChipModel::First ? kOk : kEr};
    if (w == "clock48") {
        if (model_ != ChipModel::First)
            return {kEr};
        clock48_ = true;
        return {kOk};
    }
    if (w == "uarts") {
        if (!parseDecimal(arg(0), &v) || v == 0 || v > 3000000)
            return {kEr};
        // The first model reaches the two highest rates only on the 48 MHz clock.
        if (model_ == ChipModel::First && v > 921600 && !clock48_)
            return {kEr};
        Outcome o{kOk};
        o.newBaud = v;
        return o;
    }
    if (w == "er512" || w == "er256") {
        memory_.erase(0, w == "er512" ? 0x80000 : 0x40000);
        return {kOk, uint32_t(timing_.eraseChipMs)};
    }
    if (w == "era4k" || w == "er32k" || w == "er64k") {
        if (!parseHexWord(arg(0), &a) || a >= ChipMemory::kFlashSize)
            return {kEr};
        uint32_t size = w == "era4k" ? 0x1000 : w == "er32k" ? 0x8000 : 0x10000;
        // Rounds down to the start of the block, which works because the sizes are powers of two:
        // era4k at 0x2345 erases from 0x2000.
        memory_.erase(a & ~(size - 1), size);
        return {kOk, uint32_t(w == "era4k" ? timing_.eraseSectorMs : timing_.eraseBlockMs)};
    }
    if (w == "write" || w == "wrrsd") {
        // Only the first model knows the "wrrsd" form.
        if (w == "wrrsd" && model_ != ChipModel::First)
            return {kEr};
        if (!parseHexWord(arg(0), &a) || !parseHexWord(arg(1), &v))
            return {kEr};
        memory_.writeWord(a, v);
        return {kOk};
    }
    if (w == "rdreg") {
        if (!parseHexWord(arg(0), &a))
            return {kEr};
        return {"=0x" + hex8(memory_.readWord(a)) + kOk};
    }
    if (w == "ufifo")
        return {parseDecimal(arg(0), &v) ? kOk : kEr};
    if (w == "cpnum" || w == "apnum" || w == "num") {
        // "ffffffff" announces an open-ended count.
        if (!parseDecimal(arg(0), &v) && arg(0) != "ffffffff")
            return {kEr};
        return {kOk};
    }
    if (w == "cpbin" || w == "apbin" || w == "bin") {
        uint32_t size = 0, run = 0;
        if (!parseHexWord(arg(1), &a) || !parseHexWord(arg(2), &size) || !parseHexWord(arg(3), &run))
            return {kEr};
        // Added in 64 bits, because address 0xffffffff with size 1 would wrap to 0 in 32 bits and
        // pass.
        if (uint64_t(a) + size > ChipMemory::kFlashSize)
            return {kEr};
        // Set only after all checks, so a refused download leaves the loader reading commands. The
        // reply carries no prompt; that comes with the checksum's answer.
        mode_ = Mode::Image;
        imageAddress_ = a;
        imageSize_ = size;
        return {"by hex mode:\n"};
    }
    return {kEr};
}

Outcome BootLoader::download(const Command& c)
{
    if (c.word == "image") {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.raw.data());
        memory_.program(imageAddress_, bytes, c.raw.size());
        // Plain byte sum modulo 2^32: bytes 01 02 ff give "checksum is:0x00000102".
        uint32_t sum = 0;
        for (uint8_t b : c.raw)
            sum += b;
        imageSum_ = sum;
        mode_ = Mode::Checksum;
        // The delay scales with the size and drops fractions: 2048 bytes at 1.6 ms per KB give 3
        // ms.
        return {"checksum is:0x" + hex8(sum) + "\n", uint32_t(timing_.programMsPerKb * double(c.raw.size()) / 1024.0)};
    }
    // The download ends whether or not the sums agree; a mismatch answers #ER but leaves the
    // programmed bytes in memory.
    mode_ = Mode::Command;
    uint32_t v = 0;
    // Compared as numbers, so "102" matches a sum of 00000102.
    return {parseHexWord(c.args.at(0), &v) && v == imageSum_ ? kOk : kEr};
}

} // namespace chipsim
