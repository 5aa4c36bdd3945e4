#pragma once

#include "ChipMemory.h"

#include <cstdint>
#include <string>

namespace chipsim {

// The chip's HCI firmware over the UART framing: command packets (indicator 01)
// in, events (indicator 04) out. Bytes that start no command packet are dropped.
class HciChip {
public:
    // Takes received bytes; returns the events they answer (possibly none).
    std::string feed(const std::string& bytes, const ChipMemory& memory);

    // An LE advertising report with `dataLength` bytes of advertising data.
    static std::string advertisingReport(uint8_t dataLength);
    // An event packet: 04, code, length, parameters.
    static std::string event(uint8_t code, const std::string& params);

    // Commands answered so far (for the transcript).
    uint32_t answered() const { return answered_; }

private:
    std::string answer(uint16_t opcode, const std::string& params, const ChipMemory& memory);

    std::string pending_;
    uint16_t testPackets_ = 0;
    uint32_t answered_ = 0;
};

} // namespace chipsim
