#pragma once

#include "BootLoader.h"
#include "Faults.h"
#include "Talker.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chipsim {

struct Options {
    std::string link;
    std::string control;
    std::string transcript;
    std::string dump;
    bool dumpRaw = false;
    ChipModel model = ChipModel::First;
    uint32_t baud = 115200;
    bool wire = false;
    bool noise = false;
    double gapMs = 3;
    Timing timing;
    std::vector<FaultRule> faults;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> preload; // flash address, bytes
    bool hci = false; // answer HCI command packets instead of boot-loader commands
    std::string mode = "boot"; // or a talking mode
    TalkOptions talk;
};

// False with `error` set on bad input; `help` set when --help was asked for.
bool parseOptions(const std::vector<std::string>& args, Options* options, bool* help, std::string* error);
std::string helpText();

// Flash bytes of a MAC address (12 hex digits) and of a key (32 hex digits) as the tool's
// verified register writes leave them.
bool macBytes(const std::string& mac, std::vector<uint8_t>* bytes);
bool keyBytes(const std::string& key, std::vector<uint8_t>* bytes);

} // namespace chipsim
