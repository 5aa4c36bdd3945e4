// Corbelle driving the real Sleetwick against the simulated chip.
#include "CorbelleE2e.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace corbelle_e2e;

// Gives each test a fresh folder for its runs. A test starts a ChipSim, writes an image to `dir`
// if the operation needs one, runs Corbelle and compares the returned record, and often the chip's
// flash or command list as well. The ChipSim must outlive the run, and runs against the same one
// see the state that earlier runs left in it.
class CorbelleChipTest : public ::testing::Test
{
protected:
    // Runs Corbelle for line "e2e" and returns its one result record.
    QByteArray corbelle(const chipsim::ChipSim &sim, const QStringList &rest)
    {
        return runCorbelle(sim, dir.path(), rest).record;
    }

    QString link(const chipsim::ChipSim &sim) const { return QString::fromStdString(sim.link()); }

    QTemporaryDir dir;
};

// The simulator starts without a MAC or key, so what is found afterwards comes from the isp run,
// and readmac then gets the MAC back from the same chip.
TEST_F(CorbelleChipTest, IspWritesImageMacAndKeyAndReadmacReadsTheMacBack)
{
    chipsim::ChipSim sim;
    const std::vector<uint8_t> image = writeImage(dir.filePath(QStringLiteral("fw.hex")));

    const QByteArray isp = corbelle(sim, {QStringLiteral("isp"), link(sim), QString(), QString::fromLatin1(kMac),
                                          QString::fromLatin1(kKey), QStringLiteral("fw.hex")});
    EXPECT_EQ(isp, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(sim.flash(0x9000, image.size()), image);
    // For the MAC a1b2c3d4e5f6 the last four bytes come first: c3 d4 e5 f6 at 0x4000 read as the
    // little-endian word f6e5d4c3, and a1 b2 at 0x4004 as 0000b2a1.
    EXPECT_EQ(sim.word(0x4000), 0xf6e5d4c3u);
    EXPECT_EQ(sim.word(0x4004), 0x0000b2a1u);
    EXPECT_EQ(sim.flash(0x4010, 16), bytesOf(kKey));

    // A station without a desktop names no platform, and one whose desktop session ended names a
    // display that is gone: the read needs none, and nothing of Qt's own reaches the log or TMPDIR.
    for (const Display display : {Display::Offscreen, Display::None, Display::Gone}) {
        const char *name = display == Display::None ? "no display" : display == Display::Gone ? "displays gone" : "off screen";
        // Calls runCorbelle directly, because the fixture's helper returns just the record and
        // offers no choice of display.
        const CorbelleRun run = runCorbelle(sim, dir.path(), {QStringLiteral("readmac"), link(sim)}, kHangMs, display);
        EXPECT_EQ(run.record, QByteArray("{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"a1b2c3d4e5f6\"}]}\n")) << name;
        EXPECT_TRUE(run.tmpLeft.isEmpty()) << name << ": " << run.tmpLeft.join(' ').toStdString();
    }

}

// Each row spoils chosen rdreg answers and expects the matching reason. The MAC takes the first
// two reads and the key starts at the third, which is why the key row leaves answers 1 and 2
// alone.
TEST_F(CorbelleChipTest, MacAndKeyReadsTakeOnlyEightHexDigitsPerWord)
{
    const QStringList readmac{QStringLiteral("readmac")};
    const QStringList retainmac{QStringLiteral("ispretainmac")};
    const struct
    {
        const char *name;
        std::vector<std::string> faults;  // rdreg answers in the order the runs read them
        QStringList operation;
        const char *reason;
    } table[] = {
        {"MAC word not hex", {"rdreg:1:reply==0xzzzzzzzz#OK>>:"}, readmac, "读取Mac错误"},
        // Together as long as two good answers: only the words themselves tell.
        {"MAC words short and nine digits",
         {"rdreg:1:reply==0x1234567#OK>>:", "rdreg:2:reply==0x123456789#OK>>:"}, readmac, "读取Mac错误"},
        {"key word not hex", {"rdreg:3:reply==0x0011223z#OK>>:"}, retainmac, "读取Key失败"},
    };
    writeImage(dir.filePath(QStringLiteral("fw.hex")));
    for (const auto &row : table) {
        std::vector<std::string> options{"--mac", kMac, "--key", kKey};
        for (const std::string &fault : row.faults)
            options.insert(options.end(), {"--fault", fault});
        // A new simulator per row starts the count of rdreg answers afresh, and the faults refer
        // to that count.
        chipsim::ChipSim sim(options);
        QStringList rest = row.operation;
        rest << link(sim);
        // readmac needs just the port, while ispretainmac also takes the MAC, key and image
        // arguments.
        if (row.operation == retainmac)
            rest << QString() << QStringLiteral("000000000000") << QString(32, QLatin1Char('0')) << QStringLiteral("fw.hex");
        const QByteArray record = corbelle(sim, rest);
        EXPECT_EQ(reasonOf(record), QString::fromUtf8(row.reason)) << row.name << ": " << record.constData();
        const std::vector<std::string> commands = sim.commands();
        // rfind with position 0 tests for a prefix, so a single command other than rdreg, such as
        // an erase or a write after the bad read, fails the row.
        EXPECT_TRUE(std::all_of(commands.begin(), commands.end(),
                                [](const std::string &c) { return c.rfind("rdreg", 0) == 0; }))
            << row.name << ": a failed read goes no further";
    }
}

// The simulator starts with a MAC and key of its own. Finding them again once the image is in
// flash shows that the run preserved them instead of using the pair on the command line.
TEST_F(CorbelleChipTest, IspretainmacKeepsTheChipsMacAndKey)
{
    chipsim::ChipSim sim({"--mac", kMac, "--key", kKey});
    const std::vector<uint8_t> image = writeImage(dir.filePath(QStringLiteral("fw.hex")));
    const QByteArray record = corbelle(sim, {QStringLiteral("ispretainmac"), link(sim), QString(),
                                             QStringLiteral("000000000000"), QString(32, QLatin1Char('0')),
                                             QStringLiteral("fw.hex")});
    EXPECT_EQ(record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(sim.flash(0x9000, image.size()), image);
    EXPECT_EQ(sim.word(0x4000), 0xf6e5d4c3u);
    EXPECT_EQ(sim.word(0x4004), 0x0000b2a1u);
    EXPECT_EQ(sim.flash(0x4010, 16), bytesOf(kKey));
}

TEST_F(CorbelleChipTest, IspretainaddrKeepsTheRangeAndWritesTheImage)
{
    // The MAC at 0x4000 and the key at 0x4010 lie inside the kept range 4000-5000; the preloaded
    // word at 0x20000 lies outside it.
    chipsim::ChipSim sim({"--mac", kMac, "--key", kKey, "--preload", "20000:0badc0de"});
    const std::vector<uint8_t> image = writeImage(dir.filePath(QStringLiteral("fw.hex")));
    const QByteArray record = corbelle(sim, {QStringLiteral("ispretainaddr"), link(sim), QString(),
                                             QStringLiteral("4000-5000"), QStringLiteral("fw.hex")});
    EXPECT_EQ(record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(sim.flash(0x9000, image.size()), image);
    EXPECT_EQ(sim.word(0x4000), 0xf6e5d4c3u);
    EXPECT_EQ(sim.flash(0x4010, 16), bytesOf(kKey));
    // Flash outside the kept range is erased: 0badc0de has gone back to all ones.
    EXPECT_EQ(sim.word(0x20000), 0xffffffffu);
}

// Both reads succeed on a blank chip, but ispretainmac has no MAC to keep there and must refuse
// before an erase or write command reaches the chip.
TEST_F(CorbelleChipTest, IspretainmacRefusesABlankChipThatTheReadsReport)
{
    chipsim::ChipSim sim;
    writeImage(dir.filePath(QStringLiteral("fw.hex")));
    // The reads only read and report: a blank chip's MAC address is all ones.
    for (const char *operation : {"readmac", "getmac"}) {
        EXPECT_EQ(corbelle(sim, {QLatin1String(operation), link(sim)}),
                  QByteArray("{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"ffffffffffff\"}]}\n"))
            << operation;
    }
    const QByteArray record = corbelle(sim, {QStringLiteral("ispretainmac"), link(sim), QString(),
                                             QStringLiteral("000000000000"), QString(32, QLatin1Char('0')),
                                             QStringLiteral("fw.hex")});
    EXPECT_EQ(reasonOf(record), QStringLiteral("板子未烧录"));
    const std::vector<std::string> commands = sim.commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string &c) { return c.rfind("er", 0) == 0 || c.rfind("write", 0) == 0; }));
    // Erased flash reads as all ones, so nothing of the image has arrived at its start address.
    EXPECT_EQ(sim.word(0x9000), 0xffffffffu);
}

TEST_F(CorbelleChipTest, IsleaveSeesABoardThatAnswersOkOnly)
{
    chipsim::ChipSim present;
    EXPECT_EQ(corbelle(present, {QStringLiteral("isleave"), link(present)}), QByteArray("{\"result\":\"SUCCESS\"}\n"));
    // The wildcards make the fault apply whatever the command and its count, so the board gives no
    // answer at all.
    chipsim::ChipSim silent({"--fault", "*:*:silent"});
    EXPECT_EQ(reasonOf(corbelle(silent, {QStringLiteral("isleave"), link(silent)})), QStringLiteral("板不在位"));
    // A refusal is no presence either. Its output goes to the log, with nothing of Qt's own in it
    // even where the display is gone and there is no login session.
    chipsim::ChipSim refusing({"--fault", "rdreg:1:er"});
    const CorbelleRun run = runCorbelle(refusing, dir.path(), {QStringLiteral("isleave"), link(refusing)}, kHangMs,
                                        Display::Gone);
    EXPECT_EQ(reasonOf(run.record), QStringLiteral("板不在位"));
    EXPECT_TRUE(run.tmpLeft.isEmpty()) << run.tmpLeft.join(' ').toStdString();
    QFile log(dir.filePath(QStringLiteral("record_e2e.log")));
    // ASSERT rather than EXPECT: with no log to read, the two absence checks below would pass on
    // empty bytes.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Finding the refusal here shows that output did reach the log, which gives the absence checks
    // after it their meaning.
    EXPECT_TRUE(logged.contains("UART RX : #ER>>:")) << logged.constData();
    EXPECT_FALSE(logged.contains("QStandardPaths")) << logged.constData();
    EXPECT_FALSE(logged.contains("qt.qpa")) << logged.constData();
}

} // namespace
