#include "SleetwickE2eSupport.h"

#include <gtest/gtest.h>

TEST(DorvekLink, PortOpensAndClosesFromThePortBarWithItsSummary)
{
    WindowOnSim env;
    Dorvek& w = *env.window;
    const QStringList opened = env.linesDuring([&] { w.consoleSetPort(env.link()); });
    ASSERT_TRUE(w.serialPort.isOpen());
    EXPECT_EQ(w.serialPort.portName(), env.link());
    EXPECT_EQ(opened.mid(0, 6),
              QStringList({"Current port: " + env.link(), "Current baudrate: 115200", "Current stopBits: 1",
                           "Current parity: No", "Serial opened!! ", "*******************************"}));
    EXPECT_EQ(w.ui.uartInfoLabel->text(),
              "Port: " + env.link() + ", Baudrate: 115200, StopBits: 1, Parity: No");
    EXPECT_EQ(w.ui.connectButton->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(w.ui.parityComboBox->testAttribute(Qt::WA_ForceDisabled));
    // Not disabled by the connection (the folded port box greys all its children).
    EXPECT_FALSE(w.ui.baudRateComboBox->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(w.ui.uartPortComboBox->testAttribute(Qt::WA_ForceDisabled));

    const QStringList closed = env.linesDuring([&] { w.DeviceConnect(); });
    EXPECT_FALSE(w.serialPort.isOpen());
    EXPECT_EQ(closed, QStringList({"Serial port " + env.link() + " closed!", "*******************************"}));
    EXPECT_EQ(w.ui.uartInfoLabel->text(), QStringLiteral("Not Connected"));
    EXPECT_EQ(w.ui.connectButton->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(w.ui.uartPortComboBox->testAttribute(Qt::WA_ForceDisabled));

    // Closing a closed port logs nothing.
    EXPECT_TRUE(env.linesDuring([&] { w.closeSerialPort(); }).isEmpty());
}

TEST(DorvekLink, PortBarSettingsReachThePortAndItsSummary)
{
    const struct {
        const char* baud;
        int stopIndex;
        const char* parity;
        const char* summary;
        QSerialPort::StopBits stopBits;
        QSerialPort::Parity parityMode;
    } table[] = {
        {"1000000", 1, "Even", "Baudrate: 1000000, StopBits: 2, Parity: Even", QSerialPort::TwoStop,
         QSerialPort::EvenParity},
        {"9600", 0, "Odd", "Baudrate: 9600, StopBits: 1, Parity: Odd", QSerialPort::OneStop, QSerialPort::OddParity},
    };
    for (const auto& row : table) {
        WindowOnSim env;
        Dorvek& w = *env.window;
        w.ui.baudRateComboBox->setCurrentText(QLatin1String(row.baud));
        w.ui.stopBitsComboBox->setCurrentIndex(row.stopIndex);
        w.ui.parityComboBox->setCurrentText(QLatin1String(row.parity));
        w.consoleSetPort(env.link());
        ASSERT_TRUE(w.serialPort.isOpen()) << row.summary;
        EXPECT_EQ(w.ui.uartInfoLabel->text(), "Port: " + env.link() + ", " + QLatin1String(row.summary));
        EXPECT_EQ(w.serialPort.baudRate(), QString::fromLatin1(row.baud).toInt());
        EXPECT_EQ(w.serialPort.stopBits(), row.stopBits);
        EXPECT_EQ(w.serialPort.parity(), row.parityMode);
    }
}

TEST(DorvekLink, OpenFailureNamesTheErrorAndKeepsTheLinkClosed)
{
    WindowOnSim env;
    Dorvek& w = *env.window;
    w.ui.uartPortComboBox->addItem(QStringLiteral("gone"), env.folder.path() + QStringLiteral("/no-such-port"));
    w.ui.uartPortComboBox->setCurrentIndex(w.ui.uartPortComboBox->count() - 1);
    const QStringList lines = env.linesDuring([&] { w.DeviceConnect(); });
    EXPECT_EQ(lines, QStringList({"Serial open failed!! ", "Error Type: DeviceNotFoundError",
                                  "*******************************"}));
    EXPECT_EQ(w.ui.connectButton->text(), QStringLiteral("Connect"));
}

namespace {

struct ReplyCase
{
    const char* name;
    std::vector<std::string> simOptions;
    QByteArray command;
    int timeout;
    QRegularExpression pattern;
    int waitResult;
    int judgeResult;
    QStringList lines;  // the wait's and the judge's log lines
};

}  // namespace

TEST(DorvekLink, WaitAndJudgeRealRepliesAndInjectedFaults)
{
    const ReplyCase table[] = {
        {"ok", {}, "rdrev ", 2000, replyPrompt, 0, 0, {"Receive #OK!"}},
        {"silence", {"--fault", "rdrev:1:silent"}, "rdrev ", 150, replyPrompt, 1, 1,
         {"Receive feedback timeout!", "Error failed!"}},
        {"#ER", {"--fault", "rdrev:1:er"}, "rdrev ", 2000, replyPrompt, 0, 1, {"Receive #ER!"}},
        {"split by a gap", {"--fault", "rdrev:1:split=60"}, "rdrev ", 2000, replyPrompt, 0, 0, {"Receive #OK!"}},
        {"garbage first", {"--fault", "rdrev:1:garbage"}, "rdrev ", 2000, replyPrompt, 0, 0, {"Receive #OK!"}},
        // A zero byte on the line is dropped: it would hide the reply behind it.
        {"zero byte first", {"--fault", "rdrev:1:nul"}, "rdrev ", 2000, replyPrompt, 0, 0, {"Receive #OK!"}},
        // The wait counts 1 ms pauses, which a loaded machine stretches: the reply comes far later.
        {"late reply", {"--fault", "rdrev:1:late=5000"}, "rdrev ", 150, replyPrompt, 1, 1,
         {"Receive feedback timeout!", "Error failed!"}},
        {"both markers", {}, "rdrev zz ", 2000, replyError, 0, 1, {}},
    };
    for (const ReplyCase& c : table) {
        WindowOnSim env(c.simOptions);
        Dorvek& w = *env.window;
        w.consoleSetPort(env.link());
        ASSERT_TRUE(w.serialPort.isOpen()) << c.name;
        w.beginReplyCapture();
        int waited = -1;
        int judged = -1;
        const QStringList lines = env.linesDuring([&] {
            EXPECT_EQ(w.writeSerial(c.command, c.command.size(), false), 0) << c.name;
            waited = w.waitReply(c.timeout, c.pattern, QStringLiteral("Receive feedback timeout!"));
            if (c.pattern == replyError)  // let the first reply's prompt arrive too
                w.waitReply(c.timeout, replyOk, QStringLiteral("Receive feedback timeout!"));
            judged = w.checkReply();
        });
        w.endReplyCapture();
        EXPECT_EQ(waited, c.waitResult) << c.name;
        EXPECT_EQ(judged, c.judgeResult) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(DorvekLink, BootCommandsWaitForPromptOrImageRequestByName)
{
    WindowOnSim env;
    Dorvek& w = *env.window;
    w.consoleSetPort(env.link());
    ASSERT_TRUE(w.serialPort.isOpen());
    w.beginReplyCapture();
    replyTimeout = 2000;
    EXPECT_EQ(env.linesDuring([&] { EXPECT_EQ(w.sendBootCommand("cpnum 1 ", QStringLiteral("cpnum")), 0); }),
              QStringList({"Send cpnum successfully!", "Receive #OK!"}));
    rxBuffer.clear();
    // A segment of size 0: the image request is followed at once by the checksum report.
    const QStringList segment =
        env.linesDuring([&] { EXPECT_EQ(w.sendBootCommand("cpbin 0 9000 0 1fff4000", QStringLiteral("cpbin")), 0); });
    EXPECT_EQ(segment.value(0), QStringLiteral("Send cpbin successfully!"));
    EXPECT_TRUE(segment.contains(QStringLiteral("Receive image request!")));
    EXPECT_TRUE(w.waitReply(2000, replyChecksum, QStringLiteral("none")) == 0);
    w.endReplyCapture();
    const std::vector<std::string> received = env.sim.commands();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], "cpnum 1 ");
    EXPECT_EQ(received[1], "cpbin 0 9000 0 1fff4000");
}

TEST(DorvekLink, RepliesReachTheBootBufferOnlyWhileAnOperationRuns)
{
    WindowOnSim env;
    Dorvek& w = *env.window;
    w.consoleSetPort(env.link());
    ASSERT_TRUE(w.serialPort.isOpen());

    // Idle: the reply goes to the log view under a header, blanks removed.
    w.sendAscii(QStringLiteral("UARTA, \"rdreg11004000 \" tail"), false);
    EXPECT_TRUE(processEventsUntil(
        [&] { return w.ui.logger->toPlainText().contains(QStringLiteral("=0xffffffff#OK>>:")); }));
    EXPECT_TRUE(rxBuffer.isEmpty());
    EXPECT_TRUE(w.ui.logger->toPlainText().contains(QStringLiteral("UART RX : ")));
    EXPECT_TRUE(w.ui.logger->toPlainText().contains(QStringLiteral("=0xffffffff#OK>>:")));
    EXPECT_EQ(env.sim.commands().back(), "rdreg11004000 ");

    // Busy: no header, the reply lands in rxBuffer and rxRing.
    const int header = w.ui.logger->toPlainText().count(QStringLiteral("UART RX : "));
    w.beginReplyCapture();
    w.ClearRxBuffer();
    w.sendAscii(QStringLiteral("UARTA, \"rdrev \""), true);
    EXPECT_EQ(w.waitReply(2000, replyPrompt, QStringLiteral("t")), 0);
    w.endReplyCapture();
    operationBusy = false;
    EXPECT_EQ(rxBuffer, QByteArray("#OK>>:"));
    EXPECT_EQ(w.rxRing.count(), 6);
    EXPECT_EQ(w.ui.logger->toPlainText().count(QStringLiteral("UART RX : ")), header);
    EXPECT_TRUE(w.ui.logger->toPlainText().contains(QStringLiteral("UART TX ASCII: rdrev ")));
    EXPECT_TRUE(w.ui.debugger->toPlainText().contains(QStringLiteral("[Rx] - #OK>>:")));
}

TEST(DorvekLink, IdleRepliesAreShownByTheDisplayChoice)
{
    WindowOnSim env;
    Dorvek& w = *env.window;
    w.consoleSetPort(env.link());
    ASSERT_TRUE(w.serialPort.isOpen());
    // The reply "#OK>>:" comes as one chunk: the view changes once for it.
    auto exchange = [&] {
        w.sendAscii(QStringLiteral("UARTA, \"rdrev \""), false);
        const QString sent = w.ui.logger->toPlainText();
        EXPECT_TRUE(processEventsUntil([&] { return w.ui.logger->toPlainText() != sent; }));
    };

    // HEX: the header and the bytes on one line of the view.
    w.ui.dbgFilterComboBox->setCurrentText(QStringLiteral("HEX"));
    exchange();
    EXPECT_TRUE(w.ui.logger->toPlainText().endsWith(QStringLiteral("UART RX : \n23 4F 4B 3E 3E 3A ")) ||
                w.ui.logger->toPlainText().endsWith(QStringLiteral("UART RX : 23 4F 4B 3E 3E 3A ")))
        << w.ui.logger->toPlainText().toStdString();

    // A CLI stream appends the raw text to the view, without a header or a new line.
    const QString before = w.ui.logger->toPlainText();
    cliStream = true;
    exchange();
    cliStream = false;
    EXPECT_EQ(w.ui.logger->toPlainText(), before + QStringLiteral("#OK>>:"));

    // More than a second after the previous shown chunk a new header opens; within
    // the second the chunk joins the open one. Each shown chunk moves the deadline to
    // a second after its arrival, so the test reads when the chunk came from it.
    w.ui.dbgFilterComboBox->setCurrentText(QStringLiteral("ASCII"));
    auto headers = [&] { return w.ui.logger->toPlainText().count(QStringLiteral("UART RX : ")); };
    const int opened = headers();
    ASSERT_TRUE(processEventsUntil([&] { return QDateTime::currentDateTime() > w.rxLogDeadline; }, 5000));
    exchange();
    EXPECT_EQ(headers(), opened + 1);
    const QDateTime openUntil = w.rxLogDeadline;
    exchange();
    const QDateTime arrival = w.rxLogDeadline.addSecs(-1);
    EXPECT_EQ(headers(), arrival <= openUntil ? opened + 1 : opened + 2);
}
