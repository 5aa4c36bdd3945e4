/*
 * Checks how hex segments become the command and image data for a flash write, and how the result
 * report travels through Qt's meta-type system. makeFlashPack turns each segment into a bin
 * command, its raw bytes and a checksum command, and puts the segment count in one num command.
 * Register writes are formatted separately by registerCommands and attached with setRegCmds.
 */
#include "core/FlashPack.h"
#include "core/FlashReport.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

namespace {

HexPackItem segment(const QString& size, const QString& address, const QString& data)
{
    HexPackItem item;
    item.setSize(size);
    item.setAddress(address);
    item.setData(data);
    return item;
}

}  // namespace

TEST(FlashPack, SegmentsAdvanceByWholePagesAndCarryTheirSums)
{
    // Sizes 0x2000 and 0x1a40 advance the flash address by 0x3000 and 0x2000.
    const HexPack segments{segment("2000", "1FFF4000", "00FF80"), segment("1a40", "20000000", "0102zz0"),
                           segment("10", "20010000", "")};
    // The step is the size divided by 0x1000, rounded down, plus one page, so an exact multiple
    // still gains a page. From 0x9000 the segments land at 9000, c000 and e000.
    const FlashPack pack = makeFlashPack(segments, "cp", 0x9000);
    EXPECT_EQ(pack.numCmd(), QByteArray("cpnum 3 "));
    // Stops the test here if entries are missing, since the loop below indexes three of them.
    ASSERT_EQ(pack.entries().size(), 3);
    const struct {
        const char* binCmd;
        QByteArray image;
        const char* chkCmd;
    } expected[] = {
        {"cpbin 0 9000 2000 1FFF4000", QByteArray("\x00\xff\x80", 3), "17f"},
        // A pair that is not hexadecimal gives 0 and an odd last character is dropped.
        {"cpbin 1 c000 1a40 20000000", QByteArray("\x01\x02\x00", 3), "3"},
        {"cpbin 2 e000 10 20010000", QByteArray(), "0"},
    };
    for (int i = 0; i < 3; ++i) {
        const FlashPackEntry e = pack.entries().at(i);
        EXPECT_EQ(e.binCmd, QByteArray(expected[i].binCmd)) << i;
        EXPECT_EQ(e.image, expected[i].image) << i;
        EXPECT_EQ(e.chkCmd, QByteArray(expected[i].chkCmd)) << i;
    }
    EXPECT_TRUE(pack.regCmds().isEmpty());
}

TEST(FlashPack, PrefixFollowsTheCoreAndAnEmptyListCountsZero)
{
    EXPECT_EQ(makeFlashPack({}, "ap", 0).numCmd(), QByteArray("apnum 0 "));
    const FlashPack plain = makeFlashPack({segment("4", "0", "ffffffff")}, "", 0);
    EXPECT_EQ(plain.numCmd(), QByteArray("num 1 "));
    EXPECT_EQ(plain.entries().at(0).binCmd, QByteArray("bin 0 0 4 0"));
    // The checksum is the plain sum of the bytes in hex, not cut to one byte: four times 0xff is
    // 0x3fc.
    EXPECT_EQ(plain.entries().at(0).chkCmd, QByteArray("3fc"));
}

TEST(FlashPack, RegisterCommandsSkipHalfFilledPairsAndKeepOrder)
{
    // A pair needs both its address and its value to give a command. The text is passed on with
    // its letter case unchanged, as DEADbeef shows.
    const QList<QPair<QString, QString>> pairs{
        {"4000", "1"}, {"4004", ""}, {"", "5"}, {"", ""}, {"11002800", "DEADbeef"}};
    const QList<QByteArray> expected{"write4000 1 ", "write11002800 DEADbeef "};
    EXPECT_EQ(registerCommands(pairs), expected);
}

TEST(FlashPack, CopiesAreIndependent)
{
    FlashPack a = makeFlashPack({segment("1", "0", "aa")}, "cp", 0);
    FlashPack b = a;
    b.setRegCmds({"write0 1 "});
    b.setNumCmd("cpnum 9 ");
    EXPECT_TRUE(a.regCmds().isEmpty());
    EXPECT_EQ(a.numCmd(), QByteArray("cpnum 1 "));
}

TEST(FwReport, IsRegisteredOnceAndTravelsAsAVariant)
{
    const int id = fwReportTypeId();
    EXPECT_EQ(id, fwReportTypeId());
    // Looking the type up by its name must give the same id as the registering function.
    EXPECT_EQ(QMetaType::type("FW_REPORT"), id);
    const QVariant v = QVariant::fromValue(makeFwReport(true, "port: write success"));
    EXPECT_EQ(v.userType(), id);
    EXPECT_TRUE(v.value<FW_REPORT>().ok);
    EXPECT_EQ(v.value<FW_REPORT>().text, QString("port: write success"));
}
