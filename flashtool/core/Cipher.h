#pragma once

#include <cstddef>
#include <cstdint>

// AES-128 and a CCM-style packet cipher (13-byte nonce, 4-byte tag) on plain
// byte buffers. No state, no allocation; safe from any thread.

// mode 0 encrypts, 1 decrypts (with the cipher key). Copies round key 10 to
// `roundKeyOut`. Returns the mode.
int aes128Block(const uint8_t key[16], uint8_t roundKeyOut[16], const uint8_t in[16],
                uint8_t out[16], int mode);

void ccmEncrypt(const uint8_t key[16], const uint8_t nonce[13], const uint8_t* plain, size_t len,
                uint8_t* cipher, uint8_t tag[4]);
bool ccmDecrypt(const uint8_t key[16], const uint8_t nonce[13], const uint8_t* cipher, size_t len,
                const uint8_t tag[4], uint8_t* plain);

void xorBlock(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]);

// Building blocks of the cipher.
void aesExpandKey(const uint8_t key[16], uint8_t expanded[176]);
void aesSubBytes(uint8_t state[16], bool inverse);
void aesShiftRows(uint8_t state[16], bool inverse);
void aesMixColumns(uint8_t state[16], bool inverse);
void aesAddRoundKey(uint8_t state[16], const uint8_t roundKey[16]);
uint8_t gfMulBits(uint8_t value, uint8_t factor);  // factor 2, 4 or 8
uint8_t gfMulSmall(uint8_t value, uint8_t factor);  // factor 0..15
void byteToBits(uint8_t value, uint8_t bits[8]);  // least significant bit first
uint8_t bitsToByte(const uint8_t bits[8]);
uint8_t sboxAffine(uint8_t value, bool inverse);
void cryptoNop();
