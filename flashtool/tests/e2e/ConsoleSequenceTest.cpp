#include "ChipSimHarness.h"
#include "ImageGen.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>

namespace {

struct ConsoleRun
{
    int exitCode = -1;
    bool crashed = false;  // ended by a signal (an abort), not by its own exit
    QStringList out;  // standard output split at line ends
    QByteArray err;
    bool logSaved = false;
    QByteArray log;
};

// What the program is started with: the off-screen platform named; no display and no
// platform at all, as on a station without a desktop; or displays that no server serves
// and no login session, as in a shell left from an ended desktop session.
enum class Display { Offscreen, None, Gone };

// Runs the program in console mode in `folder`, offering `ports` as extra ports. `tmp`,
// when given, is the run's TMPDIR.
ConsoleRun runConsole(const QString& folder, const QString& ports, const QStringList& args,
                      Display display = Display::Offscreen, const QString& tmp = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SLEETWICK_EXTRA_PORTS"), ports);
    if (display == Display::Offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    }
    if (display == Display::Gone) {
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-77"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    if (!tmp.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmp);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(SLEETWICK_BIN), args);
    p.waitForFinished(chipsim::kHangMs);
    ConsoleRun r;
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!r.out.isEmpty() && r.out.last().isEmpty())
        r.out.removeLast();
    r.err = p.readAllStandardError();
    QFile log(folder + QStringLiteral("/zUpgrade.log"));
    r.logSaved = log.exists();
    if (log.open(QIODevice::ReadOnly))
        r.log = log.readAll();
    return r;
}

// True when `expected` appears in `lines` in this order (other lines may come between).
bool inOrder(const QStringList& lines, const QStringList& expected)
{
    int at = 0;
    for (const QString& line : lines)
        if (at < expected.size() && line == expected[at])
            ++at;
    return at == expected.size();
}

std::string dump(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

class ConsoleSequence : public ::testing::Test
{
protected:
    void startChip(const std::vector<std::string>& options = {})
    {
        sim = std::make_unique<chipsim::ChipSim>(options);
        link = QString::fromStdString(sim->link());
    }
    QString file(const char* name, const QByteArray& content = "x")
    {
        const QString path = folder.path() + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    // The station's write job at 1500000 baud, with a fresh image of `size` bytes.
    QStringList stationJob(uint32_t size, uint32_t seed)
    {
        const QString image = folder.path() + QStringLiteral("/image.hex");
        std::ofstream(image.toStdString()) << mkimage::toIntelHex(mkimage::makeSegments({{0x1FFF4800, size}}, seed));
        return {"-u", "1500000", "-R", "1FFF4800", "-m", "112233445566", "-k", "00112233445566778899AABBCCDDEEFF",
                "-w", image};
    }
    // Milliseconds from the chip's event holding `text` until the run let go of the port, both
    // on the chip's clock; -1 without the event or the release.
    qint64 releasedMsAfter(const std::string& text) const
    {
        const double event = sim->eventTime(text);
        if (event < 0)
            return -1;
        const double released = sim->releasedAt(event);
        return released < event ? -1 : qint64((released - event) * 1000);
    }

    QTemporaryDir folder;
    std::unique_ptr<chipsim::ChipSim> sim;
    QString link;
};

const QString kPressEnter = QStringLiteral(" Press Enter to continue...");

}  // namespace

TEST_F(ConsoleSequence, HelpListsTheOptionsAndParseErrorsEndWithStatusOne)
{
    const ConsoleRun help = runConsole(folder.path(), QString(), {QStringLiteral("-h")});
    EXPECT_EQ(help.exitCode, 0);
    const QString text = help.out.join(QLatin1Char('\n'));
    for (const char* option : {"-R, --Run <BaseRunAddress>", "-P, --Port <COMID>", "-w, --write <writeDirectory>",
                               "-e, --erase <getEraseMode>", "-r, --read <ReadFlash>", "-?, -h, --help",
                               "Displays this help.",
                               "This console application can be used to combine .hex files to one .hexf file"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;
    EXPECT_FALSE(help.logSaved);

    const struct {
        QStringList args;
        const char* error;
    } table[] = {{{"-x", "1"}, "Unknown option 'x'"}, {{"-P"}, "Missing value after '-P'"}};
    for (const auto& row : table) {
        const ConsoleRun r = runConsole(folder.path(), QString(), row.args);
        EXPECT_EQ(r.exitCode, 1) << row.error;
        EXPECT_TRUE(r.err.contains(row.error)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << dump(r.out);
        EXPECT_FALSE(r.logSaved);
    }
}

TEST_F(ConsoleSequence, EveryFailureRowPrintsItsLinesSavesOrNotAndExits)
{
    startChip({"--fault", "er512:1:er"});
    const QString missing = folder.path() + QStringLiteral("/nothing-here");
    const QString csvUpper = file("list.CSV", "");
    const QString txt = file("list.txt");
    const QString hexUpper = file("image.HEX");
    const QString image = file("image.hex", ":00000001FF\n");
    // Batch lists the run cannot write one line of; each names its chip's serial number at 4010.
    const QByteArray header = "SN,MAC\n4010-0,4000-M\n";
    const QString list = file("list.csv", header + "1111,11-22-33-44-55-66\n2222,AABBCCDDEEFF\n");
    const QString noData = file("empty.csv", header + "// no chip yet\n");
    const QString oneLine = file("one.csv", "SN,MAC");
    const QString wideCells = file("cells.csv", "SN\n4010-0,4000-M\n1111,112233445566\n");
    const QString wideLine = file("line.csv", header + "1111,112233445566\n2222,AABBCCDDEEFF,9\n");
    const QString badAddress = file("address.csv", "SN,MAC\n4010,4000-M\n1111,112233445566\n");
    const QString longMac = file("mac.csv", header + "1111,1122334455667788\n");
    // Lines whose words the register write would refuse as not hexadecimal.
    const QString badCells = file("cells-hex.csv", header + "XYZ,112233445566\n\"1111\",112233445566\n"
                                                           "1111,GGHHIIJJKKLL\n");
    // Longer than the form's line field holds: 32,767 characters of it name only line 2.
    const QString longSelection = QStringLiteral("2,").repeated(16384) + QStringLiteral("5");
    const QString folderCsv = folder.path() + QStringLiteral("/folder.csv");
    QDir().mkdir(folderCsv);
    const QString csvLine = QStringLiteral("Input line number is out of index!");
    const struct {
        const char* name;
        QString ports;
        QStringList args;
        QStringList lines;
        bool logSaved;
        int exitCode;
        bool chipTouched;
    } table[] = {
        {"port not open", missing, {"-P", missing},
         {" Error: Device open failed,exiting the program", kPressEnter}, true, 1, false},
        // A port the list does not hold opens nothing, not the list's current item.
        {"port not in the list", link, {"-P", link + QStringLiteral("NONE"), "-s", "0x4000"},
         {" Error: Specified device open failed!!", kPressEnter}, true, 1, false},
        {"no -P", link, {"-s", "0x4000"}, {" Error: Specified device open failed!!", kPressEnter}, true, 1, false},
        {"empty -P", link, {"-P", "", "-s", "0x4000"}, {" Error: Specified device open failed!!", kPressEnter},
         true, 1, false},
        {"erase failed", link, {"-P", link, "-w", image},
         {" Error: Erase failed,exiting the program", kPressEnter}, true, 1, true},
        {"csv missing", link, {"-P", link, "-f", missing},
         {"Error: The Config file is not exist, exiting the program"}, false, 1, false},
        {"csv suffix", link, {"-P", link, "-f", txt}, {"Error: Invalid Config file, exiting the program"}, false, 1,
         false},
        // A list or line the run cannot write ends it before the erase, with the loader's own line.
        {"csv line past the list", link, {"-P", link, "-f", list, "-l", "3", "-w", image}, {csvLine, kPressEnter},
         true, 1, false},
        {"csv line 0", link, {"-P", link, "-f", list, "-l", "0", "-w", image}, {csvLine, kPressEnter}, true, 1, false},
        {"csv range past the list", link, {"-P", link, "-f", list, "-l", "2-3", "-w", image},
         {csvLine, kPressEnter}, true, 1, false},
        {"csv without data lines", link, {"-P", link, "-f", noData, "-l", "1", "-w", image}, {csvLine, kPressEnter},
         true, 1, false},
        {"csv without data lines, no -l", link, {"-P", link, "-f", noData, "-w", image},
         {"No batch CSV line left to write!", kPressEnter}, true, 1, false},
        {"csv of one line", link, {"-P", link, "-f", oneLine, "-l", "1", "-w", image},
         {"csv file line number must larger than 2! ", kPressEnter}, true, 1, false},
        {"csv line 2 wider than line 1", link, {"-P", link, "-f", wideCells, "-w", image},
         {"csv file missing column at line 2", kPressEnter}, true, 1, false},
        {"csv data line too wide", link, {"-P", link, "-f", wideLine, "-l", "1", "-w", image},
         {"csv file missing column at line 4", kPressEnter}, true, 1, false},
        {"csv address format", link, {"-P", link, "-f", badAddress, "-l", "1", "-w", image},
         {"csv file error Address format at col 1", kPressEnter}, true, 1, false},
        {"csv folder", link, {"-P", link, "-f", folderCsv, "-l", "1", "-w", image},
         {"Cannot open csv file!", kPressEnter}, true, 1, false},
        {"csv MAC of 16 digits", link, {"-P", link, "-f", longMac, "-w", image},
         {"MAC Address is not valid!", kPressEnter}, true, 1, false},
        {"csv without -w", link, {"-P", link, "-f", list, "-l", "5"}, {csvLine, kPressEnter}, true, 1, false},
        // A selection that names no line would leave the write to line 1, another chip's.
        {"csv reversed range", link, {"-P", link, "-f", list, "-l", "2-1", "-w", image}, {csvLine, kPressEnter},
         true, 1, false},
        {"csv open range", link, {"-P", link, "-f", list, "-l", "1-", "-w", image}, {csvLine, kPressEnter}, true,
         1, false},
        {"csv selection past the field's length", link, {"-P", link, "-f", list, "-l", longSelection, "-w", image},
         {csvLine, kPressEnter}, true, 1, false},
        {"csv serial number not hexadecimal", link, {"-P", link, "-f", badCells, "-l", "1", "-w", image},
         {"Register address or value is not hexadecimal: 4010, 00000XYZ", kPressEnter}, true, 1, false},
        {"csv serial number quoted", link, {"-P", link, "-f", badCells, "-l", "2", "-w", image},
         {"Register address or value is not hexadecimal: 4010, 00\"1111\"", kPressEnter}, true, 1, false},
        {"csv MAC of 12 characters not hexadecimal", link, {"-P", link, "-f", badCells, "-l", "3", "-w", image},
         {"Register address or value is not hexadecimal: 4000, LLKKJJII", kPressEnter}, true, 1, false},
        {"image missing", link, {"-P", link, "-w", missing},
         {" Error: Write target file does not exist, exiting the program", kPressEnter}, true, 1, false},
        {"image suffix", link, {"-P", link, "-w", hexUpper},
         {" Error: Invalid write target file, exiting the program", kPressEnter}, true, 1, false},
        // The chip refuses the rate 0: the operation reports itself and the status tells.
        {"failing operation", link, {"-P", link, "-u", "0"},
         {"Serial opened!! ", "Baud rate modified failed!", kPressEnter}, true, 1, true},
    };
    Q_UNUSED(csvUpper);
    for (const auto& row : table) {
        QFile::remove(folder.path() + QStringLiteral("/zUpgrade.log"));
        const size_t before = sim->commands().size();
        const ConsoleRun r = runConsole(folder.path(), row.ports, row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.name;
        EXPECT_TRUE(inOrder(r.out, row.lines)) << row.name << "\n" << dump(r.out);
        for (const QString& line : row.lines)
            EXPECT_EQ(r.out.count(line), 1) << row.name << ": " << line.toStdString() << "\n" << dump(r.out);
        EXPECT_EQ(r.out.last(), row.lines.last()) << row.name;
        EXPECT_EQ(r.logSaved, row.logSaved) << row.name;
        // A refused file never costs an erase: nothing reaches the chip. Only a run that
        // reaches it opens a port.
        EXPECT_EQ(sim->commands().size() > before, row.chipTouched) << row.name;
        const bool opened = r.out.contains(QStringLiteral("Serial opened!! "));
        EXPECT_EQ(opened, row.chipTouched) << row.name << "\n" << dump(r.out);
    }
}

TEST_F(ConsoleSequence, PortOnlyRunErasesWithTheFormsEraseTypeAndSavesTheLog)
{
    startChip();
    const ConsoleRun r = runConsole(folder.path(), link, {"-P", link, "-d", "9600"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringList({"", " Begin parsing the input parameters......", "Current port: " + link,
                                  "Current baudrate: 115200", "Current stopBits: 1", "Current parity: No",
                                  "Serial opened!! ", "*******************************", "Send erase successfully!",
                                  "Receive #OK!", "Erase successfully!", "Receive #OK!", kPressEnter}))
        << dump(r.out);
    EXPECT_TRUE(r.logSaved);
    EXPECT_EQ(sim->commands(), std::vector<std::string>({"er512 "}));
}

TEST_F(ConsoleSequence, RegisterReadsPrintOneReceivedLineAndSkipTheErase)
{
    // Two chips on two ports; -P names the second by each name it can go by.
    chipsim::ChipSim first({"--mac", "665544332211"});
    startChip({"--mac", "112233445566", "--key", "00112233445566778899aabbccddeeff"});
    const QString firstLink = QString::fromStdString(first.link());
    const QString device = QFileInfo(link).canonicalFilePath();  // the pty behind the link
    // QSerialPort reports "/dev/<rest>" as "<rest>": these paths open under another name.
    const QString dotted = QStringLiteral("/dev/..") + link;
    const struct {
        const char* name;
        QString second;  // the second port as SLEETWICK_EXTRA_PORTS gives it, and -P
    } table[] = {{"link", link}, {"device path", device}, {"path through /dev", dotted}};
    for (const auto& row : table) {
        const size_t before = sim->commands().size();
        const ConsoleRun r = runConsole(folder.path(), firstLink + QLatin1Char(':') + row.second,
                                        {"-P", row.second, "-s", "0x4000", "-g", "0x4004"});
        EXPECT_EQ(r.exitCode, 0) << row.name << "\n" << dump(r.out);
        QStringList received;
        for (const QString& line : r.out)
            if (line.startsWith(QStringLiteral("UART RX : ")))
                received << line;
        ASSERT_EQ(received.size(), 1) << row.name << "\n" << dump(r.out);
        EXPECT_EQ(received[0].size(), 44);
        EXPECT_EQ(received[0], QStringLiteral("UART RX : =0x") +
                                   QString::number(sim->word(0x11004000), 16).rightJustified(8, '0') +
                                   QStringLiteral("#OK>>:=0x") +
                                   QString::number(sim->word(0x11004004), 16).rightJustified(8, '0') +
                                   QStringLiteral("#OK>>:"))
            << row.name;
        EXPECT_EQ(r.out.last(), kPressEnter) << row.name;
        const std::vector<std::string> sent = sim->commands();
        EXPECT_EQ(std::vector<std::string>(sent.begin() + long(before), sent.end()),
                  std::vector<std::string>({"rdreg11004000 ", "rdreg11004004 "}))
            << row.name;
        EXPECT_TRUE(first.commands().empty()) << row.name << "\n" << first.transcript();
    }
}

TEST_F(ConsoleSequence, KeyWordsReadBackAreMaskedInTheSavedLogOnly)
{
    // Whole replies, and the first reply in two chunks with a gap longer than a burst: the
    // read waits for the reply's end, so both chunks land inside it.
    const std::vector<std::string> faults[] = {{}, {"--fault", "rdreg:1:split=60"}};
    for (const auto& fault : faults) {
        std::vector<std::string> options = {"--key", "00112233445566778899aabbccddeeff"};
        options.insert(options.end(), fault.begin(), fault.end());
        startChip(options);
        QFile::remove(folder.path() + QStringLiteral("/zUpgrade.log"));
        const ConsoleRun r = runConsole(folder.path(), link, {"-P", link, "-s", "0x4010", "-g", "0x4014"});
        const QString word0 = QString::number(sim->word(0x11004010), 16).rightJustified(8, '0');
        const QString word1 = QString::number(sim->word(0x11004014), 16).rightJustified(8, '0');
        EXPECT_TRUE(r.out.join(QLatin1Char('\n')).contains(word0 + QStringLiteral("#OK>>:=0x") + word1)) << dump(r.out);
        ASSERT_TRUE(r.logSaved);
        QByteArray flat = r.log;  // a value cut in two chunks spans a line break in the view
        flat.replace('\n', QByteArray());
        EXPECT_FALSE(flat.contains(word0.toLatin1())) << r.log.toStdString();
        EXPECT_FALSE(flat.contains(word1.toLatin1())) << r.log.toStdString();
        EXPECT_EQ(flat.count("=0x********#OK>>:"), 2) << r.log.toStdString();
    }
}

TEST_F(ConsoleSequence, StationRunWritesImageMacAndKeyAndReturnsTo115200)
{
    startChip();
    const std::vector<mkimage::Segment> segments =
        mkimage::makeSegments({{0x1FFF4800, 0x3000}, {0x1FFF0000, 0x240}}, 7);
    const QString image = folder.path() + QStringLiteral("/image.hex");
    std::ofstream(image.toStdString()) << mkimage::toIntelHex(segments);
    const QString mac = QStringLiteral("112233445566");
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");

    const ConsoleRun r = runConsole(folder.path(), link,
                             {"-P", link, "-u", "1500000", "-R", "1FFF4800", "-m", mac, "-k", key, "-w", image});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(inOrder(r.out, {" Begin parsing the input parameters......", " Check complete, now start writing the image",
                                "Write mac and key successfully!", kPressEnter}))
        << dump(r.out);
    EXPECT_EQ(r.out.last(), kPressEnter);

    // Main program first at 9000, the next segment one page past its size.
    const auto& main = segments[0].bytes;
    const auto& second = segments[1].bytes;
    EXPECT_EQ(sim->flash(0x9000, main.size()), main);
    EXPECT_EQ(sim->flash(0x9000 + (main.size() & ~0xFFFu) + 0x1000, second.size()), second);
    EXPECT_EQ(sim->flash(0x4000, 8), std::vector<uint8_t>({0x33, 0x44, 0x55, 0x66, 0x11, 0x22, 0x00, 0x00}));
    const QByteArray keyBytes = QByteArray::fromHex(key.toLatin1());
    EXPECT_EQ(sim->flash(0x4010, 16), std::vector<uint8_t>(keyBytes.begin(), keyBytes.end()));
    EXPECT_EQ(sim->baud(), 115200u);
    EXPECT_TRUE(r.log.contains("Write mac and key successfully!"));
    EXPECT_FALSE(r.log.contains(key.toLatin1()));
}

TEST_F(ConsoleSequence, NoArgumentsOpensTheWindowAndPrintsNothing)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder.path());
    p.start(QStringLiteral(SLEETWICK_BIN), QStringList());
    ASSERT_TRUE(p.waitForStarted(chipsim::kHangMs));
    // The window writes its settings file while it starts; a loaded machine may take long.
    const QString config = folder.path() + QStringLiteral("/config.ini");
    const QDeadlineTimer hang(chipsim::kHangMs);
    while (!QFile::exists(config) && !hang.hasExpired() && !p.waitForFinished(50)) {
    }
    EXPECT_TRUE(QFile::exists(config));
    // The event loop runs until the window closes: still running after a while.
    EXPECT_FALSE(p.waitForFinished(1500));
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(chipsim::kHangMs);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST_F(ConsoleSequence, ConsoleRunsNeedNoDisplayAndLeaveNothingOfQtAndTheWindowEndsWithOneLine)
{
    startChip();
    const struct {
        const char* name;
        Display display;
        QStringList args;
        int exitCode;
        const char* line;  // a pattern one whole line of standard output matches; null: nothing printed there
    } table[] = {
        {"help", Display::None, {"-h"}, 0, "^  -\\?, -h, --help +Displays this help\\.$"},
        // The station's line of 44 characters: the fresh chip's erased words.
        {"register reads", Display::None, {"-P", link, "-s", "0x4000", "-g", "0x4004"}, 0,
         "^UART RX : =0xffffffff#OK>>:=0xffffffff#OK>>:$"},
        {"help, displays gone", Display::Gone, {"-h"}, 0, "^  -\\?, -h, --help +Displays this help\\.$"},
        {"register reads, displays gone", Display::Gone, {"-P", link, "-s", "0x4000", "-g", "0x4004"}, 0,
         "^UART RX : =0xffffffff#OK>>:=0xffffffff#OK>>:$"},
        {"window", Display::None, {}, 1, nullptr},
    };
    for (const auto& row : table) {
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const ConsoleRun r = runConsole(folder.path(), link, row.args, row.display, tmp.path());
        const std::string context = std::string(row.name) + "\n" + dump(r.out) + "\n" + r.err.toStdString();
        EXPECT_FALSE(r.crashed) << context;
        EXPECT_EQ(r.exitCode, row.exitCode) << context;
        if (row.line) {
            EXPECT_EQ(r.out.filter(QRegularExpression(QString::fromLatin1(row.line))).size(), 1) << context;
            // Nothing of Qt's own on either stream, and no runtime folder left behind.
            EXPECT_TRUE(r.err.isEmpty()) << context;
            EXPECT_TRUE(r.out.filter(QStringLiteral("QStandardPaths")).isEmpty()) << context;
        } else {
            EXPECT_TRUE(r.out.isEmpty()) << context;
            EXPECT_EQ(r.err.count('\n'), 1) << context;
            EXPECT_TRUE(r.err.endsWith('\n')) << context;
            EXPECT_TRUE(r.err.contains("no display")) << context;
        }
        EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << context << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
    // The window's refusal comes before the port list is looked at: only the reads reached the chip.
    EXPECT_EQ(sim->commands(), std::vector<std::string>({"rdreg11004000 ", "rdreg11004004 ", "rdreg11004000 ",
                                                         "rdreg11004004 "}));
}

TEST_F(ConsoleSequence, EveryRunErasesExceptOneThatOnlyReads)
{
    const QString mac = QStringLiteral("112233445566");
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const std::vector<mkimage::Segment> segments = mkimage::makeSegments({{0x1FFF4800, 0x400}}, 5);
    const QString image = folder.path() + QStringLiteral("/image.hex");
    std::ofstream(image.toStdString()) << mkimage::toIntelHex(segments);
    // Words on both sides of the range a preserving erase keeps, the MAC words at 4000 and a
    // key at 4010 other than the one the runs write.
    const std::vector<std::string> chip = {"--mac",      mac.toStdString(), "--preload", "7ffc:44444444",
                                           "--preload",  "8000:11111111",   "--preload", "9ffc:22222222",
                                           "--preload",  "a000:33333333",   "--key", "ffeeddccbbaa99887766554433221100"};
    const std::vector<uint8_t> erased(4, 0xFF);
    const std::vector<std::string> read = {"rdreg11004000 ", "rdreg11004004 ", "rdreg11004008 ", "rdreg1100400c "};
    const std::string erase512 = "er512 ";
    enum Flash { kUntouched, kErased, kRangeKept };
    const QString readFailed = QStringLiteral("[DATA File Generation] Failed: 4 words timed out in ");
    const QString readDone = QStringLiteral("[DATA File Generation] Success: ");
    const QString list = folder.path() + QStringLiteral("/list.csv");
    std::ofstream(list.toStdString()) << "SN,MAC\n4010-0,4000-M\n1111,11-22-33-44-55-66\n2222,AABBCCDDEEFF\n"
                                         "3333,010203040506\n";
    // A list the register runs never load: its address cell has no "-".
    const QString badList = folder.path() + QStringLiteral("/bad.csv");
    std::ofstream(badList.toStdString()) << "SN,MAC\n4010,4000-M\n1111,112233445566\n";
    // Valid throughout, and longer than the form's line field: its first 32,767 characters end
    // in an empty part, which alone would read as out of index.
    const QString longSelection = QStringLiteral(" 2,") + QStringLiteral("2,").repeated(16390) + QStringLiteral("2");
    const struct {
        const char* name;
        QStringList args;
        Flash flash;                        // what the run leaves of the preloaded words
        std::vector<std::string> commands;  // every command sent; empty: not compared
        int exitCode;
        const char* fault = nullptr;        // the chip's fault, if any
        QStringList lines = {};             // beginnings of lines the run prints, in this order
        quint32 serial = 0;                 // the batch line's word at 4010, when the run writes one
    } table[] = {
        {"-P alone", {}, kErased, {erase512}, 0},
        {"-e alone keeps its range", {"-e", "8000-9FFF"}, kRangeKept, {}, 0},
        {"-S alone", {"-S", "4000"}, kErased, {erase512}, 0},
        {"-u alone", {"-u", "921600"}, kErased, {erase512, "rdrev ", "uarts921600 ", "rdrev "}, 0},
        {"-R alone", {"-R", "1FFF4800"}, kErased, {erase512}, 0},
        {"-g alone", {"-g", "4000"}, kErased, {erase512}, 0},
        {"-s alone", {"-s", "0x4000"}, kUntouched, {"rdreg11004000 "}, 0},
        {"-r alone reads", {"-r", "4000-4010"}, kUntouched, read, 0},
        {"-r malformed", {"-r", "0x0,0x100"}, kUntouched, {}, 1},
        {"-r then -w", {"-r", "4000-4010", "-R", "1FFF4800", "-w", image}, kErased, {}, 0},
        {"-s/-g read", {"-s", "0x4000", "-g", "0x4004"}, kUntouched, {"rdreg11004000 ", "rdreg11004004 "}, 0},
        {"-S/-G", {"-S", "5000", "-G", "12345678"}, kErased, {erase512, "write5000 12345678 "}, 0},
        {"-w", {"-R", "1FFF4800", "-m", mac, "-k", key, "-w", image}, kErased, {}, 0},
        // Neither MAC address nor key: the image alone goes back after the erase.
        {"-w without -m and -k", {"-R", "1FFF4800", "-w", image}, kErased, {}, 0, nullptr,
         {"Write images successfully!", "Write mac and key failed!", kPressEnter}},
        {"-e then -w", {"-R", "1FFF4800", "-e", "8000-9FFF", "-w", image}, kRangeKept, {}, 0},
        // A read that fails ends the run there: nothing is erased or written after it.
        {"-r malformed then -S/-G", {"-r", "0x0,0x100", "-S", "5000", "-G", "12345678"}, kUntouched, {}, 1,
         nullptr, {"Read address format is not valid,[XXXX-XXXX]", kPressEnter}},
        {"-r unanswered then -S/-G", {"-r", "4000-4010", "-S", "5000", "-G", "12345678"}, kUntouched, read, 1,
         "rdreg:1+:silent", {readFailed, kPressEnter}},
        {"-r unanswered then -w", {"-r", "4000-4010", "-R", "1FFF4800", "-w", image}, kUntouched, read, 1,
         "rdreg:1+:silent", {readFailed, kPressEnter}},
        // A run that names its erase gets it, after the read.
        {"-e with -r", {"-e", "8000-9FFF", "-r", "4000-4010"}, kRangeKept, {}, 0, nullptr,
         {readDone, "Preserve erase successfully!", kPressEnter}},
        // Without -w the list is only judged: the erase runs and no line is written.
        {"-f -l 2 alone", {"-f", list, "-l", "2"}, kErased, {erase512}, 0},
        // A batch line is written after the image: the one -l names, else the first.
        {"-f -l 2 then -w", {"-R", "1FFF4800", "-f", list, "-l", "2", "-w", image}, kErased, {}, 0, nullptr,
         {"Write images successfully!", "Write registers successfully!", kPressEnter}, 0x2222},
        {"-f then -w", {"-R", "1FFF4800", "-f", list, "-w", image}, kErased, {}, 0, nullptr,
         {"Write images successfully!", "Write registers successfully!", kPressEnter}, 0x1111},
        {"-f -l 3,1 then -w", {"-R", "1FFF4800", "-f", list, "-l", "3,1", "-w", image}, kErased, {}, 0, nullptr,
         {"Write images successfully!", "Write registers successfully!", kPressEnter}, 0x3333},
        {"-f with a blank -l then -w", {"-R", "1FFF4800", "-f", list, "-l", " ", "-w", image}, kErased, {}, 0,
         nullptr, {"Write images successfully!", "Write registers successfully!", kPressEnter}, 0x1111},
        {"-f with a long -l then -w", {"-R", "1FFF4800", "-f", list, "-l", longSelection, "-w", image}, kErased,
         {}, 0, nullptr, {"Write images successfully!", "Write registers successfully!", kPressEnter}, 0x2222},
        // The register runs end before the list's step: a bad list changes nothing in them.
        {"-s/-g with a bad list", {"-s", "0x4000", "-g", "0x4004", "-f", badList}, kUntouched,
         {"rdreg11004000 ", "rdreg11004004 "}, 0},
        {"-s with a bad -e", {"-s", "0x4000", "-e", "1000-4fff"}, kUntouched, {"rdreg11004000 "}, 0},
        {"-S/-G with a bad list", {"-S", "5000", "-G", "12345678", "-f", badList}, kErased,
         {erase512, "write5000 12345678 "}, 0},
    };
    static const std::regex eraseCommand("^(er512|er256|era4k|er32k|er64k)");
    for (const auto& row : table) {
        std::vector<std::string> options = chip;
        if (row.fault)
            options.insert(options.end(), {"--fault", row.fault});
        startChip(options);
        QFile::remove(folder.path() + QStringLiteral("/zReadFlash"));
        const std::vector<uint8_t> macAndKey = sim->flash(0x4000, 0x20);
        const ConsoleRun r = runConsole(folder.path(), link, QStringList{"-P", link} + row.args);
        const std::vector<std::string> sent = sim->commands();
        const std::string context = std::string(row.name) + "\n" + dump(r.out) + "\n" + sim->transcript();
        EXPECT_EQ(r.exitCode, row.exitCode) << context;
        EXPECT_EQ(r.out.last(), kPressEnter) << context;
        int at = 0;
        for (const QString& line : row.lines) {
            while (at < r.out.size() && !r.out[at].startsWith(line))
                ++at;
            EXPECT_LT(at, r.out.size()) << line.toStdString() << "\n" << context;
            ++at;
        }
        const bool erases = std::any_of(sent.begin(), sent.end(),
                                        [](const std::string& c) { return std::regex_search(c, eraseCommand); });
        EXPECT_EQ(erases, row.flash != kUntouched) << context;
        if (!row.commands.empty() || row.flash == kUntouched) {
            EXPECT_EQ(sent, row.commands) << context;
        }
        switch (row.flash) {
        case kUntouched:
            EXPECT_EQ(sim->flash(0x4000, 0x20), macAndKey) << context;
            EXPECT_EQ(sim->flash(0x8000, 4), std::vector<uint8_t>(4, 0x11)) << context;
            EXPECT_EQ(sim->flash(0xA000, 4), std::vector<uint8_t>(4, 0x33)) << context;
            break;
        case kErased:
            EXPECT_EQ(sim->flash(0x8000, 4), erased) << context;
            EXPECT_EQ(sim->flash(0xA000, 4), erased) << context;
            break;
        case kRangeKept:
            EXPECT_EQ(sim->flash(0x8000, 4), std::vector<uint8_t>(4, 0x11)) << context;
            EXPECT_EQ(sim->flash(0x9FFC, 4), std::vector<uint8_t>(4, 0x22)) << context;
            EXPECT_EQ(sim->flash(0xA000, 4), erased) << context;
            EXPECT_EQ(sim->flash(0x7FFC, 4), erased) << context;
            break;
        }
        // The erase takes the MAC address and key with it; only a run that writes them puts
        // them back.
        if (row.flash != kUntouched && !row.args.contains(QStringLiteral("-m")) &&
            !row.args.contains(QStringLiteral("-f"))) {
            EXPECT_EQ(sim->flash(0x4000, 0x20), std::vector<uint8_t>(0x20, 0xFF)) << context;
        }
        if (row.args.contains(QStringLiteral("-k")) && row.exitCode == 0) {
            const QByteArray keyBytes = QByteArray::fromHex(key.toLatin1());
            EXPECT_EQ(sim->flash(0x4010, 16), std::vector<uint8_t>(keyBytes.begin(), keyBytes.end())) << context;
        }
        if (row.args.contains(QStringLiteral("-w")) && row.exitCode == 0) {
            EXPECT_EQ(sim->flash(0x9000, segments[0].bytes.size()), segments[0].bytes) << context;
        }
        if (row.serial) {
            EXPECT_EQ(sim->word(0x4010), row.serial) << context;
        }
        if (row.exitCode == 0) {
            EXPECT_FALSE(r.out.contains(QStringLiteral("Input line number is out of index!"))) << context;
        }
        if (row.args.contains(QStringLiteral("-G"))) {
            EXPECT_EQ(sim->word(0x5000) == 0x12345678u, row.exitCode == 0) << context;
        }
        // A read comes before the erase: the dump holds the MAC words as they were, or one
        // byte 01 for each word the chip left unanswered.
        if (row.args.contains(QStringLiteral("4000-4010"))) {
            QFile readDump(folder.path() + QStringLiteral("/zReadFlash"));
            ASSERT_TRUE(readDump.open(QIODevice::ReadOnly)) << context;
            const QByteArray words = readDump.readAll();
            if (row.fault)
                EXPECT_EQ(words, QByteArray("\x01\x01\x01\x01\n")) << context;
            else
                EXPECT_TRUE(words.startsWith("3344556611220000")) << context;
        }
    }
}

TEST_F(ConsoleSequence, FailedRateChangeIsReportedAndNothingRunsAtARateTheChipDidNotTake)
{
    const QStringList station = stationJob(0x400, 9);
    const QString success = QStringLiteral("Write mac and key successfully!");
    const QString refused = QStringLiteral("Baud rate modified failed!");
    const struct {
        const char* name;
        std::vector<std::string> chip;
        bool written;      // the download ran and the success line came
        quint32 chipBaud;  // where the chip is when the run ends
    } table[] = {
        {"first model refuses the rate", {"--fault", "uarts:1:er"}, false, 115200},
        {"second model refuses the rate", {"--model", "3402", "--fault", "uarts:1:er"}, false, 115200},
        {"clock switch refused", {"--fault", "clock48:1:er"}, false, 115200},
        {"chip silent after the change", {"--fault", "rdrev:2:silent"}, false, 1500000},
        {"closing return refused", {"--fault", "uarts:2:er"}, true, 1500000},
    };
    for (const auto& row : table) {
        startChip(row.chip);
        QFile::remove(folder.path() + QStringLiteral("/zUpgrade.log"));
        const ConsoleRun r = runConsole(folder.path(), link, QStringList{"-P", link} + station);
        EXPECT_EQ(r.exitCode, 1) << row.name;
        EXPECT_EQ(r.out.last(), kPressEnter) << row.name;
        const int successAt = int(r.out.indexOf(success));
        const int refusedAt = int(r.out.lastIndexOf(refused));
        EXPECT_EQ(successAt >= 0, row.written) << row.name << "\n" << dump(r.out);
        EXPECT_GT(refusedAt, successAt) << row.name << "\n" << dump(r.out);
        const std::vector<std::string> sent = sim->commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("cpnum 1 ")) > 0, row.written) << row.name;
        EXPECT_EQ(sim->baud(), row.chipBaud) << row.name;
        // The run lets go of the port within the time-out and 2 s of the fault.
        const qint64 releasedMs = releasedMsAfter(" ! fault ");
        ASSERT_GE(releasedMs, 0) << row.name;
        EXPECT_LE(releasedMs, 4000 + 2000) << row.name;
    }
}

TEST_F(ConsoleSequence, FailedDownloadReturnsTo115200OnlyFromTheChipsPrompt)
{
    const QStringList station = stationJob(0x400, 4);
    const QString failed = QStringLiteral("Write images failed!");
    const QString returned = QStringLiteral("Baud rate modified successfully!");
    const qint64 timeoutMs = 4000;  // the time-out field's default
    const struct {
        const char* fault;
        const char* line;  // the failure's own line, before "Write images failed!"
        bool returns;      // the chip sat at its prompt: the run ends with the return to 115200
        qint64 waitMs;     // the wait the failure may take
    } table[] = {
        {"checksum:1:er", "Receive #ER!", true, 0},
        {"cpnum:1:er", "Receive #ER!", true, 0},
        {"cpbin:1:er", "Receive #ER!", true, 0},
        // The chip may be inside the segment: "rdrev " would be taken for image bytes.
        {"image:1:hangup", "Error Type: ", false, timeoutMs},
        {"cpbin:1:reply=#OK>>:", "Do not receive image request!", false, timeoutMs},
        {"image:1:reply=#OK>>:", "Receive checksum timeout!", false, 2 * timeoutMs},
    };
    for (const auto& row : table) {
        startChip({"--fault", row.fault});
        QFile::remove(folder.path() + QStringLiteral("/zUpgrade.log"));
        const ConsoleRun r = runConsole(folder.path(), link, QStringList{"-P", link} + station);
        const std::string context = std::string(row.fault) + "\n" + dump(r.out) + "\n" + sim->transcript();
        EXPECT_EQ(r.exitCode, 1) << context;
        EXPECT_EQ(r.out.last(), kPressEnter) << context;
        const int failedAt = int(r.out.indexOf(failed));
        ASSERT_GE(failedAt, 0) << context;
        const QStringList before = r.out.mid(0, failedAt);
        EXPECT_FALSE(before.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(row.line)))
                         .isEmpty())
            << context;
        EXPECT_FALSE(r.out.contains(QStringLiteral("Write mac and key successfully!"))) << context;

        // The return after the failure: "uarts115200 " sent and answered, the chip at 115200.
        const std::vector<std::string> sent = sim->commands();
        const auto returnSent = std::find(sent.begin(), sent.end(), std::string("uarts115200 "));
        EXPECT_EQ(returnSent != sent.end(), row.returns) << context;
        EXPECT_EQ(r.out.indexOf(returned, failedAt) > failedAt, row.returns) << context;
        EXPECT_EQ(sim->baud(), row.returns ? 115200u : 1500000u) << context;
        if (!row.returns) {
            // No return is tried, and the run ends within its wait and 2 s.
            static const QRegularExpression rateChange(QStringLiteral("TRV34|ChipVersion|Baud rate"));
            EXPECT_TRUE(r.out.mid(failedAt).filter(rateChange).isEmpty()) << context;
            EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("rdrev ")), 2) << context;
            const qint64 releasedMs = releasedMsAfter(" ! fault ");
            ASSERT_GE(releasedMs, 0) << context;
            EXPECT_LE(releasedMs, row.waitMs + 2000) << context;
        }
    }
}

TEST_F(ConsoleSequence, BadMacKeyRegisterValueOrKeptRangeIsRefusedBeforeTheChipIsTouched)
{
    startChip();
    const QString image = file("image.hex", ":00000001FF\n");
    const QString mac = QStringLiteral("112233445566");
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const struct {
        const char* name;
        QStringList args;
        QStringList lines;
    } table[] = {
        {"short MAC", {"-m", "1122334455", "-k", key, "-w", image}, {"MAC Address is not valid!"}},
        {"key not hex", {"-m", mac, "-k", "00112233445566778899AABBCCDDEEFG", "-w", image},
         {"Secret key is not valid!"}},
        {"key missing", {"-m", mac, "-w", image}, {"Secret key is not valid!"}},
        {"both wrong", {"-m", "11:22:33:44:55:66", "-k", "", "-w", image},
         {"MAC Address is not valid!", "Secret key is not valid!"}},
        {"register value", {"-S", "4000", "-G", "12 34"}, {"Register address or value is not hexadecimal: 4000, 12 34"}},
        // A range to keep that the erase would refuse, whatever else the run does.
        {"kept range below 2000", {"-e", "1000-4fff"}, {"The address interval to preserve is not valid"}},
        {"kept range reversed", {"-e", "3000-2000"}, {"The address interval to preserve is not valid"}},
        {"kept range past the flash", {"-e", "2000-80000", "-w", image},
         {"The address interval to preserve is not valid"}},
        {"sectors reversed", {"-e", "5000~4000", "-r", "4000-4010"},
         {"The address range to erase is reversed: 5000~4000"}},
        {"kept range with -S/-G", {"-e", "1000-4fff", "-S", "4000", "-G", "12345678"},
         {"The address interval to preserve is not valid"}},
    };
    for (const auto& row : table) {
        QStringList args = {"-P", link};
        args << row.args;
        const ConsoleRun r = runConsole(folder.path(), link, args);
        EXPECT_EQ(r.exitCode, 1) << row.name;
        EXPECT_TRUE(inOrder(r.out, row.lines + QStringList{kPressEnter})) << row.name << "\n" << dump(r.out);
        EXPECT_FALSE(r.out.contains(QStringLiteral("Serial opened!! "))) << row.name;
        EXPECT_TRUE(r.logSaved) << row.name;
    }
    // No erase, no download, no word: the chip heard nothing.
    EXPECT_TRUE(sim->commands().empty());
}

TEST_F(ConsoleSequence, HangUpAtAnyStationWordEndsTheRunSoonAndFreesThePort)
{
    const QStringList station = stationJob(0x800, 3);
    const qint64 timeoutMs = 4000;  // the time-out field's default
    for (const char* word :
         {"er512", "rdrev", "clock48", "uarts", "cpnum", "cpbin", "image", "checksum", "ufifo", "wrrsd", "rdreg"}) {
        startChip({"--fault", std::string(word) + ":1:hangup"});
        QFile::remove(folder.path() + QStringLiteral("/zUpgrade.log"));
        const ConsoleRun r = runConsole(folder.path(), link, QStringList{"-P", link} + station);
        EXPECT_EQ(r.out.last(), kPressEnter) << word;
        // The port's own error name: a read or a poll may notice the hang-up first.
        EXPECT_FALSE(r.out.filter(QRegularExpression(QStringLiteral("^Error Type: (ReadError|ResourceError)$"))).isEmpty())
            << word << "\n" << dump(r.out);
        EXPECT_FALSE(r.out.contains(QStringLiteral("Write mac and key successfully!"))) << word;

        // Measured on the chip's clock from the hang-up until the run let go of its end.
        const qint64 releasedMs = releasedMsAfter(" ! hang-up");
        ASSERT_GE(releasedMs, 0) << word;
        EXPECT_LE(releasedMs, timeoutMs + 2000) << word;

        // The port was let go: the next run on the same link opens it.
        const ConsoleRun next = runConsole(folder.path(), link, {"-P", link, "-s", "zz"});
        EXPECT_TRUE(next.out.contains(QStringLiteral("Serial opened!! "))) << word << "\n" << dump(next.out);
    }
}
