/*
 * Computes CRC-16 values in two ways. The named variants all run through one bitwise routine and
 * differ just in polynomial, start value, reflection and final XOR. The nibble functions keep the
 * register in reflected form and take four bits per table lookup, which allows a sum to be carried
 * on from one buffer to the next.
 */
#include "core/Crc16.h"

namespace {

// The polynomial is given in its unreflected form, with the top bit left out. Reflected variants
// mirror each input byte and the final register, so the loop itself always shifts left. Byte 0x01
// with polynomial 0x1021 and start 0 moves from 0x0100 to 0x8000 in seven shifts, and the eighth
// yields 0x1021. Empty input returns the start value after reflection and final XOR.
uint16_t crc16Generic(const uint8_t* data, size_t len, uint16_t poly, uint16_t init, bool reflect,
                      uint16_t xorOut)
{
    uint16_t crc = init;
    for (size_t i = 0; i < len; ++i) {
        const uint8_t b = reflect ? reflect8(data[i]) : data[i];
        crc ^= uint16_t(b << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ poly) : uint16_t(crc << 1);
    }
    if (reflect)
        crc = reflect16(crc);
    return crc ^ xorOut;
}

// Entry n: the reflected register after shifting in the four bits of n from 0.
const uint16_t kNibbleTable[16] = {
    0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
    0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400,
};

}  // namespace

namespace {

// Bit i moves to bits - 1 - i, so 0x06 over 8 bits becomes 0x60. Bits above the width are dropped.
uint32_t reflectBits(uint32_t v, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
        r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

}  // namespace

uint8_t reflect8(uint8_t v)
{
    return uint8_t(reflectBits(v, 8));
}

uint16_t reflect16(uint16_t v)
{
    return uint16_t(reflectBits(v, 16));
}

uint32_t reflect32(uint32_t v)
{
    return reflectBits(v, 32);
}

uint16_t crc16Kermit(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x1021, 0x0000, true, 0x0000); }
uint16_t crc16CcittFalse(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x1021, 0xFFFF, false, 0x0000); }
uint16_t crc16Xmodem(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x1021, 0x0000, false, 0x0000); }
uint16_t crc16X25(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x1021, 0xFFFF, true, 0xFFFF); }
uint16_t crc16Modbus(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x8005, 0xFFFF, true, 0x0000); }
uint16_t crc16Arc(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x8005, 0x0000, true, 0x0000); }
uint16_t crc16Maxim(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x8005, 0x0000, true, 0xFFFF); }
uint16_t crc16Usb(const uint8_t* d, size_t n) { return crc16Generic(d, n, 0x8005, 0xFFFF, true, 0xFFFF); }

// The low nibble must go first, as the register is reflected. From 0, byte 0x01 picks 0xCC01, then
// 0x0CC0 ^ 0xCC01 = 0xC0C1.
uint16_t crc16NibbleStep(uint16_t crc, uint8_t byte)
{
    crc = uint16_t((crc >> 4) ^ kNibbleTable[(crc ^ byte) & 0x0F]);
    crc = uint16_t((crc >> 4) ^ kNibbleTable[(crc ^ (byte >> 4)) & 0x0F]);
    return crc;
}

// Start value 0xFFFF matches crc16Modbus and 0 matches crc16Arc. Passing an earlier result as
// `init` continues that sum over more data.
uint16_t crc16Nibble(uint16_t init, const uint8_t* data, size_t len)
{
    uint16_t crc = init;
    for (size_t i = 0; i < len; ++i)
        crc = crc16NibbleStep(crc, data[i]);
    return crc;
}
