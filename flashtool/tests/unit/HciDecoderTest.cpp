/*
 * Feeds raw HCI bytes through a receive buffer and compares the text that the decoder writes. Each
 * chunk is appended to an RxRingBuffer, then takeHciPacket is called until it takes nothing more,
 * so a packet split over chunks waits in the buffer for its rest. Packet and parameter names come
 * from a SysFileStore, usually the shipped BLE_HCI.csv records parsed once and shared by the
 * tests. Most checks look for exact display lines in the collected text, along with the number of
 * takes and the bytes left over.
 */
#include "core/RxRingBuffer.h"
#include "core/TextUtils.h"
#include "hci/HciDecoder.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const SysFileStore& shippedRecords()
{
    // Parsed on the first call and then reused. If the file cannot be opened the store stays
    // empty, and the tests that expect named fields fail.
    static SysFileStore store = [] {
        SysFileStore s;
        QFile file(QStringLiteral(SYSFILE_DIR "/BLE_HCI.csv"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            s.parse(&file, file.fileName());
        return s;
    }();
    return store;
}

// Everything the decoding wrote, with the packets taken, after each chunk is
// appended and decoded until nothing more is taken.
struct Decoded
{
    QString text;
    int packets = 0;
    int left = 0;
};

Decoded decode(const QList<QByteArray>& chunks, const SysFileStore& store = shippedRecords(),
           HciDisplayFlags flags = {})
{
    Decoded run;
    RxRingBuffer ring;
    for (const QByteArray& chunk : chunks) {
        ring.append(chunk);
        QList<HciLogOutput> out;
        // Bounds the loop, so a decoder that keeps returning true without taking bytes fails the
        // test instead of hanging it.
        int guard = 0;
        while (takeHciPacket(ring, store, flags, out) && ++guard < 10000)
            ++run.packets;
        for (const HciLogOutput& o : out)
            run.text += (o.failure ? QStringLiteral("!") : QString()) + o.text;
    }
    // Bytes of an incomplete packet remain here. For 04 3E 0C, whose sub-code byte has not
    // arrived, that is 3.
    run.left = ring.count();
    return run;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString line(const char* label, const char* value, bool nested = false)
{
    // Expected lines go through the same formatter as the decoder's output, so the column layout
    // itself is pinned only by the literals in TextHelpers.
    return displayLine(QString::fromUtf8(label), QString::fromUtf8(value), nested);
}

}  // namespace

TEST(HciDecoder, TextHelpers)
{
    EXPECT_EQ(spaceHexPairs(QStringLiteral("01030C")), "01 03 0C ");
    // An odd last character has no partner and is dropped.
    EXPECT_EQ(spaceHexPairs(QStringLiteral("010")), "01 ");
    EXPECT_EQ(reverseHexPairs(QStringLiteral("030c")), "0C03");
    // Labels are right-aligned: 28 spaces and the six letters of Status end at column 34. The
    // nested line below ends its label at column 41.
    EXPECT_EQ(displayLine(QStringLiteral("Status"), QStringLiteral("Success"), false),
              QString(28, QLatin1Char(' ')) + QStringLiteral("Status: Success\n"));
    EXPECT_EQ(formatParamLine(QStringLiteral("A"), QStringLiteral("0102"), 8, true),
              QString(40, QLatin1Char(' ')) + QStringLiteral("A: 01 02 \n"));
}

TEST(HciDecoder, ResetAnswerShowsHeaderParametersAndNestedStatus)
{
    // Byte by byte: 04 marks an event, 0E is its code, 04 the parameter length, 01 the packet
    // count, 03 0C the opcode and 00 the status returned by the command. Comparing the whole text
    // also proves that no further line is written.
    const Decoded run = decode({hex("04 0E 04 01 03 0C 00")});
    const QString expected = line("Data_Type", "Event") + line("Data_Name", "Command Complete Event") +
                             line("Data_Code", "0E") + line("Data_Length", "04 ") +
                             line("Num_HCI_Command_Packets", "01 ") + line("Command_Opcode", "03 0C ") +
                             line("Return_Parameters", "") + line("Status", "Success", true);
    EXPECT_EQ(run.text, expected);
    EXPECT_EQ(run.packets, 1);
    EXPECT_EQ(run.left, 0);
}

TEST(HciDecoder, ByteStreamsDecodeTheirPackets)
{
    struct Case {
        const char* what;
        QList<QByteArray> chunks;
        // In the garbage row three stray bytes, a packet, one stray byte and a packet make 6. In
        // the over-long ACL row one call drops the five header bytes, twenty calls skip the 0x55
        // bytes and one takes the event, which makes 22.
        int packets;  // calls that took bytes (stray bytes count one each)
        int left;
        // ACL headers are little-endian. 01 20 is 0x2001: the low 12 bits give handle 1, the next
        // two bits PB_Flag 2 and the top two BC_Flag 0. FF C1 is 0xC1FF, so handle 511 and BC_Flag
        // 3. The dropped packet's 1005 bytes are its length 0x03E8, or 1000, plus five header
        // bytes. Lengths such as 0x80 must be read as unsigned, giving 128.
        QStringList shown;
        QStringList notShown;
    } cases[] = {
        {"split across reads", {hex("04 0E 04 01"), hex("03 0C"), hex("00")}, 1, 0,
         {line("Status", "Success", true)}, {}},
        {"back to back", {hex("04 10 01 07 04 0E 04 01 03 0C 00")}, 2, 0,
         {line("Hardware_Code", "07 "), line("Status", "Success", true)}, {}},
        {"garbage between packets", {hex("05 FF 00 04 10 01 07 33 04 10 01 08")}, 6, 0,
         {line("Hardware_Code", "07 "), line("Hardware_Code", "08 ")}, {"UNKNOW"}},
        {"known event with a zero length byte does not block", {hex("04 10 00 04 10 01 09")}, 2, 0,
         {line("Hardware_Code", ""), line("Hardware_Code", "09 ")}, {}},
        {"sub-code waits for its byte", {hex("04 3E 0C")}, 0, 3, {}, {"Data_Type"}},
        {"over-long ACL packet is dropped and decoding picks up at the next packet",
         {hex("02 01 00 E8 03") + QByteArray(20, '\x55') + hex("04 10 01 0A")}, 22, 0,
         {"!HCI ACL DATA PACKET of 1005 bytes is longer than the receive buffer; dropped",
          line("Hardware_Code", "0A ")},
         {}},
        {"ACL packet", {hex("02 01 20 03 00 AA BB CC")}, 1, 0,
         {line("Date_Type", "HCI ACL DATA PACKET") + line("Handel", "1") + line("Data_Length", "3") +
          line("PB_Flag", "2") + line("BC_Flag", "0") + QStringLiteral(":AA BB CC \n")},
         {}},
        {"ACL packet with high handle bits and long data", {hex("02 FF C1 C8 00") + QByteArray(200, '\x01')}, 1, 0,
         {line("Handel", "511"), line("Data_Length", "200"), line("BC_Flag", "3")}, {}},
        {"unknown event with a long length", {hex("04 FE 80") + QByteArray(128, '\x02')}, 1, 0,
         {line("Date_Type", "UNKNOW EVENT") + line("EVENT_CODE", "FE") + line("Length", "128")}, {}},
        {"command Status for an unknown opcode names the error", {hex("04 0F 04 01 01 34 12")}, 1, 0,
         {line("Data_Name", "Command Status Event"), line("Status", "Unknown HCI Command"),
          line("Command_Opcode", "34 12 ")},
         {}},
        {"command complete for a command the records lack", {hex("04 0E 04 01 34 12 01")}, 1, 0,
         {"!OpCode has error!\nCan not find the corresponding command!\n"}, {"Unknown HCI Command"}},
        {"BD_ADDR answer", {hex("04 0E 0A 01 09 10 00 66 55 44 33 22 11")}, 1, 0,
         {line("Status", "Success", true), line("BD_ADDR", "66 55 44 33 22 11 ", true)}, {}},
        {"received command packet", {hex("01 06 04 03 40 00 13")}, 1, 0,
         {line("Data_Name", "HCI_Disconnect"), line("Data_Length", "03 "), line("Connection_Handle", "40 00 "),
          line("Reason", "13 ")},
         {}},
        {"number of completed packets array", {hex("04 13 09 02 40 00 01 00 41 00 02 00")}, 1, 0,
         {line("Connection_Handle[0]", "40 00 ") + line("Num_Completed_Packets[0]", "01 00 ") +
          line("Connection_Handle[1]", "41 00 ") + line("Num_Completed_Packets[1]", "02 00 ")},
         {}},
    };
    for (const Case& c : cases) {
        const Decoded run = decode(c.chunks);
        EXPECT_EQ(run.packets, c.packets) << c.what;
        EXPECT_EQ(run.left, c.left) << c.what;
        for (const QString& s : c.shown)
            EXPECT_TRUE(run.text.contains(s)) << c.what << "\nmissing: " << s.toStdString() << "\nin:\n"
                                              << run.text.toStdString();
        for (const QString& s : c.notShown)
            EXPECT_FALSE(run.text.contains(s)) << c.what << "\nunexpected: " << s.toStdString();
    }
}

TEST(HciDecoder, AdvertisingReportShowsEveryFieldOfEachElement)
{
    // Two reports; the Data field of each is as long as its Data_Length says.
    const Decoded run = decode({hex("04 3E 19 02 02"
                                " 00 01 11 22 33 44 55 66 02 AA BB C5"
                                " 03 00 21 22 23 24 25 26 01 CC B0")});
    // Joined into one string so that the order is checked too: all fields of report 0 come before
    // those of report 1.
    const QString expected = line("Subevent_Code", "02 ") + line("Num_Reports", "02 ") +
                             line("Event_Type[0]", "00 ") + line("Address_Type[0]", "01 ") +
                             line("Address[0]", "11 22 33 44 55 66 ") + line("Data_Length[0]", "02 ") +
                             line("Data[0]", "AA BB ") + line("RSSI[0]", "C5 ") + line("Event_Type[1]", "03 ") +
                             line("Address_Type[1]", "00 ") + line("Address[1]", "21 22 23 24 25 26 ") +
                             line("Data_Length[1]", "01 ") + line("Data[1]", "CC ") + line("RSSI[1]", "B0 ");
    EXPECT_TRUE(run.text.contains(expected)) << run.text.toStdString();
}

TEST(HciDecoder, UnknownCommandAndDisplayFlags)
{
    // With no records at all the packet is still taken, and its opcode is shown as the bytes
    // arrived, 030C.
    const SysFileStore empty;
    const Decoded unknown = decode({hex("01 03 0C 00")}, empty);
    EXPECT_EQ(unknown.text, line("Date_Type", "UNKNOW COMMAND") + line("OPCODE", "030C") + line("Length", "0") +
                                QStringLiteral("Parameter").rightJustified(34) + QStringLiteral(":  \n"));
    EXPECT_EQ(unknown.packets, 1);

    // With both flags set, the feature and description columns of the record are printed as lines
    // of their own.
    const Decoded flagged = decode({hex("04 10 01 01")}, shippedRecords(), {true, true});
    EXPECT_TRUE(flagged.text.contains(line("LE_Feature", "Core") + line("Description", "The Controller has found a hardware fault")))
        << flagged.text.toStdString();
}

TEST(HciDecoder, UnknownErrorCodeIsReportedAndDecodingGoesOn)
{
    // The status 77 has no entry in the error records. The note replaces the Status line, but the
    // byte still counts as read, so Reason is taken from the right place.
    const Decoded run = decode({hex("04 05 04 77 40 00 13")});
    EXPECT_TRUE(run.text.contains(QStringLiteral("!ErrorCode has error!\nCan not find the corresponding error type!\n")));
    EXPECT_TRUE(run.text.contains(line("Reason", "13 ")));
    EXPECT_FALSE(run.text.contains(line("Status", "")));
}

TEST(HciDecoder, ArrayFieldsKeepTheRestOfTheStreamInStep)
{
    // An event whose first field is an element field has no count to repeat it by.
    SysFileStore store = shippedRecords();
    // Each line of the quoted parameter cell names a field and its size in bytes, and [i] marks a
    // field repeated per array element. Vendor_Array has such a field but no count before it,
    // while Vendor_Count has a count and a plain field after the array.
    QByteArray text("Event Name, LE Feature, Description, Event Code, Subevent Code, Reserved, Parameters, x, ;\n"
                    "Vendor_Array, Core, x, 0xFF, , , \"Handle[i]#2B\nValue#1B\", , ;\n"
                    "Vendor_Count, Core, x, 0xFE, , , \"Num#1B\nH[i]#2B\nTail#1B\", , ;\n");
    // QBuffer works on the byte array it is given, so text must outlive it.
    QBuffer file(&text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    store.parse(&file, QStringLiteral("vendor.csv"));

    const QString bdAddr = line("BD_ADDR", "66 55 44 33 22 11 ", true);
    // In the second case the packet has four parameter bytes but claims 255 reports. Only
    // Event_Type and Address_Type fit, so the partly filled element counts as the one shown. In
    // the last case the 12 bytes end exactly with RSSI after an empty Data field, so no note is
    // due.
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList shown;
        QStringList notShown;
    } cases[] = {
        {"element fields without a count are read as plain fields", hex("04 FF 03 40 00 07"),
         {line("Handle[i]", "40 00 ") + line("Value", "07 ")}, {"!"}},
        {"a count beyond the packet stops at its end and the next packet decodes",
         hex("04 3E 04 02 FF 00 01") + hex("04 0E 0A 01 09 10 00 66 55 44 33 22 11"),
         {line("Num_Reports", "FF ") + line("Event_Type[0]", "00 ") + line("Address_Type[0]", "01 "),
          "!Num_Reports 255 is more than the packet holds: 1 shown\n", bdAddr},
         {"Address[0]", "[1]"}},
        {"a parameter after the array is neither decoded nor shown", hex("04 FE 06 02 40 00 41 00 07"),
         {line("Num", "02 ") + line("H[0]", "40 00 ") + line("H[1]", "41 00 ")},
         {"Tail", "07 ", "!"}},
        {"a count that ends with the packet reports nothing", hex("04 3E 0C 02 01 00 01 11 22 33 44 55 66 00 C5"),
         {line("Data[0]", "") + line("RSSI[0]", "C5 ")}, {"!"}},
    };
    for (const Case& c : cases) {
        const Decoded run = decode({c.bytes}, store);
        // How far the buffer advances must follow the packet's length byte, not the array count;
        // otherwise bytes would be left over or the next packet eaten.
        EXPECT_EQ(run.left, 0) << c.what;
        for (const QString& s : c.shown)
            EXPECT_TRUE(run.text.contains(s)) << c.what << "\nmissing: " << s.toStdString() << "\nin:\n"
                                              << run.text.toStdString();
        for (const QString& s : c.notShown)
            EXPECT_FALSE(run.text.contains(s)) << c.what << "\nunexpected: " << s.toStdString() << "\nin:\n"
                                               << run.text.toStdString();
    }
    // The failure note is one line, after the decoded lines.
    const Decoded beyond = decode({hex("04 3E 04 02 FF 00 01")}, store);
    EXPECT_EQ(beyond.text.count(QLatin1Char('!')), 1);
    EXPECT_TRUE(beyond.text.endsWith(QStringLiteral("!Num_Reports 255 is more than the packet holds: 1 shown\n")));
}
