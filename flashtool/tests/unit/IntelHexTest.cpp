/*
 * Covers reading, arranging and writing Intel HEX images. parseIntelHex turns record lines into a
 * pack of segments, each with an address, a hex text and a size, or refuses the whole text with an
 * error. Packs are then reordered, given flash addresses, listed, filtered or written back with
 * hexPackToText. HexLineWriter is the streaming counterpart, which collects bytes and emits lines
 * through a callback. Expected records are built by rec, so the tables need no hand-made checksums
 * except where a bad or special line is wanted.
 */
#include "core/IntelHex.h"
#include "core/TextUtils.h"

#include "ImageGen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A record line from its fields in hex, with the right checksum and a line end.
QByteArray rec(const char* fields)
{
    const QByteArray raw = QByteArray::fromHex(fields);
    quint8 sum = 0;
    for (char b : raw)
        sum = quint8(sum + quint8(b));
    // The checksum is the two's complement of the byte sum, which makes a whole record add up to 0
    // modulo 256: 02 00 00 00 01 02 sums to 5 and gives FB. Setting bit 8 and cutting off the
    // first digit keeps a leading zero, so 5 becomes 105 and then 05.
    return ':' + QByteArray(fields) + QByteArray::number(quint8(-sum) | 0x100, 16).mid(1).toUpper() + '\n';
}

const QByteArray kEof = ":00000001FF\n";

QByteArray bytesOf(const mkimage::Segment& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.bytes.data()), int(s.bytes.size()));
}

}  // namespace

TEST(IntelHex, SplitRecordCutsFieldsByPosition)
{
    EXPECT_EQ(splitHexRecord(":0400000001020304F2"), QStringList({"04", "0000", "00", "01020304"}));
    // The split does not validate. A line too short for data or checksum still gives four fields,
    // with empty strings for what is absent.
    EXPECT_EQ(splitHexRecord(":02000004"), QStringList({"02", "0000", "04", ""}));
    EXPECT_EQ(splitHexRecord(""), QStringList({"", "", "", ""}));
}

TEST(IntelHex, GeneratedMultiSegmentImageReadsBackSegmentBySegment)
{
    // Gaps inside one 64 KB block, a segment in another block, one crossing a block.
    const auto segs = mkimage::makeSegments(
        {{0x1FFF4000, 0x1A40}, {0x1FFF7000, 0x100}, {0x11002000, 0x33}, {0x0000FF80, 0x100}}, 7);
    const HexReadResult r = parseIntelHex(QByteArray::fromStdString(mkimage::toIntelHex(segs, 32)));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // The segment crossing 0x10000 is split at the block's extended-address record.
    ASSERT_EQ(r.pack.size(), 5);
    const struct {
        const char* address;
        const char* size;
    } expected[] = {{"1FFF4000", "1a40"}, {"1FFF7000", "100"}, {"11002000", "33"},
                    {"0000FF80", "80"},   {"00010000", "80"}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(r.pack.at(k).address(), expected[k].address) << k;
        EXPECT_EQ(r.pack.at(k).size(), expected[k].size) << k;
    }
    EXPECT_EQ(hexTextToBytes(r.pack.at(0).data()), bytesOf(segs[0]));
    EXPECT_EQ(hexTextToBytes(r.pack.at(2).data()), bytesOf(segs[2]));
    // Joining the two halves must restore the generated segment without a lost or repeated byte.
    EXPECT_EQ(hexTextToBytes(r.pack.at(3).data() + r.pack.at(4).data()), bytesOf(segs[3]));
}

TEST(IntelHex, AddressRecordsAndDiscontinuitiesPlaceEveryByteAtItsAddress)
{
    // An address is the current base plus the record's offset. A type 04 value is the upper 16
    // bits, so 1FFF gives 0x1FFF0000; a type 02 value is multiplied by 16, so 1000 with offset 4
    // gives 0x00010004. Records join only when the next offset follows directly, and an extended
    // record ends a segment even when the bytes would be contiguous.
    const struct {
        const char* name;
        QByteArray text;
        QStringList addresses;
        QStringList data;
    } cases[] = {
        {"data without extended record", rec("0400100001020304") + kEof, {"00000010"}, {"01020304"}},
        {"gap inside one block opens a new segment",
         rec("020000041FFF") + rec("020000000102") + rec("02001000AABB") + kEof,
         {"1FFF0000", "1FFF0010"}, {"0102", "AABB"}},
        {"continuing records join", rec("020000041FFF") + rec("020000000102") + rec("020002000304") + kEof,
         {"1FFF0000"}, {"01020304"}},
        {"going back opens a new segment", rec("020010000102") + rec("020000000304") + kEof,
         {"00000010", "00000000"}, {"0102", "0304"}},
        {"type 02 base is its value times 16", rec("020000021000") + rec("020004000102") + kEof,
         {"00010004"}, {"0102"}},
        {"an extended record closes the segment",
         rec("020000000102") + rec("020000040000") + rec("020002000304") + kEof,
         {"00000000", "00000002"}, {"0102", "0304"}},
        {"an empty block adds no segment",
         rec("020000041FFF") + rec("020000041000") + rec("0100000055") + kEof, {"10000000"}, {"55"}},
        {"records after the end record are ignored", rec("020000000102") + kEof + rec("020002000304"),
         {"00000000"}, {"0102"}},
        {"type 03 and 05 change nothing; letter case is kept",
         rec("0400000300003800") + ":020000000a0bE9\n" + rec("04000005000000CD") + kEof,
         {"00000000"}, {"0a0b"}},
        {"CR LF and blank lines", rec("020000000102").replace("\n", "\r\n") + "\r\n" + kEof,
         {"00000000"}, {"0102"}},
    };
    for (const auto& c : cases) {
        const HexReadResult r = parseIntelHex(c.text);
        ASSERT_TRUE(r.error.isEmpty()) << c.name << ": " << r.error.toStdString();
        QStringList addresses;
        QStringList data;
        for (const HexPackItem& it : r.pack) {
            addresses << it.address();
            data << it.data();
            // Two characters of text make one byte, and the size is written in hex without
            // padding.
            EXPECT_EQ(it.size(), QString::number(it.data().size() / 2, 16)) << c.name;
        }
        EXPECT_EQ(addresses, c.addresses) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
}

TEST(IntelHex, BadRecordsRefuseTheWholeFile)
{
    // Each bad line is wrong in one respect. The row with count 04 and three data bytes has a
    // matching checksum, F6, so only the length check can refuse it; likewise F9 is right for the
    // unknown type 07.
    const struct {
        const char* name;
        QByteArray text;
        const char* error;
    } cases[] = {
        {"wrong checksum", ":020000000102FC\n" + kEof, "Bad HEX record at line 1: checksum mismatch"},
        {"count longer than the line", rec("020000041FFF") + ":04000000010203F6\n" + kEof,
         "Bad HEX record at line 2: wrong length"},
        {"not hexadecimal", ":02000000010GFB\n" + kEof, "Bad HEX record at line 1: not a record"},
        {"no start code", "020000000102FB\n" + kEof, "Bad HEX record at line 1: no start code"},
        {"unknown type", ":00000007F9\n" + kEof, "Bad HEX record at line 1: unknown type"},
        {"extended record of three bytes", rec("030000041FFF00") + kEof, "Bad HEX record at line 1: wrong length"},
        {"truncated file without end record", rec("020000000102"), "HEX file has no end record"},
        {"empty file", QByteArray(), "HEX file has no end record"},
    };
    for (const auto& c : cases) {
        const HexReadResult r = parseIntelHex(c.text);
        EXPECT_EQ(r.error, c.error) << c.name;
        // Segments read before the bad line are discarded too, so a caller never gets part of an
        // image.
        EXPECT_TRUE(r.pack.isEmpty()) << c.name;
    }
}

TEST(IntelHex, MainProgramMovesToTheFrontAndFlashAddressesStepByPages)
{
    HexPack pack;
    for (auto [addr, size] : {std::pair{"11002000", "100"}, {"1fff4000", "800"}, {"20000000", "2000"}}) {
        HexPackItem it;
        it.setAddress(addr);
        it.setSize(size);
        pack << it;
    }
    EXPECT_FALSE(moveMainProgramFirst(pack, "1fff4000"));  // the typed base is not upper-cased
    // The pack's own address is upper-cased for the comparison, which is why its 1fff4000 matches
    // here. The other segments keep their order behind it.
    ASSERT_TRUE(moveMainProgramFirst(pack, "1FFF4000"));
    EXPECT_EQ(pack.at(0).address(), "1fff4000");
    EXPECT_EQ(pack.at(1).address(), "11002000");
    EXPECT_EQ(hexFlashAddresses(pack, 0x9000), (QList<quint32>{0x9000, 0xA000, 0xB000}));
    EXPECT_EQ(hexPackLines(pack, 0x9000),
              "NO.1   Size: 00800, Flash Address: 9000, Run Address: 1FFF4000 \n"
              "NO.2   Size: 00100, Flash Address: A000, Run Address: 11002000 \n"
              "NO.3   Size: 02000, Flash Address: B000, Run Address: 20000000 \n");

    HexPackItem big;
    big.setSize("1a40");
    // 0x1a40 takes two pages, but 0x2000 takes three, because one page is added even to an exact
    // multiple. The pack in FlashPackTest.cpp steps in the same way.
    EXPECT_EQ(hexFlashAddresses({big, big}, 0x9000).at(1), 0xB000u);
    big.setSize("2000");
    EXPECT_EQ(hexFlashAddresses({big, big}, 0x9000).at(1), 0xC000u);
}

TEST(IntelHex, HexfSummaryAndSelectionByAddress)
{
    HexPack pack;
    for (int k = 0; k < 10; ++k) {
        HexPackItem it;
        it.setAddress(QString::number(0x3000 + 0x1000 * k, 16));
        it.setSize("1a");
        pack << it;
    }
    const QString lines = hexfPackLines(pack);
    EXPECT_TRUE(lines.startsWith("NO.1   Flash_Addr: 0x003000, Size: 0001A \n"));
    // The running number is written in hex, so the tenth line is NO.a.
    EXPECT_TRUE(lines.endsWith("NO.a   Flash_Addr: 0x00C000, Size: 0001A \n"));
    // Both bounds are exclusive: of 4000 to 7000 only 5000 and 6000 remain.
    const HexPack sel = selectHexPack(pack, 0x4000, 0x7000);
    ASSERT_EQ(sel.size(), 2);
    EXPECT_EQ(sel.at(0).address(), "5000");
    EXPECT_TRUE(selectHexPack(HexPack(), 0, 100).isEmpty());
}

TEST(IntelHex, WrittenPackReadsBackEqual)
{
    HexPack pack;
    HexPackItem a;
    a.setAddress("1FFF4000");
    a.setData(QString(40, 'a'));  // 20 bytes: one full record and one of 4
    a.setSize("14");
    HexPackItem b;
    b.setAddress("0000FFF8");
    b.setData("0102030405060708");
    b.setSize("8");
    pack << a << b;
    const QByteArray text = hexPackToText(pack);
    // A full record holds 16 bytes, so the 20 bytes split into 16 at offset 4000 and 4 at 4010.
    // Data is written in upper case. The second segment ends exactly at FFFF and therefore needs
    // no further extended record.
    EXPECT_EQ(text, rec("020000041FFF") + rec("10400000AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
                        + rec("04401000AAAAAAAA") + rec("020000040000") + rec("08FFF8000102030405060708")
                        + kEof);

    const HexReadResult back = parseIntelHex(text);
    ASSERT_TRUE(back.error.isEmpty()) << back.error.toStdString();
    ASSERT_EQ(back.pack.size(), 2);
    EXPECT_EQ(back.pack.at(0).address(), "1FFF4000");
    EXPECT_EQ(back.pack.at(0).data(), QString(40, 'A'));
    EXPECT_EQ(back.pack.at(1).address(), "0000FFF8");

    QTemporaryDir dir;
    ASSERT_TRUE(saveHexPackFile(dir.filePath("out.hex"), pack));
    EXPECT_EQ(readIntelHexFile(dir.filePath("out.hex")).pack.size(), 2);
    // The writer does not create directories, so a path in an absent one fails.
    EXPECT_FALSE(saveHexPackFile(dir.filePath("missing/out.hex"), pack));
    EXPECT_EQ(readIntelHexFile(dir.filePath("none.hex")).error, "Cannot open HEX file");
}

TEST(IntelHex, StreamingWriterEmitsExtendedRecordsAtBlockChanges)
{
    QStringList out;
    HexLineWriter w;
    // The callback refers to out, which must live as long as the writer emits lines. Each line
    // arrives with its line end.
    w.output = [&](const QString& l) { out << l; };
    hexWriterInit(w);
    hexWriterSetLineLength(w, 4);
    hexWriterAtAddress(w, 0x1FFF0000);
    const quint8 bytes[6] = {1, 2, 3, 4, 5, 6};
    hexWriterPutBytes(w, bytes, 6);
    // Changing the address first sends the pending bytes 05 06 as a short record, then the type 02
    // record for segment 0x1000.
    hexWriterAtSegment(w, 0x1000, 0x1FFFFFFE);
    hexWriterSetLineLength(w, 2);
    hexWriterPutByte(w, 0xAA);
    hexWriterPutByte(w, 0xBB);
    hexWriterPutByte(w, 0xCC);  // the full line at FFFE goes out first and wraps the block
    // Sends the pending CC before the end record. After the wrap from 0x1FFFFFFF it sits at offset
    // 0 of block 2000, which the writer announced with a type 04 record.
    hexWriterEnd(w);
    QStringList expected;
    for (const char* f : {"020000041FFF", "0400000001020304", "020004000506", "020000021000",
                          "02FFFE00AABB", "020000042000", "01000000CC"})
        expected << QString::fromLatin1(rec(f));
    expected << QString::fromLatin1(kEof);
    EXPECT_EQ(out, expected);
}
