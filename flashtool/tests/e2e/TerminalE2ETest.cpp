// Command lines and the UART debug page against the simulated chip: what reaches the
// chip, what is refused, and how received bytes are shown.
#include "core/window/TableItems.h"
#include "hci/ReceiveGather.h"
#include "SleetwickE2eSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Returns all bytes the chip has received since it started, without flushing the port first.
// Callers compare against a running total or use it after a send that already waited for answers.
QByteArray received(const chipsim::ChipSim& sim)
{
    return QByteArray::fromStdString(sim.received());
}

// Everything written so far has left the tool and the chip has taken it in.
QByteArray sentToChip(Dorvek& w, const chipsim::ChipSim& sim)
{
    // Bytes may still sit in the port's own write buffer, and no event loop runs here to push them
    // out.
    w.serialPort.flush();
    return received(sim);
}

// A window on a chip that listens and never answers.
struct Terminal
{
    explicit Terminal(const std::vector<std::string>& options = {"--mode", "lines"}) : env(options), w(*env.window)
    {
        w.consoleSetPort(env.link());
    }
    // Must stay above the reference below: members are initialised in declaration order, and w
    // binds to the window that env creates.
    WindowOnSim env;
    Dorvek& w;
};

}  // namespace

TEST(TerminalE2E, CommandLinesReachTheChipAsTheBytesTheyName)
{
    // The forms differ in how they read digits. UARTF joins groups of even length and logs them as
    // pairs with a trailing blank. UARTH also takes a single digit as one byte, so "2" is sent as
    // 02, and logs the groups as typed but in capitals. UARTA sends the text after the first quote
    // up to the next one, or to the end of the line if none follows.
    const struct
    {
        const char* line;
        QByteArray bytes;
        const char* logged;
    } table[] = {
        {"uartf, 01 030C 00 ", QByteArray::fromHex("01030c00"), "UART TX HEX : 01 03 0C 00 "},
        {"UARTF,0103 0C00", QByteArray::fromHex("01030c00"), "UART TX HEX : 01 03 0C 00 "},
        {"UARTH, 01 2 ff", QByteArray::fromHex("0102ff"), "UART TX HEX : 01 2 FF"},
        {"uarth, 0102", QByteArray::fromHex("0102"), "UART TX HEX : 0102"},
        {"UARTA, \"ver\" more \"x\"", "ver", "UART TX ASCII: ver"},
        {"uarta, \"a b", "a b", "UART TX ASCII: a b"},
    };
    Terminal t;
    ASSERT_TRUE(t.w.serialPort.isOpen());
    // Grows with each row because the chip reports its whole history: after the first two rows it
    // is 01030c00 twice. An extra byte from an earlier row would show up here.
    QByteArray expected;
    for (const auto& row : table) {
        t.w.ui.cmdLineEdit->setCurrentText(QString::fromLatin1(row.line));
        const QStringList lines = t.env.linesDuring([&] { t.w.DeviceSend(); });
        expected += row.bytes;
        EXPECT_EQ(sentToChip(t.w, t.env.sim), expected) << row.line;
        EXPECT_EQ(lines, QStringList({QString::fromLatin1(row.logged)})) << row.line;
        // The newest accepted line goes to the top of the list, exactly as typed, including its
        // blanks.
        EXPECT_EQ(t.w.ui.cmdLineEdit->itemText(0), QString::fromLatin1(row.line)) << "history";
    }
}

TEST(TerminalE2E, RefusedLinesLeaveTheChipUntouched)
{
    // The single digit "2" is fine for UARTH, but "102" is not, and UARTF refuses even one lone
    // digit. In "uartf, 01 0" the valid first byte must not leave either. "Uarta" in mixed case is
    // not recognised as a command and gets the general error.
    const struct
    {
        const char* line;
        const char* logged;
    } table[] = {
        {"UARTF, 1 2", "SEND DATA ERR: \"1\" has an odd number of digits, nothing sent"},
        {"uartf, 01 0", "SEND DATA ERR: \"0\" has an odd number of digits, nothing sent"},
        {"UARTH, zz", "SEND DATA ERR: \"zz\" is not hexadecimal, nothing sent"},
        {"UARTH, 102", "SEND DATA ERR: \"102\" has an odd number of digits, nothing sent"},
        {"UARTH, 01  02", "SEND DATA ERR: two blanks in a row or a blank at an end, nothing sent"},
        {"UARTH,", "SEND DATA ERR: no data, nothing sent"},
        {"Uarta, \"x\"", "SEND CMD ERR!!!!"},
    };
    Terminal t;
    for (const auto& row : table) {
        t.w.ui.cmdLineEdit->setCurrentText(QString::fromLatin1(row.line));
        // Refused lines must not enter the history, so the entry count has to stay the same.
        const int historyBefore = t.w.ui.cmdLineEdit->count();
        EXPECT_EQ(t.env.linesDuring([&] { t.w.DeviceSend(); }), QStringList({QString::fromLatin1(row.logged)}))
            << row.line;
        EXPECT_EQ(t.w.ui.cmdLineEdit->count(), historyBefore) << row.line;
    }
    // A good line afterwards is all the chip ever got.
    t.w.ui.cmdLineEdit->setCurrentText(QStringLiteral("UARTF, AA"));
    t.w.DeviceSend();
    // Compares everything received since the start, so a byte leaked by one of the refused rows
    // would stand before the AA.
    EXPECT_EQ(sentToChip(t.w, t.env.sim), QByteArray::fromHex("aa"));
}

TEST(TerminalE2E, ManualLineSendsTextOrHexAndAClosedPortReportsNotSent)
{
    Terminal t;
    t.w.ui.cmdComboBox->setCurrentText(QStringLiteral("quit"));
    t.w.WriteCmdAction();
    t.w.ui.hexSendCheckBox->setChecked(true);
    t.w.ui.cmdComboBox->setCurrentText(QStringLiteral("0d 0A"));
    t.w.WriteCmdAction();
    // Text mode adds no line end of its own: the carriage return and line feed come from the hex
    // line "0d 0A" sent second.
    EXPECT_EQ(sentToChip(t.w, t.env.sim), QByteArray("quit\r\n"));
    // The hex line was sent later and took index 0, which moved "quit" down to index 1.
    EXPECT_EQ(t.w.ui.cmdComboBox->itemText(1), QStringLiteral("quit"));

    t.w.DeviceConnect();  // closes the port
    // With the port still open, "ver" would really be sent and the check below would test nothing.
    ASSERT_FALSE(t.w.serialPort.isOpen());
    t.w.ui.hexSendCheckBox->setChecked(false);
    t.w.ui.cmdComboBox->setCurrentText(QStringLiteral("ver"));
    EXPECT_EQ(t.env.linesDuring([&] { t.w.WriteCmdAction(); }),
              QStringList({"UART TX ASCII: ver : not sent, the port did not take the bytes!"}));
}

TEST(TerminalE2E, CliLinesSendEachCommandAndShowItsAnswer)
{
    // Each --line option pairs the bytes the chip waits for with its answer, split at "=". The
    // doubled backslashes hand the simulator the escape itself, two characters, which it turns
    // into a carriage return. The answer "v9" has no line end and must still be shown.
    Terminal t({"--mode", "lines", "--line", "reset\\r=done\\r\\n", "--line", "info\\r=v9"});
    t.w.ui.cmdLineEdit->setCurrentText(QStringLiteral("CLI, reset->info"));
    t.w.DeviceSend();
    // No flush is needed: the log is read straight after DeviceSend and already holds the answers,
    // so the commands have arrived. "->" separates the commands, and each goes out with a carriage
    // return.
    EXPECT_EQ(received(t.env.sim), QByteArray("reset\rinfo\r"));
    const QString log = t.w.ui.logger->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("[Tx]: reset"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Rx]: done"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Rx]: v9"))) << log.toStdString();
    // The flag must be off again once the send returns. WindowOnSim does not reset it, so a
    // leftover value would reach the next test.
    EXPECT_FALSE(cliStream);
}

TEST(TerminalE2E, DebugPageSendsTypedTextHexAndFiles)
{
    Terminal t;
    QFile raw(t.env.folder.path() + QStringLiteral("/raw.bin"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(QByteArray::fromHex("00112233445566778899"));
    raw.close();
    QFile commands(t.env.folder.path() + QStringLiteral("/cmds.txt"));
    ASSERT_TRUE(commands.open(QIODevice::WriteOnly));
    // The first line is a comment, and the last is dropped whole because of its trailing "//",
    // although it starts with valid bytes. The three lines between give 01 02 0A, "AT" and 01 02.
    // The number after each colon is not sent as data.
    commands.write("// header\n01 02 0A:5\n\"AT\":5\n0102:1\n01 02:10 // skipped\n");
    commands.close();
    // Batch size changes only how the bytes are grouped: the hex file goes out as 3, 3, 3 and 1
    // bytes, yet the chip receives the same ten. ASCII text loses its outer blanks, so " AT "
    // arrives as two bytes.
    const struct
    {
        const char* mode;
        QString text;
        const char* batch;
        QByteArray bytes;
    } table[] = {
        {"HEX", "01 02 FF", "0", QByteArray::fromHex("0102ff")},
        {"ASCII", " AT ", "0", "AT"},
        {"ASCII", "0123456789", "4", "0123456789"},
        {"FILE(HEX)", raw.fileName(), "3", QByteArray::fromHex("00112233445566778899")},
        {"FILE(CMD)", commands.fileName(), "0", QByteArray::fromHex("01020a") + "AT" + QByteArray::fromHex("0102")},
    };
    t.w.ui.uartTxLoopLine->setText(QStringLiteral("0"));
    QByteArray expected;
    for (const auto& row : table) {
        t.w.ui.uartTxBox->setCurrentText(QString::fromLatin1(row.mode));
        t.w.ui.uartTxLineEdit->setText(row.text);
        t.w.ui.uartTxBatchSize->setText(QString::fromLatin1(row.batch));
        t.w.ui.uartTxBatchGap->setText(QStringLiteral("5"));
        // Cleared for each row so that the closing "Count: 1" line belongs to this send and not to
        // the one before.
        t.w.ui.debugger->clear();
        t.w.UartDebugSend();
        expected += row.bytes;
        EXPECT_EQ(sentToChip(t.w, t.env.sim), expected) << row.mode;
        EXPECT_TRUE(t.w.ui.debugger->toPlainText().endsWith(QStringLiteral("[IN] - Count: 1"))) << row.mode;
    }
    // Batches of 4, 4 and 2 bytes each show as their own block.
    t.w.ui.uartTxBox->setCurrentText(QStringLiteral("ASCII"));
    t.w.ui.uartTxLineEdit->setText(QStringLiteral("0123456789"));
    t.w.ui.uartTxBatchSize->setText(QStringLiteral("4"));
    t.w.ui.debugger->clear();
    t.w.UartDebugSend();
    const QString view = t.w.ui.debugger->toPlainText();
    // The two full batches share one size label; the remaining "89" is checked with its text,
    // since it shows where the cut fell.
    EXPECT_EQ(view.count(QStringLiteral("[Tx] - (size4)")), 2) << view.toStdString();
    EXPECT_EQ(view.count(QStringLiteral("[Tx] - (size2) 89")), 1) << view.toStdString();
}

TEST(TerminalE2E, DebugPageRefusesBadInputAndSendsNothing)
{
    Terminal t;
    QFile bad(t.env.folder.path() + QStringLiteral("/bad.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Two valid lines stand before the bad one. As the chip must end up with no byte at all, the
    // file has to be checked to its end before the first line is sent.
    bad.write("01:1\n02:1\nxyz\n");
    bad.close();
    QFile empty(t.env.folder.path() + QStringLiteral("/empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // A number after the colon without any data in front of it counts as a format error, not as a
    // pure wait.
    empty.write(":100\n");
    empty.close();
    const struct
    {
        const char* mode;
        QString text;
        const char* report;
    } table[] = {
        {"HEX", "zz", "Format Error! \"zz\" is not hexadecimal"},
        {"HEX", "01  02", "Format Error! two blanks in a row or a blank at an end"},
        {"FILE(CMD)", bad.fileName(), "Format Error! Line: 3"},
        {"FILE(CMD)", empty.fileName(), "Format Error! Line: 1"},
        {"FILE(HEX)", t.env.folder.path() + "/missing", "File does not exist!"},
    };
    for (const auto& row : table) {
        t.w.ui.uartTxBox->setCurrentText(QString::fromLatin1(row.mode));
        t.w.ui.uartTxLineEdit->setText(row.text);
        t.w.UartDebugSend();
        // The view is not cleared between rows, so only its end tells which report the current row
        // produced.
        EXPECT_TRUE(t.w.ui.debugger->toPlainText().endsWith(QStringLiteral("[IN] - ") + QLatin1String(row.report)))
            << row.mode << " " << t.w.ui.debugger->toPlainText().toStdString();
    }
    EXPECT_EQ(sentToChip(t.w, t.env.sim), QByteArray());
}

// Shows that the window handles events while a looped send is under way, and that a second send
// started from such an event is turned away instead of mixing its bytes into the first.
TEST(TerminalE2E, ASecondSendWhileALoopRunsIsRefused)
{
    Terminal t;
    t.w.ui.uartTxBox->setCurrentText(QStringLiteral("ASCII"));
    t.w.ui.uartTxLineEdit->setText(QStringLiteral("x"));
    t.w.ui.uartTxLoopLine->setText(QStringLiteral("5"));
    t.w.ui.uartTxLoopCkBox->setChecked(true);
    // Filled inside the timer's function. If that never ran, the string would stay empty and the
    // check after the send would fail.
    QString refusal;
    // Runs inside the loop's first wait: a second Send, then the loop is switched off.
    QTimer::singleShot(0, t.w.ui.uartTxSendBtn, [&] {
        t.w.ui.uartTxSendBtn->click();
        // Section -1 is the text after the last line feed, so the refusal is read before the
        // running loop can add more lines.
        refusal = t.w.ui.debugger->toPlainText().section(QLatin1Char('\n'), -1);
        // Lets the running loop end, so that UartDebugSend returns and the chip has received one
        // "x" only.
        t.w.ui.uartTxLoopCkBox->setChecked(false);
    });
    // The timer above can fire only when events are processed, which first happens while this call
    // waits between rounds.
    t.w.UartDebugSend();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("[IN] - A send is running, Send refused!"))) << refusal.toStdString();
    EXPECT_EQ(sentToChip(t.w, t.env.sim), QByteArray("x"));
}

TEST(TerminalE2E, FeedLengthShowsReceivedBytesInBlocks)
{
    // The pattern repeats every 26 bytes, which does not divide 1000, so the blocks start with
    // different letters: a, m (1000 % 26 = 12) and y (2000 % 26 = 24). A lost or repeated byte
    // shifts the text and is noticed.
    QByteArray long2500;
    for (int i = 0; i < 2500; ++i)
        long2500 += char('a' + i % 26);
    // In the first row 40 bytes at a feed length of 16 make 16 + 16 + 8. The last block of each
    // row never reaches the feed length, so it has to be released without being filled.
    const struct
    {
        const char* feed;
        QByteArray bytes;
        QStringList blocks;  // size and text of each block, in order
    } table[] = {
        {"16", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn",
         {"16:ABCDEFGHIJKLMNOP", "16:QRSTUVWXYZabcdef", "8:ghijklmn"}},
        // Longer than the receive rings: nothing is dropped.
        {"1000", long2500,
         {"1000:" + long2500.left(1000), "1000:" + long2500.mid(1000, 1000), "500:" + long2500.mid(2000)}},
    };
    for (const auto& row : table) {
        // A new window and chip for each row, so the view holds the blocks of that row alone.
        Terminal t;
        t.w.ui.uartRxFeedLine->setText(QString::fromLatin1(row.feed));
        t.w.ui.uartRxTimeout->setText(QStringLiteral("200"));
        t.env.sim.send(row.bytes.toStdString());
        // The text part stops at the first blank or line end, which works because the sent bytes
        // contain neither.
        const QRegularExpression block(QStringLiteral("\\[Rx\\] - \\(size(\\d+)\\) (\\S*)"));
        auto blocks = [&] {
            QStringList out;
            auto it = block.globalMatch(t.w.ui.debugger->toPlainText());
            while (it.hasNext()) {
                const auto m = it.next();
                out << m.captured(1) + ":" + m.captured(2);
            }
            return out;
        };
        // The blocks arrive through the event loop over some time. Waiting for their number first
        // keeps the comparison below from seeing a half-filled view.
        ASSERT_TRUE(processEventsUntil([&] { return blocks().size() == row.blocks.size(); }))
            << row.feed << " " << blocks().join(' ').toStdString();
        EXPECT_EQ(blocks(), row.blocks) << row.feed;
        EXPECT_FALSE(t.w.ui.logger->toPlainText().isEmpty()) << "the log view still gets the bytes";
    }
}

TEST(TerminalE2E, ContinuousStreamKeepsTheWindowRespondingAndLosesNoByte)
{
    Terminal t({"--stream-rate", "50000"});
    t.w.toolHelper.interactive = true;  // no console copy of the stream
    // Counts timer events that get through while data pours in. A receive handler that never
    // returned to the event loop would leave the count at zero and the wait below would fail.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    t.env.sim.setMode("stream");
    // Under an endless stream the window keeps handling its other events.
    ASSERT_TRUE(processEventsUntil([&] { return ticks >= 5 && t.w.ui.debugger->toPlainText().size() > 10000; }));
    // Ends the stream so that the amount sent becomes final. Bytes still on their way are awaited
    // further down.
    t.env.sim.setMode("boot");
    long total = 0;
    // The chip notes each piece it streamed, and the sum of these notes is the exact number of
    // bytes to find in the window.
    for (const QString& line : QString::fromStdString(t.env.sim.transcript()).split('\n')) {
        const auto m = QRegularExpression(QStringLiteral(" > stream (\\d+) bytes$")).match(line);
        if (m.hasMatch())
            total += m.captured(1).toLong();
    }
    // The stream is a counter of eight digits and a comma, nine characters per number. The total
    // may end inside a number: for 20 bytes, three numbers give 27 characters, cut to
    // "00000000,00000001,00".
    QString expected;
    for (int i = 0; expected.size() < total; ++i)
        expected += QStringLiteral("%1,").arg(i, 8, 10, QLatin1Char('0'));
    expected.truncate(int(total));
    // Removes each time stamp with the line feed in front of it, which joins the blocks into one
    // text. The stream has no colon, so its own digits cannot match.
    const QRegularExpression prefix(QStringLiteral("\n?\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[Rx\\] - "));
    auto debugView = [&] { return t.w.ui.debugger->toPlainText().remove(prefix); };
    auto logView = [&] {
        return t.w.ui.logger->toPlainText().remove(QStringLiteral("UART RX : ")).remove(QLatin1Char('\n'));
    };
    // Waits for at least the total; the exact comparison after it then catches surplus bytes as
    // well as wrong ones.
    ASSERT_TRUE(processEventsUntil([&] { return debugView().size() >= total; }));
    EXPECT_EQ(debugView(), expected);
    // Only the end is compared, because the log may begin with lines written before the stream
    // started.
    EXPECT_TRUE(logView().endsWith(expected)) << "the log view holds the same bytes";
}

TEST(TerminalE2E, GatherCallsStayWithinTheirCapUnderAStream)
{
    Terminal t({"--stream-rate", "400000", "--stream-limit", "60000"});
    // Cuts the window off from the port's signals. Otherwise its own receive handler would take
    // bytes and gatherBurst would not see the full stream.
    QObject::disconnect(&t.w.serialPort, nullptr, &t.w, nullptr);
    t.env.sim.setMode("stream");
    QByteArray all;
    int calls = 0;
    // The limit on calls ends the loop if bytes go missing; the final comparison then reports the
    // difference.
    while (all.size() < 60000 && calls < 100000) {
        ++calls;
        const QByteArray chunk = gatherBurst(t.w.serialPort);
        EXPECT_LE(chunk.size(), kGatherMaxBytes);
        all += chunk;
        // Nothing was buffered, and no event loop runs here, so waitForReadyRead has to bring in
        // the next bytes.
        if (chunk.isEmpty())
            t.w.serialPort.waitForReadyRead(100);
    }
    QByteArray expected;
    // 60000 bytes end inside a number: 6666 full numbers fill 59994 characters, and the next one
    // adds its first six, "000066".
    for (int i = 0; expected.size() < 60000; ++i)
        expected += QByteArray::number(i).rightJustified(8, '0') + ',';
    expected.truncate(60000);
    EXPECT_EQ(all, expected);
}

TEST(TerminalE2E, DebugLogSaveWritesTheViewOrSaysItFailed)
{
    Terminal t;
    t.env.sim.send("hello");
    ASSERT_TRUE(processEventsUntil([&] { return t.w.ui.debugger->toPlainText().contains(QStringLiteral("hello")); }));
    const QString view = t.w.ui.debugger->toPlainText();
    EXPECT_EQ(t.env.linesDuring([&] { t.w.ui.debugSaveButton->click(); }),
              QStringList({"Save log file successfully!"}));
    // A second save, this time called directly. It must append, so the file holds the same view
    // twice, each followed by a line feed.
    t.w.SaveDebugLog();
    QFile saved(t.w.appDir + QStringLiteral("/zDorvek.debuglog"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), (view + "\n" + view + "\n").toLocal8Bit());

    // The folder does not exist, so the file cannot be opened. Changed only now, because the saved
    // file above is found through the same field.
    t.w.appDir = t.env.folder.path() + QStringLiteral("/no/such/folder");
    const QStringList lines = t.env.linesDuring([&] { t.w.SaveDebugLog(); });
    ASSERT_EQ(lines.size(), 1);
    // Only the start is compared, as the reason that follows depends on the system.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Save log file failed! "))) << lines[0].toStdString();
}

TEST(TerminalE2E, ReturnSendsFromTheCommandBoxesAndTheDebugLine)
{
    Terminal t;
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and its effect can be checked at once.
    auto press = [](QObject* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    t.w.ui.cmdLineEdit->setCurrentText(QStringLiteral("UARTF, 01"));
    press(t.w.ui.cmdLineEdit, Qt::Key_Return);
    t.w.ui.cmdComboBox->setCurrentText(QStringLiteral("ab"));
    press(t.w.ui.cmdComboBox, Qt::Key_Return);
    t.w.ui.uartTxLoopLine->setText(QStringLiteral("0"));
    t.w.ui.uartTxLineEdit->setText(QStringLiteral("cd"));
    press(t.w.ui.uartTxLineEdit, Qt::Key_Return);
    // The literal is split because a hex escape takes every hex digit after it: in one piece, "a"
    // to "d" would become part of the escape. The three boxes contribute 01, "ab" and "cd".
    EXPECT_EQ(sentToChip(t.w, t.env.sim), QByteArray("\x01" "abcd"));

    // Up picks the older entry below the current one, Down the newer one above it.
    t.w.ui.cmdComboBox->setCurrentText(QStringLiteral("ef"));
    press(t.w.ui.cmdComboBox, Qt::Key_Return);
    // The key checks below rest on this order, newest first, so the test stops here if it differs.
    ASSERT_EQ(t.w.ui.cmdComboBox->itemText(0), QStringLiteral("ef"));
    ASSERT_EQ(t.w.ui.cmdComboBox->itemText(1), QStringLiteral("ab"));
    t.w.ui.cmdComboBox->setCurrentIndex(0);
    // Up goes from index 0 to 1, the reverse of what QComboBox does by itself, so the window must
    // handle the key before the box does.
    press(t.w.ui.cmdComboBox, Qt::Key_Up);
    EXPECT_EQ(t.w.ui.cmdComboBox->currentText(), QStringLiteral("ab"));
    press(t.w.ui.cmdComboBox, Qt::Key_Down);
    EXPECT_EQ(t.w.ui.cmdComboBox->currentText(), QStringLiteral("ef"));
    press(t.w.ui.cmdComboBox, Qt::Key_Down);
    EXPECT_EQ(t.w.ui.cmdComboBox->currentText(), QStringLiteral("ef")) << "no entry above the first";
}
