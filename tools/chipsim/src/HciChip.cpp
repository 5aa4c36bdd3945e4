/*
 * Answers HCI command packets from a byte stream with the event packets a controller would send.
 * feed collects bytes until a whole command is there, hands opcode and parameters to answer, and
 * joins the resulting events in order. answer looks first in the table of simple commands, then in
 * a switch for those with special replies, and builds each event through event(). Between calls
 * the object keeps the unfinished packet, the test packet count and the number of commands seen.
 */
#include "HciChip.h"

namespace chipsim {

namespace {

constexpr uint8_t kCommandComplete = 0x0E;
constexpr uint8_t kCommandStatus = 0x0F;
constexpr uint8_t kDisconnectionComplete = 0x05;
constexpr uint8_t kLeMeta = 0x3E;
constexpr uint8_t kSuccess = 0x00;
constexpr uint8_t kUnknownCommand = 0x01;
constexpr uint8_t kInvalidParameters = 0x12;

std::string le16(uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string commandComplete(uint16_t opcode, const std::string& returns)
{
    // The parameters are a packet credit of 1, the opcode and then the return values, whose first
    // byte is the status. Command Status below puts its status in front of the credit instead.
    return HciChip::event(kCommandComplete, std::string(1, '\x01') + le16(opcode) + returns);
}

std::string commandStatus(uint16_t opcode, uint8_t status)
{
    return HciChip::event(kCommandStatus, std::string{char(status), '\x01'} + le16(opcode));
}

struct Known {
    uint16_t opcode;
    int paramLength; // -1: any length
};

// Commands answered with Command Complete and a status of their own.
const Known kCompleteCommands[] = {
    {0x0C03, 0},  // Reset
    {0x0C01, 8},  // Set_Event_Mask
    {0x2001, 8},  // LE_Set_Event_Mask
    {0x2005, 6},  // LE_Set_Random_Address
    {0x2006, 15}, // LE_Set_Advertising_Parameters
    {0x2008, 32}, // LE_Set_Advertising_Data
    {0x200A, 1},  // LE_Set_Advertising_Enable
    {0x200B, 7},  // LE_Set_Scan_Parameters
    {0x200C, 2},  // LE_Set_Scan_Enable
    {0x201D, 1},  // LE_Receiver_Test
    {0x201E, 3},  // LE_Transmitter_Test
    {0x2037, -1}, // LE_Set_Extended_Advertising_Data
};

} // namespace

std::string HciChip::event(uint8_t code, const std::string& params)
{
    // The length field is one byte, so params must not exceed 255 bytes. The brace list builds the
    // string byte by byte, which keeps zero bytes that a C string would end at.
    return std::string{'\x04', char(code), char(params.size() & 0xFF)} + params;
}

std::string HciChip::advertisingReport(uint8_t dataLength)
{
    // The parameters come to 12 + dataLength bytes. With 3 data bytes that is 15, so the packet
    // starts 04 3E 0F; above 243 the length byte could no longer hold the size.
    std::string p{'\x02', '\x01', '\x00', '\x00'}; // sub-event, one report, ADV_IND, public address
    p += std::string{'\x01', '\x02', '\x03', '\x04', '\x05', '\x06'};
    p += char(dataLength);
    for (uint8_t i = 0; i < dataLength; ++i)
        p += char(0xA0 + i);
    p += char(0xC4); // RSSI -60 dBm
    return event(kLeMeta, p);
}

std::string HciChip::answer(uint16_t opcode, const std::string& params, const ChipMemory& memory)
{
    // Counts every complete packet, also unknown commands and the one that gets no event.
    ++answered_;
    const int n = int(params.size());
    for (const Known& k : kCompleteCommands) {
        if (k.opcode != opcode)
            continue;
        // A wrong length still gets a Command Complete, with an error status and no side effects.
        if (k.paramLength >= 0 && n != k.paramLength)
            return commandComplete(opcode, std::string(1, char(kInvalidParameters)));
        if (opcode == 0x201D || opcode == 0x201E)
            testPackets_ = 0;
        std::string reply = commandComplete(opcode, std::string(1, char(kSuccess)));
        if (opcode == 0x200C && n == 2 && params[0] == 1)
            reply += advertisingReport(3); // a scan finds one advertiser at once
        return reply;
    }
    switch (opcode) {
    case 0x1001: // Read_Local_Version_Information
        return commandComplete(opcode, std::string{char(kSuccess), '\x0B'} + le16(0x0001) + '\x0B' + le16(0xFFFF)
                                           + le16(0x0001));
    case 0x1009: { // Read_BD_ADDR: the MAC words the tool writes, least significant byte first
        const uint32_t low = memory.readWord(0x4000);
        const uint32_t high = memory.readWord(0x4004);
        // For MAC 112233445566 the words are 66554433 and 00002211, so mac holds 11 22 33 44 55 66
        // and the loop below sends 66 55 44 33 22 11. The address is read on each request, so a
        // changed flash shows at once.
        const uint8_t mac[6] = {uint8_t(high), uint8_t(high >> 8), uint8_t(low), uint8_t(low >> 8),
                                uint8_t(low >> 16), uint8_t(low >> 24)};
        std::string addr;
        for (int i = 5; i >= 0; --i)
            addr += char(mac[i]);
        return commandComplete(opcode, std::string(1, char(kSuccess)) + addr);
    }
    case 0x2002: // LE_Read_Buffer_Size
        return commandComplete(opcode, std::string(1, char(kSuccess)) + le16(251) + '\x08');
    case 0x201F: // LE_Test_End
        return commandComplete(opcode, std::string(1, char(kSuccess)) + le16(testPackets_));
    case 0x0406: // Disconnect
        if (n != 3)
            return commandStatus(opcode, kInvalidParameters);
        // The status comes first and the disconnection follows in the same output, repeating the
        // two handle bytes from the command.
        return commandStatus(opcode, kSuccess)
               + event(kDisconnectionComplete, std::string(1, char(kSuccess)) + params.substr(0, 2) + '\x16');
    case 0x200D: // LE_Create_Connection
        return commandStatus(opcode, n == 25 ? kSuccess : kInvalidParameters);
    case 0x0C35: // Host_Number_Of_Completed_Packets: no event
        return std::string();
    default:
        return commandStatus(opcode, kUnknownCommand);
    }
}

std::string HciChip::feed(const std::string& bytes, const ChipMemory& memory)
{
    pending_ += bytes;
    std::string out;
    for (;;) {
        // Drops everything before the next 01. Any 01 counts as a packet start, so one inside
        // stray bytes is taken as a header.
        size_t start = pending_.find('\x01');
        pending_.erase(0, start == std::string::npos ? pending_.size() : start);
        if (pending_.size() < 4)
            break;
        // The casts to uint8_t matter where char is signed: a length of 0x80 or more would
        // otherwise turn into a huge size_t.
        const size_t n = uint8_t(pending_[3]);
        if (pending_.size() < 4 + n)
            break;
        // The opcode arrives low byte first: 01 03 0C 00 is opcode 0x0C03 without parameters,
        // answered by 04 0E 04 01 03 0C 00.
        const uint16_t opcode = uint16_t(uint8_t(pending_[1]) | uint8_t(pending_[2]) << 8);
        out += answer(opcode, pending_.substr(4, n), memory);
        pending_.erase(0, 4 + n);
    }
    return out;
}

} // namespace chipsim
