/*
 * Runs one main window against several simulated chips and checks that its connection test, erase
 * and write treat the boards side by side, with a fault on one board leaving the others
 * unaffected. start() creates the chips, offers their links to the window and runs the connection
 * test, which fills the global lists multiPorts and multiPortRows. An erase or write then starts
 * workers for those ports, and runWorkers keeps the event loop turning until the global success
 * and failure counters add up to the number of ports. The tests compare the printed lines and
 * workerReports with the commands, flash and registers of each chip.
 */
#include "app/Dorvek.h"
#include "core/FlashWorker.h"
#include "ChipSimHarness.h"
#include "ImageGen.h"

#include "../unit/SleetwickTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QThread>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

const uint32_t kFirstFlash = 0x9000;
// The first segment ends at 0x9000 + 0x1A40 = 0xAA40, and the second one begins at the next 4 KB
// boundary.
const uint32_t kSecondFlash = 0xB000;  // after a 0x1a40-byte first segment

// One main window with a simulated chip on each of the first table rows.
class SeveralPorts : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }

    // The window goes first, while the chips its workers talk to still exist. The port lists are
    // globals and would otherwise carry this test's ports into the next one.
    void TearDown() override
    {
        tool.reset();
        sims.clear();
        multiPorts.clear();
        multiPortRows.clear();
    }

    // Takes one option list per chip; an empty list starts a chip without options. Chip i ends up
    // in table row i + 1, because row 0 holds no port but the registers meant for all boards.
    void start(const std::vector<std::vector<std::string>>& options)
    {
        QStringList links;
        for (const auto& o : options) {
            sims.push_back(std::make_unique<chipsim::ChipSim>(o));
            links << QString::fromStdString(sims.back()->link());
        }
        // The variable is set just while the window is constructed and removed right after, so
        // later windows and processes do not inherit it. The links are joined by colons and so
        // must not contain one.
        qputenv("SLEETWICK_EXTRA_PORTS", links.join(':').toLocal8Bit());
        tool = std::make_unique<Dorvek>();
        qunsetenv("SLEETWICK_EXTRA_PORTS");
        tool->toolHelper.interactive = false;
        for (int i = 0; i < links.size(); ++i)
            box(i + 1)->setCurrentText(links.at(i));
        // Waits end soon when a reply is missing on purpose, yet a loaded machine's slow
        // reply still comes in time: a worker's wait lasts its time-out in wall time.
        tool->ui.multiFwToutLine->setText("1000");
        ASSERT_EQ(run([&] { tool->MultiFwConnect(); }).last(), QString("All serial ports work fine!"));
        // From here on multiPorts has one entry per chip, the number runWorkers waits for.
        ASSERT_EQ(multiPorts.size(), links.size());
    }

    QComboBox* box(int row) { return qobject_cast<QComboBox*>(tool->ui.multiRegTable->cellWidget(row, 0)); }
    QString link(int i) const { return QString::fromStdString(sims.at(i)->link()); }

    // Returns what `op` printed, one entry per line. Calls cannot be nested, since googletest
    // allows a single stdout capture at a time.
    QStringList run(const std::function<void()>& op)
    {
        testing::internal::CaptureStdout();
        op();
        QStringList lines = QString::fromStdString(testing::internal::GetCapturedStdout()).split('\n');
        // Output ending in a newline splits into one empty extra entry: "a\nb\n" gives three
        // parts, of which two are kept.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Runs `op` and the event loop until every started worker reported (bounded).
    QStringList runWorkers(const std::function<void()>& op)
    {
        return run([&] {
            op();
            QDeadlineTimer deadline(chipsim::kHangMs);
            // Relies on `op` starting the counters from zero; totals left from an earlier run
            // would end the wait at once. If a worker never reports, the deadline ends the loop
            // and the checks on the totals fail instead of the test hanging.
            while (workerSuccessCount + workerFailCount < multiPorts.size() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        });
    }

    // Writes a two-segment image and points the page at it.
    void useImage()
    {
        // Kept in the fixture because holdsImage compares against these bytes; without this call
        // it would index an empty vector.
        segments = mkimage::makeSegments({{0x1FFF4000, 0x1A40}, {0x20000000, 0x300}}, 7);
        QFile file("several.hex");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(mkimage::toIntelHex(segments)));
        file.close();
        tool->ui.baseAddrLineEdit->setText("1FFF4000");
        tool->ui.multiHexFileLine->setText("several.hex");
        tool->ui.multiFwAddrLine->setText(QString::number(kFirstFlash, 16));
    }

    bool holdsImage(const chipsim::ChipSim& sim) const
    {
        return sim.flash(kFirstFlash, segments[0].bytes.size()) == segments[0].bytes
               && sim.flash(kSecondFlash, segments[1].bytes.size()) == segments[1].bytes;
    }

    void setCell(int row, int column, const QString& text)
    {
        tool->ui.multiRegTable->setItem(row, column, new QTableWidgetItem(text));
    }

    // Members are destroyed from the bottom up, so even without TearDown the window goes before
    // the chips, and the folder goes last.
    ScratchFolder folder;
    std::vector<std::unique_ptr<chipsim::ChipSim>> sims;
    std::unique_ptr<Dorvek> tool;
    std::vector<mkimage::Segment> segments;
};

std::vector<std::vector<std::string>> plainChips(int n)
{
    return std::vector<std::vector<std::string>>(size_t(n));
}

}  // namespace

TEST_F(SeveralPorts, EightBoardsPassTheConnectionTestAndEraseTogether)
{
    auto options = plainChips(8);
    // 0x9000 is the first byte of the 4 KB block to be erased and 0xA000 the first one behind it,
    // so the preloaded data shows both that the erase happened and that it stopped in time.
    for (auto& o : options)
        o = {"--preload", "9000:11223344", "--preload", "a000:55667788"};
    start(options);
    EXPECT_EQ(multiPortRows, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    tool->ui.multiEraTypeBox->setCurrentIndex(2);  // 4k
    tool->ui.multiEraAddrLine->setText("9000");
    const QStringList out = runWorkers([&] { tool->FwThreadErase(); });
    EXPECT_EQ(out.first(), QString("start flash erase thread"));
    EXPECT_EQ(out.last(), QString("Total/ Success/ Failed: 8/8/0"));
    EXPECT_EQ(out.size(), 9);  // all succeeded: no report list
    for (const auto& sim : sims) {
        EXPECT_EQ(sim->commands(), std::vector<std::string>{"era4k9000 "});
        EXPECT_EQ(sim->flash(0x9000, 4), std::vector<uint8_t>(4, 0xFF));
        EXPECT_EQ(sim->flash(0xA000, 4), (std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88}));
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(workerReports.contains(link(i) + ": erase success")) << i;

    // A port named twice ends the test there; the ports before it stay.
    box(12)->setCurrentText(link(5));
    // link(5) now stands in rows 6 and 12, and row 2 no longer names its port. Rows are tested
    // from the top, so 1 and 3 to 8 are accepted before row 12 is refused.
    box(2)->setCurrentIndex(0);
    EXPECT_EQ(run([&] { tool->MultiFwConnect(); }),
              (QStringList{"Send connect command!", link(5) + " open repeatedly!"}));
    EXPECT_EQ(multiPortRows, (QList<int>{1, 3, 4, 5, 6, 7, 8}));
    // Both lists run in parallel: index 1 now belongs to row 3, which holds link(2).
    EXPECT_EQ(multiPorts.at(1).portName, link(2));
}

TEST_F(SeveralPorts, OneInjectedErrorFailsOnlyItsBoardOfEight)
{
    auto options = plainChips(8);
    // Chip 3, in row 4, refuses its second checksum, so the failure comes after part of the image
    // has been sent.
    options[3] = {"--fault", "checksum:2:er"};
    start(options);
    useImage();
    // Row 0 gives a register for every board. The loop below gives each board one of its own, with
    // its row number as the value, so a mix-up between boards would show.
    setCell(0, 1, "11002800");
    setCell(0, 2, "A5A5");
    for (int row = 1; row <= 8; ++row) {
        setCell(row, 3, "11002900");
        setCell(row, 4, QString::number(row));
    }
    const QStringList out = runWorkers([&] { tool->FwThreadWrite(); });
    ASSERT_GE(out.size(), 9);
    // The last nine lines are the totals and one report for each of the eight boards.
    EXPECT_EQ(out.at(out.size() - 9), QString("Total/ Success/ Failed: 8/7/1"));
    QStringList expected;
    for (int i = 0; i < 8; ++i)
        expected << link(i) + (i == 3 ? ": chksum error failed" : ": write success");
    QStringList listed = out.mid(out.size() - 8);
    // The workers finish in no fixed order, so both lists are sorted before they are compared.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);

    for (int i = 0; i < 8; ++i) {
        if (i == 3) {
            // The failed checksum ends this board's write before the register stage, so the
            // register still reads 0.
            EXPECT_EQ(sims[i]->reg(0x11002800), 0u);
            continue;
        }
        EXPECT_TRUE(holdsImage(*sims[i])) << i;
        EXPECT_EQ(sims[i]->reg(0x11002800), 0xA5A5u) << i;
        EXPECT_EQ(sims[i]->reg(0x11002900), uint32_t(i + 1)) << i;
    }
    const std::vector<std::string> commands = sims[0]->commands();
    // Ten commands: cpnum, three for each of the two segments, ufifo3, then the shared register
    // and the board's own.
    ASSERT_EQ(commands.size(), 10u);
    EXPECT_EQ(commands[0], "cpnum 2 ");
    EXPECT_EQ(commands[1], "cpbin 0 9000 1a40 1FFF4000");
    EXPECT_EQ(commands[4], "cpbin 1 b000 300 20000000");
    EXPECT_EQ(commands[7], "ufifo3 ");
    EXPECT_EQ(commands[8], "write11002800 A5A5 ");
    EXPECT_EQ(commands[9], "write11002900 1 ");
}

TEST_F(SeveralPorts, EachFailedStepReportsItsOwnText)
{
    // One chip per case, all written at the same time. A fault names the command, which occurrence
    // of it is hit and how the chip reacts; `text` is what the report has to say after the port
    // name.
    const struct {
        const char* fault;
        const char* text;
        const char* alsoFault = nullptr;
    } cases[] = {
        {"cpnum:1:er", ": num cmd receive failed"},
        {"cpbin:2:silent", ": bin cmd receive failed"},
        {"image:1:silent", ": img receive failed"},
        {"checksum:1:silent", ": chksum receive failed"},
        {"ufifo:1:er", ": uart setting receive failed"},
        {"write:1:silent", ": reg config receive failed"},
        // A refused register write is a failed board, not a written one.
        {"write:1:er", ": reg config error failed"},
        // A prompt that came with the image request does not pass the refused checksum.
        {"cpbin:1:reply=by hex mode:\\n#OK>>:", ": chksum error failed", "checksum:1:er"},
    };
    std::vector<std::vector<std::string>> options;
    for (const auto& c : cases) {
        options.push_back({"--fault", c.fault});
        // Adds the second fault to the same chip instead of starting another one.
        if (c.alsoFault)
            options.back().insert(options.back().end(), {"--fault", c.alsoFault});
    }
    start(options);
    useImage();
    setCell(0, 1, "11002800");
    setCell(0, 2, "1");
    // Added by hand after the connection test, because a port that cannot be opened would not have
    // passed it. It makes nine workers for eight chips.
    multiPorts.append(SerialPortEntry{"gone", "/nonexistent/ttyGone"});
    multiPortRows.append(9);
    const QStringList out = runWorkers([&] { tool->FwThreadWrite(); });
    EXPECT_EQ(workerFailCount, 9);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(workerReports.contains(link(int(i)) + cases[i].text)) << cases[i].fault;
    EXPECT_TRUE(workerReports.contains("/nonexistent/ttyGone: port open failed"));
}

TEST_F(SeveralPorts, EraseFailuresReportTheirStep)
{
    // One chip refuses the erase, one stays silent and one works, which separates a reported error
    // from a reply that never came.
    start({{"--fault", "era4k:1:er"}, {"--fault", "era4k:1:silent"}, {}});
    tool->ui.multiEraTypeBox->setCurrentIndex(2);
    tool->ui.multiEraAddrLine->setText("9000");
    const QStringList out = runWorkers([&] { tool->FwThreadErase(); });
    // The report list follows the totals in the order of workerReports. That order depends on
    // which worker ends first, so the contents are compared sorted below.
    EXPECT_EQ(out.mid(out.size() - 4),
              (QStringList{"Total/ Success/ Failed: 3/1/2"} << workerReports));
    QStringList reports = workerReports;
    reports.sort();
    QStringList expected{link(0) + ": operate failed", link(1) + ": cmd receive failed", link(2) + ": erase success"};
    expected.sort();
    EXPECT_EQ(reports, expected);

    // A missing address is shown once per port; the empty command sends nothing and
    // no prompt comes.
    tool->ui.multiEraAddrLine->clear();
    const QStringList empty = runWorkers([&] { tool->FwThreadErase(); });
    EXPECT_EQ(empty.count("Please write the address to erase"), 3);
    EXPECT_EQ(workerFailCount, 3);
    for (const QString& r : workerReports)
        EXPECT_TRUE(r.endsWith(": cmd receive failed")) << r.toStdString();
    // Still the single command of the first erase, so the second run sent this chip no further
    // command.
    EXPECT_EQ(sims[2]->commands(), std::vector<std::string>{"era4k9000 "});
}

TEST_F(SeveralPorts, ClosingTheWindowWaitsForRunningWorkers)
{
    // Late checksum replies keep the workers busy past the close.
    start({{"--fault", "image:*:late=150"}, {"--fault", "image:*:late=150"}});
    useImage();
    // Uses run, not runWorkers: nothing here turns the event loop after close(), so the waiting
    // has to happen inside close() itself.
    run([&] {
        tool->FwThreadWrite();
        tool->close();
    });
    for (FlashWorker* w : tool->findChildren<FlashWorker*>())
        EXPECT_TRUE(w->isFinished());
    // Both results are already counted when close() returns.
    EXPECT_EQ(workerSuccessCount, 2);
    for (const auto& sim : sims)
        EXPECT_TRUE(holdsImage(*sim));

    // Destroying the window with workers running waits for them as well.
    run([&] {
        tool->FwThreadWrite();
        tool.reset();
    });
    for (const auto& sim : sims)
        EXPECT_EQ(sim->commands().back(), "ufifo3 ");
}
