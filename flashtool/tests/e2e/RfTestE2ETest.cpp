// The Direct Test Mode RF panel against the simulated chip's DTM mode.
#include "SleetwickE2eSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Characters that are not hexadecimal digits are skipped, and an empty text gives an empty array,
// which one of the stream cases below uses for "no status event".
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Joins a simulated chip in DTM mode to a tool window. Each test, and each row of a table, builds
// a fresh one, so the received bytes and the log belong to that run alone.
struct RfPanel
{
    explicit RfPanel(std::vector<std::string> options = {}) : env(withDtm(options)), w(*env.window)
    {
        w.consoleSetPort(env.link());
    }
    // Static because it runs in the initialiser list, before the members exist. The mode goes in
    // front of the caller's options.
    static std::vector<std::string> withDtm(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--mode", "dtm"});
        return options;
    }
    QByteArray wire()
    {
        // Bytes still waiting in the port's write buffer would be missing from the result, so they
        // are pushed out before the simulator is asked.
        w.serialPort.flush();
        return QByteArray::fromStdString(env.sim.received());
    }
    QString log() const { return w.ui.logger->toPlainText(); }
    // RX_AUTO started on a chip that streams no reports of its own.
    bool startQuietAutoReceive()
    {
        // The caller has to give a very long --dtm-report-ms, otherwise the simulator's own
        // reports mix with the bytes the test sends. The returned flag tells whether the run is
        // really active.
        w.ui.rfModeComboBox->setCurrentText(QStringLiteral("RX_AUTO"));
        w.AOP_QuickRFStart();
        return w.rfRxFlag;
    }
    // Received bytes reach the log view again, as they do with no operation running
    // (the log view drops blanks, so the text has none).
    bool logShowsReceived(const char* text)
    {
        // The whole log is searched, so each call needs a text that has not been shown before.
        env.sim.send(text);
        return processEventsUntil([&] { return log().contains(QLatin1String(text)); });
    }
    // Declared before w, which refers to the window inside it; members are initialised in this
    // order.
    WindowOnSim env;
    Dorvek& w;
};

}  // namespace

TEST(RfTestE2E, StartSendsTheWordSequenceOfEachMode)
{
    const struct
    {
        const char* phy;
        const char* mode;
        // All the bytes sent, as words of two bytes. In the 02 word the second byte follows the
        // PHY: 04 for BLE 1M, 0C for 125K and 80 for ZigBee. RX_AUTO sends the same words as the
        // receive burst and then adds FF10.
        QByteArray words;
        bool receiveFlag;
    } table[] = {
        {"BLE 1M", "TX_BURST_TEST", hex("0000C00002043B003A283D288C94"), false},
        {"BLE 1M", "TX_Single Tone", hex("0000C00002043B003A283D283F30"), false},
        {"BLE 1M", "TX_Modulation", hex("0000C00002043B003A283D283E30"), false},
        {"BLE 1M", "RX_BURST_TEST", hex("02043A284C94"), false},
        {"BLE 1M", "RX_AUTO", hex("02043A284C94FF10"), true},
        {"BLE 125K", "RX_BURST_TEST", hex("020C3A284C94"), false},
        {"ZigBee", "TX_BURST_TEST", hex("0000C00002803B003A283D288050"), false},
    };
    for (const auto& row : table) {
        RfPanel p;
        p.w.ui.phyComboBox->setCurrentText(QString::fromLatin1(row.phy));
        p.w.ui.rfModeComboBox->setCurrentText(QString::fromLatin1(row.mode));
        p.w.AOP_QuickRFStart();
        EXPECT_EQ(p.wire().toHex(), row.words.toHex()) << row.phy << " " << row.mode;
        // Only the automatic receive run keeps the busy flag, until its end.
        EXPECT_EQ(operationBusy, row.receiveFlag) << row.mode;
        EXPECT_EQ(p.w.rfRxFlag, row.receiveFlag) << row.mode;
        EXPECT_FALSE(p.log().contains(QStringLiteral("Wait response timeout"))) << row.mode;
    }
}

// The answers come back as raw numbers and the fields show them converted: FOFF is the value minus
// 512, so 528 gives 16, and RSSI is the value with a minus sign, so 80 gives -80. Count and
// carrier are shown as they are.
TEST(RfTestE2E, ReceiverEndShowsTheCountAndTheReportFields)
{
    RfPanel p({"--dtm-count", "37", "--dtm-foff", "528", "--dtm-rssi", "80", "--dtm-carrier", "7"});
    p.w.ui.rfModeComboBox->setCurrentText(QStringLiteral("RX_BURST_TEST"));
    p.w.AOP_QuickRFStart();
    EXPECT_FALSE(operationBusy);
    // Shows that the start gave the incoming bytes back to the log view; the same is checked after
    // the end.
    EXPECT_TRUE(p.logShowsReceived("afterstart"));
    p.w.AOP_QuickRFEnd();
    EXPECT_EQ(p.w.ui.countLineEdit->text(), QStringLiteral("37"));
    EXPECT_EQ(p.w.ui.foffLineEdit->text(), QStringLiteral("16"));
    EXPECT_EQ(p.w.ui.rssiLineEdit->text(), QStringLiteral("-80"));
    EXPECT_EQ(p.w.ui.carrSensLineEdit->text(), QStringLiteral("7"));
    EXPECT_TRUE(p.log().contains(QStringLiteral("COUNT: 37 FOFF: 16 RSSI: -80 CARR_SENS: 7 ")));
    EXPECT_FALSE(operationBusy);
    EXPECT_TRUE(p.logShowsReceived("afterend"));
}

// No mode is chosen, so this relies on the panel opening in a transmit mode. The last two words on
// the wire are the test end, C000, and the calibration query, FF04.
TEST(RfTestE2E, TransmitterEndShowsTheCalibration)
{
    RfPanel p({"--dtm-tpcal", "45"});
    p.w.AOP_QuickRFStart();
    p.w.AOP_QuickRFEnd();
    EXPECT_EQ(p.w.ui.tpcalLineEdit->text(), QStringLiteral("45"));
    EXPECT_TRUE(p.log().contains(QStringLiteral("TPCAL: 45 ")));
    EXPECT_EQ(p.wire().right(4), hex("C000FF04"));
}

// One answer at a time is spoilt in a receive run. At most the count may be lost; the three
// queries that follow must still show their own values, which proves that no leftover byte shifts
// the answers.
TEST(RfTestE2E, FaultyAnswersAreJudgedAndLaterAnswersStillReadRight)
{
    // An error status has its lowest bit set and the code in the bits above it: 00 0b is 11, which
    // shifted right by one gives code 5, while 00 01 gives code 0. The doubled backslashes hand
    // the escapes to the simulator as text.
    const struct
    {
        const char* fault;
        const char* count;  // COUNT after the end
        const char* logged;
    } table[] = {
        // The one byte is cleared before the next word, so the queries stay in step.
        {"end:1:short", "", "Wait response timeout "},
        {"end:1:silent", "", "Wait response timeout "},
        {"query:1:late=300", "37", "response: 02 10"},
        // A status instead of the report carries no count.
        {"end:1:errbit", "", "Test end answered without a packet report: event 00 01"},
        {"rx:1:errbit", "37", "Status error: event 00 01, code 0x0000"},
        {"phy:1:reply=\\x00\\x0b", "37", "Status error: event 00 0b, code 0x0005"},
        // A query's value is read whatever its bit 15 says.
        {"query:1:reply=\\x82\\x10", "37", "response: 82 10"},
    };
    for (const auto& row : table) {
        RfPanel p({"--dtm-count", "37", "--dtm-foff", "528", "--dtm-rssi", "80", "--dtm-carrier", "7", "--fault",
                   row.fault});
        p.w.ui.rfModeComboBox->setCurrentText(QStringLiteral("RX_BURST_TEST"));
        p.w.AOP_QuickRFStart();
        p.w.AOP_QuickRFEnd();
        EXPECT_EQ(p.w.ui.countLineEdit->text(), QString::fromLatin1(row.count)) << row.fault;
        EXPECT_EQ(p.w.ui.foffLineEdit->text(), QStringLiteral("16")) << row.fault;
        EXPECT_EQ(p.w.ui.rssiLineEdit->text(), QStringLiteral("-80")) << row.fault;
        EXPECT_EQ(p.w.ui.carrSensLineEdit->text(), QStringLiteral("7")) << row.fault;
        EXPECT_TRUE(p.log().contains(QLatin1String(row.logged))) << row.fault << "\n" << p.log().toStdString();
        EXPECT_FALSE(operationBusy) << row.fault;
    }
}

// Each row puts one value beyond its limit and expects a single refusal line, no byte on the wire
// and no busy flag left behind.
TEST(RfTestE2E, OutOfRangeFieldsNeverReachTheWire)
{
    // The channel is decimal, so 40 is one above the limit of 39. The length and power are
    // hexadecimal, so 40 is one above 3F.
    const struct
    {
        QLineEdit* RfPanel::*unused;
        const char* field;
        const char* text;
        const char* logged;
    } table[] = {
        {nullptr, "rfFreqLineEdit", "409", "RF_CHN 409 is out of range 0 to 39, nothing sent"},
        {nullptr, "rfFreqLineEdit", "40", "RF_CHN 40 is out of range 0 to 39, nothing sent"},
        {nullptr, "rfLenLineEdit", "40", "Length 40 is out of range 0-3F, nothing sent"},
        {nullptr, "rfPowerLineEdit", "100", "TX_Power 100 is out of range 0-3F, nothing sent"},
        {nullptr, "rfFreqOffLineEdit", "-260", "FREQ_OFF -260 is out of range -200 to 200, nothing sent"},
    };
    for (const auto& row : table) {
        RfPanel p;
        QLineEdit* field = p.w.findChild<QLineEdit*>(QLatin1String(row.field));
        ASSERT_NE(field, nullptr) << row.field;
        field->setText(QString::fromLatin1(row.text));  // moves the slider to its end
        field->setText(QString::fromLatin1(row.text));  // typed again beyond it: the field keeps the text
        // If the window has corrected the text again, it is set once more with the signals
        // blocked, so that the check made at the start sees the wrong value.
        if (field->text() != QLatin1String(row.text)) {
            field->blockSignals(true);
            field->setText(QString::fromLatin1(row.text));
            field->blockSignals(false);
        }
        const QStringList lines = p.env.linesDuring([&] { p.w.AOP_QuickRFStart(); });
        EXPECT_EQ(lines, QStringList({QString::fromLatin1(row.logged)})) << row.field;
        EXPECT_EQ(p.wire(), QByteArray()) << row.field;
        EXPECT_FALSE(operationBusy);
    }
}

TEST(RfTestE2E, AutomaticReceiveFillsTheFieldsFromStreamedReports)
{
    RfPanel p({"--dtm-count", "5", "--dtm-foff", "522", "--dtm-rssi", "70", "--dtm-carrier", "3", "--dtm-report-ms",
               "20"});
    p.w.ui.rfModeComboBox->setCurrentText(QStringLiteral("RX_AUTO"));
    p.w.AOP_QuickRFStart();
    EXPECT_TRUE(operationBusy);
    EXPECT_TRUE(p.w.rfRxFlag);
    // The reports fill the fields in turn and the carrier field is the last, so once it has text
    // the other three can be compared.
    ASSERT_TRUE(processEventsUntil([&] { return !p.w.ui.carrSensLineEdit->text().isEmpty(); }));
    EXPECT_EQ(p.w.ui.countLineEdit->text(), QStringLiteral("5"));
    EXPECT_EQ(p.w.ui.foffLineEdit->text(), QStringLiteral("10"));
    EXPECT_EQ(p.w.ui.rssiLineEdit->text(), QStringLiteral("-70"));
    EXPECT_EQ(p.w.ui.carrSensLineEdit->text(), QStringLiteral("3"));
    p.w.AOP_QuickRFEnd();
    EXPECT_FALSE(p.w.rfRxFlag);
    EXPECT_FALSE(operationBusy);
    // Ending the run sets the event count back to zero, so the next run begins again with the
    // count field.
    EXPECT_EQ(p.w.rfEventCount, 0);
    EXPECT_TRUE(p.logShowsReceived("afterauto"));
}

// Events are two bytes long, and only the first byte tells the kind. The status 02 90 is the hard
// case: its second byte has bit 7 set and would look like the start of a report if the bytes were
// not taken in pairs.
TEST(RfTestE2E, StatusEventsInTheAutomaticStreamKeepTheReportsInStep)
{
    // Any first byte with bit 7 clear starts a two-byte status event, such as the answer
    // to a word typed on the command line during the run.
    for (const char* status : {"", "0000", "0100", "0290"}) {
        RfPanel p({"--dtm-report-ms", "100000"});
        ASSERT_TRUE(p.startQuietAutoReceive());
        // In a report bit 15 is set and the value lies below it: 80 25 is 37, 82 10 is 528 and
        // shows as 16, 80 50 is 80 and shows as -80, and 80 07 is 7.
        p.env.sim.send((hex(status) + hex("8025821080508007")).toStdString());
        // Only reports are counted, so the total is four with or without a status event in front,
        // and an empty ring shows that no byte was left over.
        ASSERT_TRUE(processEventsUntil([&] { return p.w.rfEventCount == 4 && p.w.rxRing.count() == 0; }))
            << status << " " << p.w.rfEventCount;
        EXPECT_EQ(p.w.ui.countLineEdit->text(), QStringLiteral("37")) << status;
        EXPECT_EQ(p.w.ui.foffLineEdit->text(), QStringLiteral("16")) << status;
        EXPECT_EQ(p.w.ui.rssiLineEdit->text(), QStringLiteral("-80")) << status;
        EXPECT_EQ(p.w.ui.carrSensLineEdit->text(), QStringLiteral("7")) << status;
        EXPECT_FALSE(p.log().contains(QStringLiteral("Stray byte"))) << status;
    }
}

// The run is still active but the selected mode is no longer RX_AUTO. The report then stays in the
// ring: it fills no field and is not printed as raw bytes either.
TEST(RfTestE2E, ReportsStayHiddenWhenTheModeChangesDuringTheRun)
{
    RfPanel p({"--dtm-report-ms", "100000"});
    ASSERT_TRUE(p.startQuietAutoReceive());
    p.w.ui.rfModeComboBox->setCurrentText(QStringLiteral("RX_BURST_TEST"));
    p.env.sim.send("\x80\x25");
    ASSERT_TRUE(processEventsUntil([&] { return p.w.rxRing.count() == 2; }));
    EXPECT_TRUE(p.w.ui.countLineEdit->text().isEmpty());
    EXPECT_FALSE(p.log().contains(QStringLiteral("UART RX : ")));
}

// Two command files are offered: dtm.csv has the header of a test file, and mytest.csv merely has
// "test" in its name. Only the first may switch the log to decoding DTM events.
TEST(RfTestE2E, TestEventDecodingFollowsTheFileContentsNotItsName)
{
    RfPanel p;
    const QString testFile = p.env.folder.path() + QStringLiteral("/dtm.csv");
    const QString namedTest = p.env.folder.path() + QStringLiteral("/mytest.csv");
    QFile a(testFile), b(namedTest);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write("Test_Setup_Command Name,Param;\nReset,x;\n");
    b.write("Command Name,OCF;\nHCI_Reset,le,x,3,3;\n");
    a.close();
    b.close();
    // With the signals blocked, changing the entry selects a file without starting what the window
    // normally does on a change. The added files are entries 1 and 2, after the one already there.
    p.w.ui.cfgFileComboBox->blockSignals(true);
    p.w.ui.cfgFileComboBox->addItem(QStringLiteral("dtm.csv"), testFile);
    p.w.ui.cfgFileComboBox->addItem(QStringLiteral("mytest.csv"), namedTest);
    p.w.ui.dbgMonitorCheckBox->setChecked(true);

    p.w.ui.cfgFileComboBox->setCurrentIndex(2);
    p.env.sim.send("\x80\x25");
    // Ends either with both bytes untouched in the ring or with a decoded event, so a wrong
    // decoding fails at the next line and not by a timeout.
    ASSERT_TRUE(processEventsUntil([&] { return p.w.rxRing.count() == 2 || p.log().contains("Raw_Data"); }));
    EXPECT_FALSE(p.log().contains(QStringLiteral("Raw_Data"))) << "a name with \"test\" is no test file";

    // An event split across two bursts keeps its first byte for the second.
    p.w.rxRing.clear();
    p.w.ui.cfgFileComboBox->setCurrentIndex(1);
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end. It holds the status 00 01, the report 80 25 and the first half of another, which must
    // remain in the ring.
    p.env.sim.send(std::string("\x00\x01\x80\x25\x82", 5));
    ASSERT_TRUE(processEventsUntil([&] { return p.log().contains(QStringLiteral("Report: 37")); }));
    ASSERT_EQ(p.w.rxRing.count(), 1);
    p.env.sim.send("\x10\x80\x50\x80\x07");
    ASSERT_TRUE(processEventsUntil([&] { return p.log().contains(QStringLiteral("Report: 7\n")); }));
    const QString log = p.log();
    EXPECT_TRUE(log.contains(QStringLiteral("               Raw_Data: 00 01")));
    EXPECT_TRUE(log.contains(QStringLiteral("                 Status: Error")));
    const QStringList reports = log.split(QLatin1Char('\n')).filter(QStringLiteral("Report: "));
    // The log shows the raw value, 528, and not the 16 that the FOFF field would show.
    EXPECT_EQ(reports, QStringList({"                   Report: 37", "                   Report: 528",
                                    "                   Report: 80", "                   Report: 7"}));
    EXPECT_FALSE(log.contains(QStringLiteral("Stray byte")));
    EXPECT_EQ(p.w.rxRing.count(), 0);
}

TEST(RfTestE2E, AnEventSplitAcrossBurstsKeepsTheReportsInStep)
{
    RfPanel p({"--dtm-report-ms", "100000"});
    ASSERT_TRUE(p.startQuietAutoReceive());
    // One whole report and the first byte of the next. The 82 has to wait in the ring until 10
    // arrives; if it were dropped, the following bytes would be paired wrongly.
    p.env.sim.send("\x80\x25\x82");
    ASSERT_TRUE(processEventsUntil([&] { return p.w.rxRing.count() == 1; }));
    EXPECT_EQ(p.w.ui.countLineEdit->text(), QStringLiteral("37"));
    p.env.sim.send("\x10\x80\x50\x80\x07");
    ASSERT_TRUE(processEventsUntil([&] { return !p.w.ui.carrSensLineEdit->text().isEmpty(); }));
    EXPECT_EQ(p.w.ui.countLineEdit->text(), QStringLiteral("37"));
    EXPECT_EQ(p.w.ui.foffLineEdit->text(), QStringLiteral("16"));
    EXPECT_EQ(p.w.ui.rssiLineEdit->text(), QStringLiteral("-80"));
    EXPECT_EQ(p.w.ui.carrSensLineEdit->text(), QStringLiteral("7"));
    EXPECT_FALSE(p.log().contains(QStringLiteral("Stray byte")));
}

// Answers are lost, delayed or lengthened, and a field may then be empty only where the row allows
// it. A value that belongs to another field is never accepted.
TEST(RfTestE2E, EachFieldShowsTheAnswerItAskedForOrNothing)
{
    // Only the count is set by option; the other three are what the fields show for the
    // simulator's default values.
    const QString truth[] = {QStringLiteral("37"), QStringLiteral("0"), QStringLiteral("-60"), QStringLiteral("0")};
    const char* const names[] = {"COUNT", "FOFF", "RSSI", "CARR_SENS"};
    const struct
    {
        const char* fault;
        const char* mode;
        // Matched on the first letter of the field name, so C stands for both COUNT and CARR_SENS.
        const char* mayBeEmpty;  // fields (by initial) whose answer may miss
        const char* logged;      // always logged; empty for nothing
        const char* absent;      // never logged, separated by '|'; empty for no check
    } table[] = {
        {"", "RX_BURST_TEST", "", "", ""},
        {"", "RX_AUTO", "", "", ""},
        // The reports stream in where the answer to FF 10 should be: they are reports.
        {"query:1:silent", "RX_AUTO", "", "Reports began without an answer to uartf, FF 10", ""},
        // The receiver word times out; FF 10's own status comes in time, reports behind it.
        {"rx:1:silent", "RX_AUTO", "", "Wait response timeout", "Late answer|Reports began"},
        // The test end's late report arrives with the first query's answer.
        {"end:1:late=1200", "RX_BURST_TEST", "C", "", ""},
        // Over-long test-end answers: a byte in front of the report, a byte behind it.
        {"end:1:nul", "RX_BURST_TEST", "", "Stray byte 00 dropped", ""},
        {"end:1:reply=\\x80\\x25\\x00", "RX_BURST_TEST", "", "", ""},
        // A status event in front of the report is set aside whole.
        {"end:1:reply=\\x01\\x80\\x80\\x25", "RX_BURST_TEST", "", "Event 01 80 answers no word sent now, skipped",
         "Stray byte"},
        // A query's late answer is of the same kind as the next one's.
        {"query:1:late=1200", "RX_BURST_TEST", "F", "", ""},
        {"query:2:late=1200", "RX_BURST_TEST", "R", "", ""},
    };
    for (const auto& row : table) {
        std::vector<std::string> options{"--dtm-count", "37", "--dtm-report-ms", "20"};
        if (*row.fault)
            options.insert(options.end(), {"--fault", row.fault});
        RfPanel p(options);
        p.w.ui.rfModeComboBox->setCurrentText(QString::fromLatin1(row.mode));
        QLineEdit* const fields[] = {p.w.ui.countLineEdit, p.w.ui.foffLineEdit, p.w.ui.rssiLineEdit,
                                     p.w.ui.carrSensLineEdit};
        p.w.AOP_QuickRFStart();
        // The automatic run needs time for four reports to arrive. The result of the wait is not
        // checked here, since a field that stayed empty fails the comparison below.
        if (p.w.rfRxFlag)
            processEventsUntil([&] { return !fields[3]->text().isEmpty(); });
        p.w.AOP_QuickRFEnd();
        const QString log = p.log();
        for (int f = 0; f < 4; ++f) {
            const QString shown = fields[f]->text();
            // An allowed gap must also be explained by a timeout in the log. With an empty
            // mayBeEmpty no letter matches, so each field has to hold its true value.
            if (shown.isEmpty() && strchr(row.mayBeEmpty, names[f][0]))
                EXPECT_TRUE(log.contains(QStringLiteral("Wait response timeout"))) << row.fault << " " << names[f];
            else
                EXPECT_EQ(shown, truth[f]) << row.fault << " " << row.mode << " " << names[f] << "\n"
                                           << log.toStdString();
        }
        if (*row.logged) {
            EXPECT_TRUE(log.contains(QLatin1String(row.logged))) << row.fault << "\n" << log.toStdString();
        }
        // Skipping empty parts matters: an empty text would otherwise give one empty entry, and as
        // any log contains the empty string, the check would fail.
        for (const QString& absent : QString::fromLatin1(row.absent).split(QLatin1Char('|'), Qt::SkipEmptyParts))
            EXPECT_FALSE(log.contains(absent)) << row.fault << "\n" << log.toStdString();
        EXPECT_FALSE(operationBusy) << row.fault;
    }
}

// 750 reports of two bytes make 1500 bytes sent in one go, more than the ring holds. They all
// arrive only if the ring is emptied while the burst is still being read.
TEST(RfTestE2E, ABurstLongerThanTheReceiveRingLosesNoReport)
{
    RfPanel p({"--dtm-report-ms", "100000"});
    ASSERT_TRUE(p.startQuietAutoReceive());
    std::string reports;
    for (int i = 0; i < 750; ++i)
        reports += "\x80\x01";
    p.env.sim.send(reports);
    // Waits for at least 750 so that a surplus ends the wait too and is caught by the exact
    // comparison after it.
    ASSERT_TRUE(processEventsUntil([&] { return p.w.rfEventCount >= 750; })) << p.w.rfEventCount;
    EXPECT_EQ(p.w.rfEventCount, 750);
    EXPECT_EQ(p.w.rxRing.count(), 0);
}
