// Corbelle driving the real Sleetwick against the simulated chip.
#include "ChipSimHarness.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char *const kMac = "a1b2c3d4e5f6";
const char *const kKey = "00112233445566778899aabbccddeeff";

std::vector<uint8_t> bytesOf(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// A one-segment image whose main program sits at the run address that Corbelle passes.
std::vector<uint8_t> writeImage(const QString &path)
{
    std::vector<uint8_t> image(256);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    QByteArray text = ":020000041FFFDC\n";
    for (size_t offset = 0; offset < image.size(); offset += 16) {
        const uint16_t address = uint16_t(0x4800 + offset);
        QByteArray record;
        record.append(char(16)).append(char(address >> 8)).append(char(address & 0xff)).append(char(0));
        record.append(reinterpret_cast<const char *>(image.data() + offset), 16);
        uint8_t sum = 0;
        for (char b : record)
            sum = uint8_t(sum + uint8_t(b));
        record.append(char(uint8_t(-sum)));
        text += ':' + record.toHex().toUpper() + '\n';
    }
    text += ":00000001FF\n";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return image;
}

class CorbelleChipTest : public ::testing::Test
{
protected:
    // Runs Corbelle for line "e2e" and returns its one result record.
    QByteArray corbelle(const chipsim::ChipSim &sim, const QStringList &rest)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SLEETWICK"), QStringLiteral(SLEETWICK_BIN));
        env.insert(QStringLiteral("SLEETWICK_EXTRA_PORTS"), QString::fromStdString(sim.link()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(CORBELLE_BIN),
                      QStringList{QStringLiteral("--taskid"), QStringLiteral("e2e"), QStringLiteral("--timeout"),
                                  QStringLiteral("60000")}
                          + rest);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "Corbelle did not end";
            return QByteArray();
        }
        QByteArray record;
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            if (line.startsWith('{'))
                record += line + '\n';
        }
        return record;
    }

    static QString reasonOf(const QByteArray &record)
    {
        return QJsonDocument::fromJson(record).object().value(QStringLiteral("reason")).toString();
    }

    QString link(const chipsim::ChipSim &sim) const { return QString::fromStdString(sim.link()); }

    QTemporaryDir dir;
};

TEST_F(CorbelleChipTest, IspWritesImageMacAndKeyAndReadmacReadsTheMacBack)
{
    chipsim::ChipSim sim;
    const std::vector<uint8_t> image = writeImage(dir.filePath(QStringLiteral("fw.hex")));

    const QByteArray isp = corbelle(sim, {QStringLiteral("isp"), link(sim), QString(), QString::fromLatin1(kMac),
                                          QString::fromLatin1(kKey), QStringLiteral("fw.hex")});
    EXPECT_EQ(isp, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(sim.flash(0x9000, image.size()), image);
    EXPECT_EQ(sim.word(0x4000), 0xf6e5d4c3u);
    EXPECT_EQ(sim.word(0x4004), 0x0000b2a1u);
    EXPECT_EQ(sim.flash(0x4010, 16), bytesOf(kKey));

    const QByteArray readmac = corbelle(sim, {QStringLiteral("readmac"), link(sim)});
    EXPECT_EQ(readmac, QByteArray("{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"a1b2c3d4e5f6\"}]}\n"));
}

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
    chipsim::ChipSim sim({"--mac", kMac, "--key", kKey, "--preload", "20000:0badc0de"});
    const std::vector<uint8_t> image = writeImage(dir.filePath(QStringLiteral("fw.hex")));
    const QByteArray record = corbelle(sim, {QStringLiteral("ispretainaddr"), link(sim), QString(),
                                             QStringLiteral("4000-5000"), QStringLiteral("fw.hex")});
    EXPECT_EQ(record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(sim.flash(0x9000, image.size()), image);
    EXPECT_EQ(sim.word(0x4000), 0xf6e5d4c3u);
    EXPECT_EQ(sim.flash(0x4010, 16), bytesOf(kKey));
    EXPECT_EQ(sim.word(0x20000), 0xffffffffu);
}

TEST_F(CorbelleChipTest, IspretainmacRefusesABlankChip)
{
    chipsim::ChipSim sim;
    writeImage(dir.filePath(QStringLiteral("fw.hex")));
    const QByteArray record = corbelle(sim, {QStringLiteral("ispretainmac"), link(sim), QString(),
                                             QStringLiteral("000000000000"), QString(32, QLatin1Char('0')),
                                             QStringLiteral("fw.hex")});
    EXPECT_EQ(reasonOf(record), QStringLiteral("板子未烧录"));
    const std::vector<std::string> commands = sim.commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string &c) { return c.rfind("er", 0) == 0 || c.rfind("write", 0) == 0; }));
    EXPECT_EQ(sim.word(0x9000), 0xffffffffu);
}

TEST_F(CorbelleChipTest, IsleaveSeesABoardThatAnswersOnly)
{
    chipsim::ChipSim present;
    EXPECT_EQ(corbelle(present, {QStringLiteral("isleave"), link(present)}), QByteArray("{\"result\":\"SUCCESS\"}\n"));
    chipsim::ChipSim silent({"--fault", "*:*:silent"});
    EXPECT_EQ(reasonOf(corbelle(silent, {QStringLiteral("isleave"), link(silent)})), QStringLiteral("板不在位"));
}

} // namespace
