#pragma once

#include <cstddef>
#include <cstdint>

// Bitwise CRC-16 variants of the published catalogue, and a nibble-table CRC.
uint8_t reflect8(uint8_t v);
uint16_t reflect16(uint16_t v);
uint32_t reflect32(uint32_t v);

uint16_t crc16Kermit(const uint8_t* data, size_t len);
uint16_t crc16CcittFalse(const uint8_t* data, size_t len);
uint16_t crc16Xmodem(const uint8_t* data, size_t len);
uint16_t crc16X25(const uint8_t* data, size_t len);
uint16_t crc16Modbus(const uint8_t* data, size_t len);
uint16_t crc16Arc(const uint8_t* data, size_t len);
uint16_t crc16Maxim(const uint8_t* data, size_t len);
uint16_t crc16Usb(const uint8_t* data, size_t len);

// Reflected polynomial 0x8005, four bits at a time; no final XOR.
uint16_t crc16NibbleStep(uint16_t crc, uint8_t byte);
uint16_t crc16Nibble(uint16_t init, const uint8_t* data, size_t len);
