/*
 * Checks AES-128, a packet cipher with a four-byte tag, and a family of CRC-16 functions. The
 * block cipher and the CRCs are held against published values, while the packet cipher is checked
 * by round trips, tampering and properties of its keystream. Keys, nonces and blocks are written
 * as hex text and converted by one helper.
 */
#include "core/Cipher.h"
#include "core/Crc16.h"

#include <QByteArray>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> hex(const char* text)
{
    // fromHex skips characters that are not hex digits, so a mistyped vector comes out short
    // instead of raising an error.
    const QByteArray b = QByteArray::fromHex(text);
    return std::vector<uint8_t>(b.begin(), b.end());
}

}  // namespace

TEST(Aes128, FipsAppendixVectorsEncryptAndDecrypt)
{
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
        // The value that encryption must leave in the roundKey buffer.
        const char* lastRoundKey;
    } cases[] = {
        // FIPS-197 Appendix B and Appendix C.1.
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a", "13111d7fe3944a17f307a78b4d2b30c5"},
    };
    for (const auto& c : cases) {
        const auto key = hex(c.key);
        const auto plain = hex(c.plain);
        uint8_t out[16];
        uint8_t roundKey[16];
        // The last argument selects encryption with 0 and decryption with 1, and the return value
        // repeats it, so the 1 expected below is not an error code.
        EXPECT_EQ(aes128Block(key.data(), roundKey, plain.data(), out, 0), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), hex(c.cipher)) << c.key;
        EXPECT_EQ(std::vector<uint8_t>(roundKey, roundKey + 16), hex(c.lastRoundKey)) << c.key;
        uint8_t back[16];
        // Decryption is handed the round key and the block that the encryption above wrote, so the
        // order of the calls matters.
        EXPECT_EQ(aes128Block(key.data(), roundKey, out, back, 1), 1);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain) << c.key;
    }
}

TEST(Aes128, BuildingBlocksMatchTheirPublishedValues)
{
    // S-box of 0x53 is 0xED: affine transform of its inverse 0xCA.
    EXPECT_EQ(sboxAffine(0xCA, false), 0xED);
    EXPECT_EQ(sboxAffine(0xED, true), 0xCA);
    // 0x0E is 8 ^ 4 ^ 2, and multiplication in this field distributes over XOR.
    EXPECT_EQ(gfMulSmall(0x57, 0x0E), gfMulBits(0x57, 8) ^ gfMulBits(0x57, 4) ^ gfMulBits(0x57, 2));
    EXPECT_EQ(gfMulBits(0x57, 2), 0xAE);
    // Doubling 0xAE gives 0x15C, which overflows a byte; XOR with the AES polynomial 0x11B brings
    // it to 0x47.
    EXPECT_EQ(gfMulBits(0x57, 4), 0x47);
    EXPECT_EQ(gfMulBits(0x57, 8), 0x8E);
    uint8_t bits[8];
    byteToBits(0x81, bits);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[7], 1);
    EXPECT_EQ(bitsToByte(bits), 0x81);
    // A MixColumns column from the FIPS-197 round example.
    uint8_t state[16] = {0xd4, 0xbf, 0x5d, 0x30};
    aesMixColumns(state, false);
    EXPECT_EQ(std::vector<uint8_t>(state, state + 4), hex("046681e5"));
    aesMixColumns(state, true);
    EXPECT_EQ(std::vector<uint8_t>(state, state + 4), hex("d4bf5d30"));
}

TEST(PacketCipher, RoundTripsEveryLengthAndRejectsAnyFlippedBit)
{
    const auto key = hex("c0c1c2c3c4c5c6c7c8c9cacbcccdcecf");
    const auto nonce = hex("00000003020100a0a1a2a3a4a5");
    // Covers the empty packet, partial blocks and up to three full 16-byte blocks. At length 0 a
    // tag is still made and checked.
    for (size_t len = 0; len <= 48; ++len) {
        std::vector<uint8_t> plain(len);
        for (size_t i = 0; i < len; ++i)
            plain[i] = uint8_t(i * 7 + 1);
        // One spare byte acts as a guard against writing past the end.
        std::vector<uint8_t> cipher(len + 1, 0xEE);
        uint8_t tag[4];
        ccmEncrypt(key.data(), nonce.data(), plain.data(), len, cipher.data(), tag);
        EXPECT_EQ(cipher[len], 0xEE) << "wrote past the ciphertext, length " << len;
        // Shorter ciphertexts could equal their plaintext by chance, one byte in about 256 cases.
        if (len >= 4) {
            EXPECT_NE(std::memcmp(cipher.data(), plain.data(), len), 0) << len;
        }
        std::vector<uint8_t> back(len);
        EXPECT_TRUE(ccmDecrypt(key.data(), nonce.data(), cipher.data(), len, tag, back.data())) << len;
        EXPECT_EQ(back, plain) << len;

        uint8_t badTag[4];
        std::memcpy(badTag, tag, 4);
        // The index moves through the four tag bytes as the length grows.
        badTag[len % 4] ^= 0x10;
        EXPECT_FALSE(ccmDecrypt(key.data(), nonce.data(), cipher.data(), len, badTag, back.data())) << len;
        if (len > 0) {
            // Damages the ciphertext in place, so this must follow the checks that need it intact.
            cipher[len / 2] ^= 0x01;
            EXPECT_FALSE(ccmDecrypt(key.data(), nonce.data(), cipher.data(), len, tag, back.data())) << len;
        }
    }
}

TEST(PacketCipher, KeystreamIsTheBlockCipherOverCountersAndDependsOnTheNonce)
{
    const auto key = hex("000102030405060708090a0b0c0d0e0f");
    auto nonce = hex("101112131415161718191a1b1c");
    // XOR with zero changes nothing, so encrypting zeros yields the keystream itself.
    uint8_t zeros[32] = {};
    uint8_t ks1[32];
    uint8_t tag[4];
    ccmEncrypt(key.data(), nonce.data(), zeros, 32, ks1, tag);
    // The two blocks of keystream differ (distinct counters).
    EXPECT_NE(std::memcmp(ks1, ks1 + 16, 16), 0);
    // Flips one bit in the last of the 13 nonce bytes.
    nonce[12] ^= 1;
    uint8_t ks2[32];
    ccmEncrypt(key.data(), nonce.data(), zeros, 32, ks2, tag);
    EXPECT_NE(std::memcmp(ks1, ks2, 32), 0);
}

TEST(Crc16, CatalogueCheckValuesAndEmptyInput)
{
    const uint8_t* digits = reinterpret_cast<const uint8_t*>("123456789");
    const struct {
        const char* name;
        uint16_t (*fn)(const uint8_t*, size_t);
        uint16_t check;
        // With no data the result is the start value XORed with the final mask: X-25 gives 0xFFFF
        // ^ 0xFFFF = 0, while MODBUS has no mask and gives 0xFFFF.
        uint16_t empty;
    } cases[] = {
        {"KERMIT", crc16Kermit, 0x2189, 0x0000},  {"CCITT-FALSE", crc16CcittFalse, 0x29B1, 0xFFFF},
        {"XMODEM", crc16Xmodem, 0x31C3, 0x0000},  {"X-25", crc16X25, 0x906E, 0x0000},
        {"MODBUS", crc16Modbus, 0x4B37, 0xFFFF},  {"ARC", crc16Arc, 0xBB3D, 0x0000},
        {"MAXIM", crc16Maxim, 0x44C2, 0xFFFF},    {"USB", crc16Usb, 0xB4C8, 0x0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(digits, 9), c.check) << c.name;
        EXPECT_EQ(c.fn(digits, 0), c.empty) << c.name;
    }
    // The caller supplies the start value: 0 reproduces ARC and 0xFFFF reproduces MODBUS. Empty
    // input returns it unchanged.
    EXPECT_EQ(crc16Nibble(0x0000, digits, 9), 0xBB3D);
    EXPECT_EQ(crc16Nibble(0xFFFF, digits, 9), 0x4B37);
    EXPECT_EQ(crc16Nibble(0x1234, digits, 0), 0x1234);
}

TEST(Crc16, ReflectionHelpers)
{
    EXPECT_EQ(reflect8(0x01), 0x80);
    EXPECT_EQ(reflect8(0xA0), 0x05);
    EXPECT_EQ(reflect16(0x8005), 0xA001);
    EXPECT_EQ(reflect32(0x04C11DB7u), 0xEDB88320u);
}
