// HCI packet decoding over received bytes: the input is cut into chunks as the
// receive monitor would hand them over, decoded against a fixed record set.
#include "core/RxRingBuffer.h"
#include "hci/HciDecoder.h"

#include <QBuffer>

#include <cstdint>

namespace {

const char kRecords[] =
    "Command Name, f, d, OCF, OGF, r, p, rp, ;\n"
    "HCI_Reset, f, d, 0x0003, 0x03, , , \"Status#1B\", ;\n"
    "HCI_Read_BD_ADDR, f, d, 0x0009, 0x04, , , \"Status#1B\nBD_ADDR#6B\", ;\n"
    "HCI_Disconnect, f, d, 0x0006, 0x01, , \"Connection_Handle#2B\nReason#1B\", , ;\n"
    "Event Name, f, d, c, s, r, p, r, ;\n"
    "Command Complete Event, f, d, 0x0E, , , \"Num_HCI_Command_Packets#1B\nCommand_Opcode#2B\nReturn_Parameters#0B\", , ;\n"
    "Command Status Event, f, d, 0x0F, , , \"Status#1B\nNum_HCI_Command_Packets#1B\nCommand_Opcode#2B\", , ;\n"
    "Number_Of_Completed_Packets, f, d, 0x13, , , \"Num_Handles#1B\nConnection_Handle[i]#2B\nNum[i]#2B\", , ;\n"
    "LE_Advertising_Report, f, d, 0x3E, 0x02, , \"Subevent_Code#1B\nNum_Reports#1B\nEvent_Type[i]#1B\n"
    "Length_Data[i]#1B\nData[i]#0B\nRSSI[i]#1B\", , ;\n"
    "Vendor_Array, f, d, 0xFF, , , \"Handle[i]#2B\nValue#1B\", , ;\n"
    "ErrorCode Name, r, r, Code, ;\n"
    "Success, , , 0x00, ;\n";

const SysFileStore& records()
{
    static const SysFileStore store = [] {
        SysFileStore s;
        QBuffer buffer;
        buffer.setData(kRecords, sizeof kRecords - 1);
        buffer.open(QIODevice::ReadOnly | QIODevice::Text);
        s.parse(&buffer, QStringLiteral("records"));
        return s;
    }();
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the chunk size; the rest is the received stream.
    const size_t chunk = size_t(data[0] % 64) + 1;
    RxRingBuffer ring;
    QList<HciLogOutput> out;
    for (size_t at = 1; at < size; at += chunk) {
        ring.append(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<int>(std::min(chunk, size - at))));
        while (takeHciPacket(ring, records(), {true, true}, out)) {
        }
        out.clear();
    }
    return 0;
}
