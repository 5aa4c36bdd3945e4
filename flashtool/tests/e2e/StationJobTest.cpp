// The station's console jobs run by the real program, judged by the lines the
// station script matches.
#include "ChipSimHarness.h"
#include "ImageGen.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace {

QStringList runSleetwick(const QString& folder, const QString& link, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SLEETWICK_EXTRA_PORTS", link);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(SLEETWICK_BIN), args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n');
}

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
    chipsim::ChipSim sim({"--preload", "5000:a1a2a3a4", "--preload", "4000:3344556611220000"});
    QTemporaryDir folder;
    const auto segments = mkimage::makeSegments({{0x1FFF4800, 0x2800}}, 21);
    const QString image = folder.filePath("image.hex");
    std::ofstream(image.toStdString()) << mkimage::toIntelHex(segments);
    const QString link = QString::fromStdString(sim.link());

    const QStringList out =
        runSleetwick(folder.path(), link, {"-P", link, "-u", "1500000", "-R", "1FFF4800", "-e", "4000-5FFF", "-w", image});
    EXPECT_EQ(resultLines(out), QStringList({"Preserve erase successfully!", "Write images successfully!",
                                             "Write registers successfully!", "Write mac and key failed!"}))
        << out.join('\n').toStdString();
    EXPECT_EQ(sim.flash(0x5000, 4), std::vector<uint8_t>({0xa1, 0xa2, 0xa3, 0xa4}));
    EXPECT_EQ(sim.flash(0x4000, 4), std::vector<uint8_t>({0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(sim.flash(0x9000, segments[0].bytes.size()), segments[0].bytes);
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
    EXPECT_EQ(resultLines(out), QStringList({"Preserve erase failed!", " Error: Erase failed,exiting the program"}))
        << out.join('\n').toStdString();
}
