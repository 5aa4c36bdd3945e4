#pragma once

#include "ChipMemory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chipsim {

enum class ChipModel { First, Second }; // revision 3412 answers "rdrev " with #OK, 3402 with #ER

// One unit of input the boot loader acts on: a command, the raw bytes of a segment, or the
// checksum text that follows them.
struct Command {
    std::string word;              // command word, "image", "checksum", or "" when not understood
    std::vector<std::string> args; // fields after the word
    std::string raw;               // the bytes exactly as received
};

struct Outcome {
    std::string reply;      // sent in one write
    uint32_t busyMs = 0;    // erase or program time before the reply goes out
    uint32_t newBaud = 0;   // non-zero: the chip moves to this rate after the reply
};

struct Timing {
    double eraseSectorMs = 0;  // 4 KB
    double eraseBlockMs = 0;   // 32 KB and 64 KB
    double eraseChipMs = 0;    // er512, er256
    double programMsPerKb = 0;
};

// The boot loader's text protocol without any I/O: bytes in, commands out, replies back.
class BootLoader {
public:
    BootLoader(ChipModel model, ChipMemory& memory, Timing timing);

    void feed(const char* data, size_t length);
    // The next complete unit, if any. `quiet` says no byte came for the end-of-command gap,
    // which ends commands that carry no closing blank.
    std::optional<Command> next(bool quiet);
    bool hasPending() const { return !pending_.empty(); }
    // Forgets partial input and any download in progress (the tool closed the port).
    void reset();

    Outcome execute(const Command& command);
    // The command was refused from outside (fault injection): back to waiting for commands.
    void abandon() { mode_ = Mode::Command; }

    ChipModel model() const { return model_; }
    bool clock48() const { return clock48_; }

private:
    enum class Mode { Command, Image, Checksum };

    std::optional<Command> nextCommand(bool quiet);
    Outcome download(const Command& c);

    ChipModel model_;
    ChipMemory& memory_;
    Timing timing_;
    std::string pending_;
    Mode mode_ = Mode::Command;
    uint32_t imageAddress_ = 0;
    uint32_t imageSize_ = 0;
    uint32_t imageSum_ = 0;
    bool clock48_ = false;
};

// Lenient hexadecimal word: optional "0x", 1..8 digits.
bool parseHexWord(const std::string& text, uint32_t* value);

} // namespace chipsim
