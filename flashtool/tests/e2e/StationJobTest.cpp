// The station's console jobs run by the real program, judged by the lines the
// station script matches.
#include "ChipSimHarness.h"
#include "ImageGen.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// Starts the program as a child process in the given folder, with the simulator's link offered
// through the environment, and returns its standard output cut at line feeds. Output that ends in
// a line feed therefore gives a last, empty entry. The exit code is stored only when the caller
// passes a pointer.
QStringList runSleetwick(const QString& folder, const QString& link, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SLEETWICK_EXTRA_PORTS", link);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    // Standard error stays out of the returned lines, so the exact comparisons see standard output
    // alone.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(SLEETWICK_BIN), args);
    // With its input closed, a child that reads standard input meets end of file instead of
    // waiting for the test.
    p.closeWriteChannel();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // time-out the function still returns whatever output was read.
    EXPECT_TRUE(p.waitForFinished(chipsim::kHangMs));
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n');
}

// Keeps the order of the output and compares prefixes with case and leading blank, so "Write mac
// and key failed!" passes and the per-word "write failed!" does not.
QStringList resultLines(const QStringList& out)
{
    QStringList lines;
    for (const QString& l : out)
        if (l.startsWith("Write ") || l.startsWith(" Error") || l.startsWith("Preserve erase"))
            lines << l;
    return lines;
}

}  // namespace

TEST(StationJob, ImageWithKeptRangeKeepsItAndReportsTheRegisters)
{
    // Both preloads lie in the kept range 4000-5FFF. The image goes to 9000 and its 2800 bytes end
    // at B7FF, so a changed preload can only come from the erase or its restore.
    chipsim::ChipSim sim({"--preload", "5000:a1a2a3a4", "--preload", "4000:3344556611220000"});
    QTemporaryDir folder;
    const auto segments = mkimage::makeSegments({{0x1FFF4800, 0x2800}}, 21);
    const QString image = folder.filePath("image.hex");
    std::ofstream(image.toStdString()) << mkimage::toIntelHex(segments);
    const QString link = QString::fromStdString(sim.link());

    const QStringList out =
        runSleetwick(folder.path(), link, {"-P", link, "-u", "1500000", "-R", "1FFF4800", "-e", "4000-5FFF", "-w", image});
    // No -m or -k is given, so the last line reports a failure for MAC and key while the image and
    // register lines before it report success.
    EXPECT_EQ(resultLines(out), QStringList({"Preserve erase successfully!", "Write images successfully!",
                                             "Write registers successfully!", "Write mac and key failed!"}))
        << out.join('\n').toStdString();
    EXPECT_EQ(sim.flash(0x5000, 4), std::vector<uint8_t>({0xa1, 0xa2, 0xa3, 0xa4}));
    EXPECT_EQ(sim.flash(0x4000, 4), std::vector<uint8_t>({0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(sim.flash(0x9000, segments[0].bytes.size()), segments[0].bytes);
    // The job ran at 1500000, and the chip must be back at its starting rate for the next job.
    EXPECT_EQ(sim.baud(), 115200u);
}

TEST(StationJob, FailedBlockOfTheKeptRangeEraseStopsTheJob)
{
    chipsim::ChipSim sim({"--fault", "er64k:2:er"});
    QTemporaryDir folder;
    const QString image = folder.filePath("image.hex");
    std::ofstream(image.toStdString()) << mkimage::toIntelHex(mkimage::makeSegments({{0x1FFF4800, 0x100}}, 2));
    const QString link = QString::fromStdString(sim.link());

    const QStringList out = runSleetwick(folder.path(), link, {"-P", link, "-R", "1FFF4800", "-e", "4000-5FFF", "-w", image});
    // The list holds no "Write images" line: the job ends before the image once the kept range
    // could not be erased.
    EXPECT_EQ(resultLines(out), QStringList({"Preserve erase failed!", " Error: Erase failed,exiting the program"}))
        << out.join('\n').toStdString();
}

TEST(StationJob, LostClockAnswerAndRefusedWordsAreSettledByWhatFollows)
{
    const struct {
        const char* fault;
        bool flashed;
    } table[] = {
        // The rate change and the revision read at the new rate show the clock switched.
        {"clock48:1:silent", true},
        // A refused word write or read-back is tried again.
        {"wrrsd:1:er", true},
        {"rdreg:1:er", true},
        // Refused on every try: the words fail after their five quick refusals.
        {"wrrsd:1+:er", false},
    };
    const char* const mac = "112233445566";
    const char* const key = "00112233445566778899aabbccddeeff";
    for (const auto& row : table) {
        chipsim::ChipSim sim({"--fault", row.fault});
        QTemporaryDir folder;
        const auto segments = mkimage::makeSegments({{0x1FFF4800, 0x1200}}, 5);
        const QString image = folder.filePath("image.hex");
        std::ofstream(image.toStdString()) << mkimage::toIntelHex(segments);
        const QString link = QString::fromStdString(sim.link());

        // Starts at a value that neither expected result uses, so an exit code that was never
        // stored cannot pass.
        int exitCode = -1;
        const QStringList out = runSleetwick(
            folder.path(), link, {"-P", link, "-u", "1500000", "-R", "1FFF4800", "-m", mac, "-k", key, "-w", image},
            &exitCode);
        const std::string context = std::string(row.fault) + "\n" + out.join('\n').toStdString();
        EXPECT_EQ(exitCode, row.flashed ? 0 : 1) << context;
        EXPECT_EQ(out.contains("Write mac and key successfully!"), row.flashed) << context;
        EXPECT_EQ(out.contains("Write mac and key failed!"), !row.flashed) << context;
        // Checked for the failing row too: the image is written before the MAC and key words are
        // refused.
        EXPECT_EQ(sim.flash(0x9000, segments[0].bytes.size()), segments[0].bytes) << context;
        EXPECT_EQ(sim.baud(), 115200u) << context;
        if (row.flashed) {
            // The last four MAC bytes come first, then the first two, then two zero bytes:
            // 112233445566 is stored as 33445566 1122 0000. The key below keeps its typed order.
            EXPECT_EQ(sim.flash(0x4000, 8), std::vector<uint8_t>({0x33, 0x44, 0x55, 0x66, 0x11, 0x22, 0, 0}))
                << context;
            const QByteArray keyBytes = QByteArray::fromHex(key);
            EXPECT_EQ(sim.flash(0x4010, 16), std::vector<uint8_t>(keyBytes.begin(), keyBytes.end())) << context;
        } else {
            // Six words, five refused tries each, and no try waits out its time-out.
            EXPECT_EQ(out.count("write failed!"), 6) << context;
            EXPECT_FALSE(out.contains("Receive #OK timeout")) << context;
            const std::vector<std::string> sent = sim.commands();
            // Commands carry arguments, so they are matched by prefix. Eight MAC bytes and sixteen
            // key bytes make six words of four bytes, and 6 x 5 tries gives 30.
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("wrrsd", 0) == 0; }),
                      30)
                << context;
        }
    }
}
