/*
 * Models the chip's memory as one flash byte vector plus a sparse map of 32-bit register words.
 * Byte access (erase, program, read) touches the flash alone, while word access first asks
 * flashWordOffset whether an address lands in flash and otherwise falls through to the map. Both
 * paths share the same flash bytes, so a word write shows up in read and in the Intel HEX dump.
 */
#include "ChipMemory.h"

#include <algorithm>
#include <cstdio>

namespace chipsim {

ChipMemory::ChipMemory() : flash_(kFlashSize, 0xFF) {}

void ChipMemory::erase(uint32_t start, uint32_t length)
{
    if (start >= kFlashSize)
        return;
    // The sum is taken in 64 bits so that a huge length clips to the flash end instead of wrapping
    // below start.
    uint32_t end = std::min<uint64_t>(uint64_t(start) + length, kFlashSize);
    std::fill(flash_.begin() + start, flash_.begin() + end, 0xFF);
}

bool ChipMemory::program(uint32_t address, const uint8_t* data, size_t length)
{
    if (uint64_t(address) + length > kFlashSize)
        return false;
    // Bytes replace what was there, with no need for an erase first and no AND with the old
    // content.
    std::copy(data, data + length, flash_.begin() + address);
    return true;
}

std::vector<uint8_t> ChipMemory::read(uint32_t address, size_t length) const
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < length; ++i) {
        uint64_t a = uint64_t(address) + i;
        out.push_back(a < kFlashSize ? flash_[a] : 0xFF);
    }
    return out;
}

bool ChipMemory::flashWordOffset(uint32_t address, bool forRead, uint32_t* offset)
{
    uint32_t a = address;
    // The alias is where the tool reads flash back; writes there are register writes.
    if (forRead && (a & 0xFF000000u) == kFlashAlias)
        a &= 0x00FFFFFFu;
    // A word must fit whole: 0x7FFFC is the last flash word, and 0x7FFFD already counts as a
    // register. A read of 0x11004000 gives offset 0x4000.
    if (a > kFlashSize - 4)
        return false;
    *offset = a;
    return true;
}

void ChipMemory::writeWord(uint32_t address, uint32_t value)
{
    uint32_t off;
    if (!flashWordOffset(address, false, &off)) {
        registers_[address] = value;
        return;
    }
    for (int i = 0; i < 4; ++i)
        flash_[off + i] = uint8_t(value >> (8 * i));
}

uint32_t ChipMemory::readWord(uint32_t address) const
{
    uint32_t off;
    if (!flashWordOffset(address, true, &off))
        return registerValue(address);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(flash_[off + i]) << (8 * i);
    return v;
}

uint32_t ChipMemory::registerValue(uint32_t address) const
{
    auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

static void hexRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, size_t n)
{
    char buf[16];
    unsigned sum = unsigned(n) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(n), unsigned(address), unsigned(type));
    out += buf;
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(data[i]));
        out += buf;
        sum += data[i];
    }
    // The checksum makes all record bytes add up to 0 modulo 256: the end record sums to 1, which
    // gives ":00000001FF".
    std::snprintf(buf, sizeof buf, "%02X\n", unsigned((0x100 - (sum & 0xFF)) & 0xFF));
    out += buf;
}

std::string ChipMemory::intelHex() const
{
    std::string out;
    uint32_t upper = 0;
    for (uint32_t a = 0; a < kFlashSize; a += 16) {
        const uint8_t* line = flash_.data() + a;
        if (std::all_of(line, line + 16, [](uint8_t b) { return b == 0xFF; }))
            continue;
        // An address record goes out only when a line with data enters another 64 KB bank; bank 0
        // needs none because upper starts at 0.
        if ((a >> 16) != upper) {
            upper = a >> 16;
            const uint8_t ext[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            hexRecord(out, 4, 0, ext, 2);
        }
        hexRecord(out, 0, uint16_t(a & 0xFFFF), line, 16);
    }
    hexRecord(out, 1, 0, nullptr, 0);
    return out;
}

} // namespace chipsim
