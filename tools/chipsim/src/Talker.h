#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chipsim {

// One answered unit of a talking mode: the word faults count it by, and the reply.
struct TalkUnit {
    std::string word;
    std::string reply;
};

// A chip that speaks something other than the boot loader: bytes in, replies out, and
// bytes it sends on its own.
class Talker {
public:
    using Time = std::chrono::steady_clock::time_point;
    virtual ~Talker() = default;
    virtual const char* name() const = 0;
    virtual std::vector<TalkUnit> feed(const std::string& bytes) = 0;
    // Bytes due by `now` that the chip sends unasked, and when the next are due.
    virtual std::string produce(Time /*now*/) { return {}; }
    virtual std::optional<Time> nextDue() const { return std::nullopt; }
};

// Settings of the talking modes.
struct TalkOptions {
    std::vector<std::pair<std::string, std::string>> lines; // request -> answer
    double streamRate = 20000;                              // bytes per second
    uint64_t streamLimit = 0;                               // 0: endless
    uint32_t dtmCount = 0;      // packets counted by a receiver test
    uint32_t dtmFoff = 512;     // frequency offset query value (512 is 0 kHz)
    uint32_t dtmRssi = 60;      // RSSI query value (shown negated)
    uint32_t dtmCarrier = 0;    // carrier sense query value
    uint32_t dtmTpcal = 32;     // TP calibration query value
    double dtmReportMs = 50;    // interval of streamed reports in the automatic receive mode
};

// "boot" gives none: the boot loader answers. Others: "echo", "lines", "stream", "dtm".
bool isTalkMode(const std::string& name);
std::unique_ptr<Talker> makeTalker(const std::string& name, const TalkOptions& options);

// Reads "REQUEST=ANSWER" rules (C escapes, `\x3d` for '=' in a request); a file holds one
// per line, '#' lines are comments.
bool parseLineRule(const std::string& text, std::pair<std::string, std::string>* rule, std::string* error);
bool readLineRules(const std::string& path, std::vector<std::pair<std::string, std::string>>* rules,
                   std::string* error);

// Options of the talking modes: 1 taken, 0 not one of them, -1 bad value (`error` set).
int parseTalkOption(const std::string& name, const std::string& value, std::string* mode, TalkOptions* options,
                    std::string* error);
extern const char* const kTalkHelp;

} // namespace chipsim
