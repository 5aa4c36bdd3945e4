#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test images: segments of pseudo-random bytes, written as Intel HEX.
namespace mkimage {

struct Segment {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// One segment per (address, size), bytes from a fixed generator seeded by `seed`.
std::vector<Segment> makeSegments(const std::vector<std::pair<uint32_t, uint32_t>>& layout,
                                  uint32_t seed);

// Intel HEX text: an extended linear address record (type 04) opens every
// segment and every 64 KB block it crosses; data records of `recordLength`
// bytes; the end record last. Lines end in "\n".
std::string toIntelHex(const std::vector<Segment>& segments, int recordLength = 16);

// Parses "addr:size" with hexadecimal numbers (a "0x" prefix is accepted).
bool parseLayoutItem(const std::string& text, uint32_t* address, uint32_t* size);

}  // namespace mkimage
