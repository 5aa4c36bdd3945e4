/*
 * Provides the modes that answer in place of the boot loader, and reads the options that set them
 * up. A talker gets received bytes through feed, which returns answer units with a word for the
 * fault rules. Bytes it sends unasked come from produce, and nextDue tells the caller when to ask
 * again. Half requests and counters live inside the talker, so a fresh one from makeTalker starts
 * from nothing.
 */
#include "Talker.h"

#include "Quote.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace chipsim {

namespace {

using Clock = std::chrono::steady_clock;

class EchoTalker : public Talker {
public:
    const char* name() const override { return "echo"; }
    // One unit for each chunk, however the bytes were split, so faults count chunks here.
    std::vector<TalkUnit> feed(const std::string& bytes) override { return {{"echo", bytes}}; }
};

// Answers each request of its table when the request has arrived; other bytes are
// dropped once no request can still start in them.
class LineTalker : public Talker {
public:
    explicit LineTalker(std::vector<std::pair<std::string, std::string>> rules) : rules_(std::move(rules)) {}
    const char* name() const override { return "lines"; }
    std::vector<TalkUnit> feed(const std::string& bytes) override
    {
        pending_ += bytes;
        std::vector<TalkUnit> units;
        for (;;) {
            size_t best = std::string::npos;
            const std::pair<std::string, std::string>* rule = nullptr;
            for (const auto& r : rules_) {
                size_t p = pending_.find(r.first);
                // An empty request would match at 0 each time and remove nothing, so the loop
                // would not end.
                if (!r.first.empty() && p != std::string::npos && p < best) {
                    best = p;
                    rule = &r;
                }
            }
            if (!rule)
                break;
            units.push_back({"line", rule->second});
            // Removes the unmatched bytes in front along with the request.
            pending_.erase(0, best + rule->first.size());
        }
        // Unmatched bytes stay, so a request split over two chunks still matches, but only the
        // last 4096 are kept: of 5000 the first 904 go.
        if (pending_.size() > 4096)
            pending_.erase(0, pending_.size() - 4096);
        return units;
    }

private:
    std::vector<std::pair<std::string, std::string>> rules_;
    std::string pending_;
};

// An endless run of numbers "00000000,00000001,..." at a set rate, so a reader can tell
// a lost or doubled byte.
class StreamTalker : public Talker {
public:
    // The rate counts from construction, and a limit of 0 means endless.
    StreamTalker(double rate, uint64_t limit) : rate_(rate), limit_(limit), start_(Clock::now()) {}
    const char* name() const override { return "stream"; }
    std::vector<TalkUnit> feed(const std::string&) override { return {}; }
    std::string produce(Time now) override
    {
        // Works out the total due since the start rather than since the last call, so late calls
        // catch up and rounding does not add up. At 20000 bytes a second, 50 ms after the start,
        // 1000 bytes are due.
        double seconds = std::chrono::duration<double>(now - start_).count();
        uint64_t due = uint64_t(seconds * rate_);
        if (limit_ && due > limit_)
            due = limit_;
        std::string out;
        while (sent_ < due) {
            if (text_.empty()) {
                char buf[16];
                // The remainder keeps the number to eight digits, so each piece is 9 bytes with
                // its comma.
                std::snprintf(buf, sizeof buf, "%08u,", unsigned(number_++ % 100000000u));
                text_ = buf;
            }
            // A number may be cut anywhere; its rest waits in text_. With 10 bytes due, the first
            // number goes out whole, followed by the first digit of the second.
            size_t n = size_t(std::min<uint64_t>(text_.size(), due - sent_));
            out += text_.substr(0, n);
            text_.erase(0, n);
            sent_ += n;
        }
        return out;
    }
    std::optional<Time> nextDue() const override
    {
        // Without a due time the loop no longer wakes up for a finished stream.
        if (limit_ && sent_ >= limit_)
            return std::nullopt;
        // Asks again every 5 ms, which is about 100 bytes at a rate of 20000.
        return Clock::now() + std::chrono::milliseconds(5);
    }

private:
    double rate_;
    uint64_t limit_;
    Time start_;
    uint64_t sent_ = 0;
    uint32_t number_ = 0;
    std::string text_;
};

// High byte first: 0x8064 becomes 80 64.
std::string word16(uint32_t value)
{
    return std::string{char((value >> 8) & 0xFF), char(value & 0xFF)};
}

// Direct Test Mode over the two-wire UART: each two-byte command word (high byte first)
// is answered by one event.
class DtmTalker : public Talker {
public:
    explicit DtmTalker(const TalkOptions& o) : o_(o) {}
    const char* name() const override { return "dtm"; }
    std::vector<TalkUnit> feed(const std::string& bytes) override
    {
        pending_ += bytes;
        std::vector<TalkUnit> units;
        // A single byte stays in pending_ until its partner comes.
        while (pending_.size() >= 2) {
            uint8_t b0 = uint8_t(pending_[0]), b1 = uint8_t(pending_[1]);
            pending_.erase(0, 2);
            units.push_back(answer(b0, b1));
        }
        return units;
    }
    std::string produce(Time now) override
    {
        std::string out;
        // Makes up for each interval missed since the last call. The next time is counted from the
        // one before and not from now, so the reports do not drift.
        while (reporting_ && now >= nextReport_) {
            const uint32_t values[] = {o_.dtmCount, o_.dtmFoff, o_.dtmRssi, o_.dtmCarrier};
            // Reports take turns: count, offset, RSSI, carrier. Bit 15 marks them and leaves 15
            // bits for the value, so 512 goes out as 0x8200.
            out += word16(0x8000 | (values[reportIndex_++ % 4] & 0x7FFF));
            nextReport_ += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double, std::milli>(o_.dtmReportMs));
        }
        return out;
    }
    std::optional<Time> nextDue() const override
    {
        if (!reporting_)
            return std::nullopt;
        return nextReport_;
    }

private:
    // The top two bits of the first byte choose the kind of command. The words returned with each
    // answer are what fault rules are counted by.
    TalkUnit answer(uint8_t b0, uint8_t b1)
    {
        const std::string ok = word16(0x0000);
        switch (b0 >> 6) {
        case 0: {
            int control = b0 & 0x3F;
            // Only control 0 with parameter 0 resets; other setups are accepted without being
            // stored.
            if (control == 0 && b1 == 0) {
                receiving_ = reporting_ = false;
                return {"reset", ok};
            }
            return {control == 2 ? "phy" : "setup", ok};
        }
        // Remembered for the test end, which reports a count after a receiver test but not after a
        // transmitter test.
        case 1: receiving_ = true; return {"rx", ok};
        case 2: receiving_ = false; return {"tx", ok};
        default: break;
        }
        if (b0 == 0xFF) {
            // The low two bits of the second byte are ignored: 0x08 to 0x0B all ask for the RSSI.
            switch (b1 >> 2) {
            case 0: return {"query", word16(o_.dtmFoff & 0x7FFF)};
            case 1: return {"query", word16(o_.dtmTpcal & 0x7FFF)};
            case 2: return {"query", word16(o_.dtmRssi & 0x7FFF)};
            case 3: return {"query", word16(o_.dtmCarrier & 0x7FFF)};
            case 4:
                // Reports start only while a receiver test is running, and the first one comes a
                // full interval later.
                reporting_ = receiving_;
                reportIndex_ = 0;
                nextReport_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double, std::milli>(o_.dtmReportMs));
                return {"query", ok};
            // An unknown query gets a status word with its lowest bit set.
            default: return {"query", word16(0x0001)};
            }
        }
        // Test end: a packet report with the number of packets the receiver counted.
        const uint32_t count = receiving_ ? o_.dtmCount : 0;
        receiving_ = reporting_ = false;
        return {"end", word16(0x8000 | (count & 0x7FFF))};
    }

    TalkOptions o_;
    std::string pending_;
    bool receiving_ = false;
    bool reporting_ = false;
    int reportIndex_ = 0;
    Time nextReport_{};
};

} // namespace

// Must name the same modes as makeTalker; "boot" is left out because it has no talker.
bool isTalkMode(const std::string& name)
{
    return name == "echo" || name == "lines" || name == "stream" || name == "dtm";
}

std::unique_ptr<Talker> makeTalker(const std::string& name, const TalkOptions& o)
{
    if (name == "echo")
        return std::make_unique<EchoTalker>();
    if (name == "lines")
        return std::make_unique<LineTalker>(o.lines);
    if (name == "stream")
        return std::make_unique<StreamTalker>(o.streamRate, o.streamLimit);
    if (name == "dtm")
        return std::make_unique<DtmTalker>(o);
    // Also the result for "boot", so callers must be ready for null.
    return nullptr;
}

bool parseLineRule(const std::string& text, std::pair<std::string, std::string>* rule, std::string* error)
{
    // Splits at the first '=', before the escapes are resolved. The answer may hold more of them,
    // while a request writes its own as \x3d: A\x3dB=OK answers "A=B" with "OK".
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "bad line rule \"" + text + "\": expected REQUEST=ANSWER";
        return false;
    }
    *rule = {unquoteBytes(text.substr(0, eq)), unquoteBytes(text.substr(eq + 1))};
    return true;
}

// Adds to the rules already there. A bad line stops the reading, but the rules before it stay in
// the list.
bool readLineRules(const std::string& path, std::vector<std::pair<std::string, std::string>>* rules,
                   std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read line file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends would otherwise carry a stray CR at the end of each answer.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A request that begins with '#' has to be written with \x23.
        if (line.empty() || line[0] == '#')
            continue;
        std::pair<std::string, std::string> rule;
        if (!parseLineRule(line, &rule, error))
            return false;
        rules->push_back(rule);
    }
    return true;
}

const char* const kTalkHelp = R"(
Talking modes (instead of the boot loader):
  --mode M                boot (default), echo, lines, stream or dtm
  --line REQ=ANSWER       lines mode: answer REQ with ANSWER (C escapes; repeatable)
  --line-file PATH        lines mode: REQ=ANSWER rules, one per line, # comments
  --stream-rate N         stream mode: bytes per second (default 20000)
  --stream-limit N        stream mode: stop after N bytes (default 0, endless)
  --dtm-count N           dtm mode: packets a receiver test counts (test end report)
  --dtm-foff N            dtm mode: answer of the frequency offset query (default 512)
  --dtm-rssi N            dtm mode: answer of the RSSI query (default 60)
  --dtm-carrier N         dtm mode: answer of the carrier sense query (default 0)
  --dtm-tpcal N           dtm mode: answer of the TP calibration query (default 32)
  --dtm-report-ms MS      dtm mode: interval of streamed reports (default 50)
)";

// Returns 1 when the option was taken, 0 when the name is not a talking option, and -1 with *error
// set when the value is bad.
int parseTalkOption(const std::string& name, const std::string& value, std::string* mode, TalkOptions* o,
                    std::string* error)
{
    auto bad = [&] {
        *error = "bad value for " + name + ": " + value;
        return -1;
    };
    auto number = [&](double* out) {
        char* end = nullptr;
        double v = std::strtod(value.c_str(), &end);
        // Text after the number is refused, as in "12k". The empty value needs its own test,
        // because strtod leaves end on the closing NUL there.
        if (value.empty() || *end || v < 0)
            return false;
        *out = v;
        return true;
    };
    double v = 0;
    if (name == "--mode") {
        if (value != "boot" && !isTalkMode(value))
            return bad();
        *mode = value;
    } else if (name == "--line") {
        std::pair<std::string, std::string> rule;
        if (!parseLineRule(value, &rule, error))
            return -1;
        o->lines.push_back(rule);
    } else if (name == "--line-file") {
        if (!readLineRules(value, &o->lines, error))
            return -1;
    } else if (name == "--stream-rate") {
        // A rate of zero would never make a byte due.
        if (!number(&o->streamRate) || o->streamRate <= 0)
            return bad();
    } else if (name == "--stream-limit" || name == "--dtm-count" || name == "--dtm-foff" || name == "--dtm-rssi"
               || name == "--dtm-carrier" || name == "--dtm-tpcal") {
        // Checked before the casts, since converting a double too large for uint32_t is undefined.
        // Fractions are cut off.
        if (!number(&v) || v > 4294967295.0)
            return bad();
        if (name == "--stream-limit") o->streamLimit = uint64_t(v);
        else if (name == "--dtm-count") o->dtmCount = uint32_t(v);
        else if (name == "--dtm-foff") o->dtmFoff = uint32_t(v);
        else if (name == "--dtm-rssi") o->dtmRssi = uint32_t(v);
        else if (name == "--dtm-carrier") o->dtmCarrier = uint32_t(v);
        else o->dtmTpcal = uint32_t(v);
    } else if (name == "--dtm-report-ms") {
        // Zero must be refused: nextReport_ would not move on, and the loop in produce would not
        // end.
        if (!number(&o->dtmReportMs) || o->dtmReportMs <= 0)
            return bad();
    } else {
        return 0;
    }
    return 1;
}

} // namespace chipsim
