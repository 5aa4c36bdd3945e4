/*
 * Builds test images in two steps: address and size pairs are filled with repeatable pseudo-random
 * bytes, and the resulting segments are then written as Intel HEX text. The pairs can come from
 * command-line text, parsed one item at a time. All lines but the fixed end record pass through
 * one formatter that adds the checksum. No state is kept between calls, so the same layout and
 * seed give the same text.
 */
#include "ImageGen.h"

#include <cstdio>
#include <cstdlib>

namespace mkimage {

namespace {

// The checksum is the negated sum of the bytes, so a whole record adds up to 0 modulo 256: 02 00
// 00 04 00 01 sums to 07 and gets F9. The count is a single byte, so n may be at most 255.
std::string record(uint8_t type, uint16_t offset, const uint8_t* data, int n)
{
    std::string line = ":";
    char hex[3];
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
        sum = uint8_t(sum + b);
    };
    put(uint8_t(n));
    put(uint8_t(offset >> 8));
    put(uint8_t(offset & 0xFF));
    put(type);
    for (int i = 0; i < n; ++i)
        put(data[i]);
    std::snprintf(hex, sizeof hex, "%02X", uint8_t(-sum));
    line += hex;
    line += '\n';
    return line;
}

}  // namespace

std::vector<Segment> makeSegments(const std::vector<std::pair<uint32_t, uint32_t>>& layout,
                                  uint32_t seed)
{
    std::vector<Segment> out;
    // A zero state would stay zero through every shift and xor, so seed 0 is replaced. The state
    // runs on across segments, so changing one size also changes the bytes of later segments.
    uint32_t x = seed ? seed : 0x2545F491u;
    for (const auto& item : layout) {
        Segment s;
        s.address = item.first;
        s.bytes.resize(item.second);
        for (auto& b : s.bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x >> 24);
        }
        out.push_back(std::move(s));
    }
    return out;
}

// recordLength must lie between 1 and 255: with 0 the offset would never advance, and a larger
// count does not fit the record's length byte.
std::string toIntelHex(const std::vector<Segment>& segments, int recordLength)
{
    std::string text;
    for (const Segment& s : segments) {
        bool needUpper = true;
        for (size_t off = 0; off < s.bytes.size();) {
            const uint32_t at = s.address + uint32_t(off);
            if (needUpper) {
                const uint8_t upper[2] = {uint8_t(at >> 24), uint8_t(at >> 16)};
                text += record(0x04, 0, upper, 2);
                needUpper = false;
            }
            size_t n = std::min<size_t>(size_t(recordLength), s.bytes.size() - off);
            // A record never crosses a 64 KB block; the next one reopens the block.
            const uint32_t room = 0x10000u - (at & 0xFFFFu);
            // At 0x1FFF8 with 16 bytes wanted, room is 8, so the record is cut to 8 and the next
            // one, at 0x20000, follows a new type 04 record. If the segment ends right at the
            // boundary, the loop stops and no spare address record is written.
            if (n >= room) {
                n = room;
                needUpper = true;
            }
            text += record(0x00, uint16_t(at & 0xFFFF), s.bytes.data() + off, int(n));
            off += n;
        }
    }
    text += ":00000001FF\n";
    return text;
}

bool parseLayoutItem(const std::string& text, uint32_t* address, uint32_t* size)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string a = text.substr(0, colon);
    const std::string n = text.substr(colon + 1);
    if (a.empty() || n.empty())
        return false;
    char* end = nullptr;
    const unsigned long av = std::strtoul(a.c_str(), &end, 16);
    // strtoul stops at the first character that it can't use, so anything left over refuses the
    // item. The outputs are set only after all checks, and a failed call leaves them unchanged.
    if (*end)
        return false;
    const unsigned long nv = std::strtoul(n.c_str(), &end, 16);
    if (*end || nv == 0)
        return false;
    *address = uint32_t(av);
    *size = uint32_t(nv);
    return true;
}

}  // namespace mkimage
