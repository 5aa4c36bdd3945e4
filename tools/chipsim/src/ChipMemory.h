#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace chipsim {

// Flash (erased state 0xFF) plus a sparse word memory for everything outside it.
// Word addresses below the flash size reach the flash directly; reads also reach it through
// the alias 0x11000000 + offset. Other addresses are plain registers that read 0 until written.
class ChipMemory {
public:
    static constexpr uint32_t kFlashSize = 0x80000;
    static constexpr uint32_t kFlashAlias = 0x11000000;

    ChipMemory();

    // Erases [start, start + length) clipped to the flash.
    void erase(uint32_t start, uint32_t length);
    // False (and nothing written) when the range leaves the flash.
    bool program(uint32_t address, const uint8_t* data, size_t length);
    std::vector<uint8_t> read(uint32_t address, size_t length) const;

    // The word a register write or read reaches, little-endian in flash.
    void writeWord(uint32_t address, uint32_t value);
    uint32_t readWord(uint32_t address) const;
    // The register memory alone (for addresses that are no flash word).
    uint32_t registerValue(uint32_t address) const;

    const std::vector<uint8_t>& flash() const { return flash_; }
    // Intel HEX of every 16-byte line that is not fully erased.
    std::string intelHex() const;

private:
    static bool flashWordOffset(uint32_t address, bool forRead, uint32_t* offset);

    std::vector<uint8_t> flash_;
    std::map<uint32_t, uint32_t> registers_;
};

} // namespace chipsim
