#include "FlashE2EFixture.h"

#include "core/ErasePlan.h"

#include <QFile>
#include <QTimer>

namespace {

const QByteArray kErased4(4, '\xff');

}  // namespace

using EraseOperations = FlashE2E;
using ChipOperations = FlashE2E;
using RegisterOperations = FlashE2E;

TEST_F(EraseOperations, EachEraseTypeSendsItsCommandAndClearsFlash)
{
    start();
    const struct {
        int index;
        const char* address;
        const char* command;
        uint32_t written;
    } cases[] = {
        {0, "", "er512 ", 0x7FF00},   {2, "", "er256", 0x3FF00},   {3, "a000", "era4ka000 ", 0xAFFC},
        {4, "18000", "er32k18000 ", 0x1FFFC}, {5, "20000", "er64k20000 ", 0x2FFFC},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run([&] { tool->writeRegister(QString::number(c.written, 16), "12345678", false); }).size(), 0);
        ASSERT_NE(flash(c.written, 4), kErased4);
        tool->ui.eraTypeComboBox->setCurrentIndex(c.index);
        tool->ui.eraAddrLineEdit->setText(c.address);
        const size_t before = sim->commands().size();
        const QStringList out = runNamed("WriteErase");
        EXPECT_TRUE(out.contains("Erase successfully!")) << c.command;
        EXPECT_EQ(QString::fromStdString(sim->commands().at(before)), c.command);
        EXPECT_EQ(flash(c.written, 4), kErased4) << c.command;
    }
}

TEST_F(EraseOperations, SingleEraseFailuresReportAndRefuseBadAddresses)
{
    start({"--fault", "era4k:1:er", "--fault", "era4k:2:silent"});
    tool->ui.eraTypeComboBox->setCurrentIndex(3);
    tool->ui.eraAddrLineEdit->setText("a000");
    QStringList out = runNamed("WriteErase");
    EXPECT_TRUE(out.contains("Erase failed!"));
    EXPECT_FALSE(out.contains("Erase successfully!"));
    out = runNamed("WriteErase");
    EXPECT_TRUE(out.contains("Error timeout!"));
    EXPECT_FALSE(out.contains("Erase successfully!"));

    const size_t sent = sim->commands().size();
    const struct {
        const char* address;
        const char* message;
    } refused[] = {{"", "Please write the address to erase"},
                   {"a000 er512", "The address to erase is not hexadecimal: a000 er512"},
                   {" a000", "The address to erase is not hexadecimal:  a000"}};
    for (const auto& r : refused) {
        tool->ui.eraAddrLineEdit->setText(r.address);
        int result = -1;
        out = run([&] { result = tool->WriteErase(); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, QStringList{r.message});
    }
    EXPECT_EQ(sim->commands().size(), sent);
}

TEST_F(EraseOperations, PreserveEraseKeepsTheRangeAndErasesTheRest)
{
    // Words inside the kept interval and around it.
    start({"--preload", "7ffc:11111111", "--preload", "8000:22222222", "--preload", "9ffc:33333333",
           "--preload", "a000:44444444", "--preload", "10000:55555555", "--preload", "7fffc:66666666"});
    tool->ui.eraTypeComboBox->setCurrentIndex(1);
    tool->ui.eraAddrLineEdit->setText("8000-9FFF");
    const QStringList out = runNamed("WritePreErase");
    EXPECT_TRUE(out.contains("Preserve erase successfully!"));
    EXPECT_FALSE(out.contains("Erase failed!"));
    QStringList expected;
    for (const EraseStep& s : planPreserveErase("8000-9FFF").steps)
        expected << s.command;
    EXPECT_EQ(commands(), expected);
    EXPECT_EQ(run([&] { EXPECT_EQ(tool->checkReply(), 0); }), QStringList{"Receive #OK!"});  // the console's judge
    EXPECT_EQ(flash(0x8000, 4), QByteArray(4, '\x22'));
    EXPECT_EQ(flash(0x9FFC, 4), QByteArray(4, '\x33'));
    for (uint32_t a : {0x7FFCu, 0xA000u, 0x10000u, 0x7FFFCu})
        EXPECT_EQ(flash(a, 4), kErased4) << std::hex << a;
}

TEST_F(EraseOperations, PreserveEraseFailsWhenABlockFailsOrTheIntervalIsRefused)
{
    start({"--fault", "era4k:3:er", "--preload", "2000:01020304"});
    tool->ui.eraTypeComboBox->setCurrentIndex(1);
    tool->ui.eraAddrLineEdit->setText("10000-7FFFF");  // the 14 low sectors only
    int result = -1;
    QStringList out = run([&] { result = tool->WritePreErase(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.count("Erase failed!"), 1);  // only the failing sector, not every later one
    EXPECT_EQ(out.count("Erase successfully!"), 13);
    EXPECT_TRUE(out.contains("Preserve erase failed!"));
    EXPECT_FALSE(out.contains("Preserve erase successfully!"));
    EXPECT_EQ(commands().size(), 14);
    // The console judges the buffer after the erase: the failed block shows.
    EXPECT_EQ(run([&] { EXPECT_EQ(tool->checkReply(), 1); }), QStringList{"Receive #ER!"});

    // A reversed or rejected interval sends nothing (it used to erase everything).
    for (const char* interval : {"9000-3000", "1000-5000", "9000-8x000"}) {
        tool->ui.eraAddrLineEdit->setText(interval);
        out = run([&] { result = tool->WritePreErase(); });
        EXPECT_EQ(result, 1) << interval;
        EXPECT_EQ(out.size(), 1) << interval;
        EXPECT_EQ(commands().size(), 14) << interval;
        EXPECT_EQ(run([&] { EXPECT_EQ(tool->checkReply(), 1); }), QStringList{"Error failed!"}) << interval;
    }
}

TEST_F(EraseOperations, PreserveEraseTimeoutStopsTheOperation)
{
    start({"--fault", "era4k:2:silent"});
    tool->ui.eraAddrLineEdit->setText("2000~5FFF");
    int result = -1;
    const QStringList out = run([&] { result = tool->WritePreErase(); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(out.contains("Receive #OK or #ER timeout!"));
    EXPECT_EQ(commands(), QStringList({"era4k2000 ", "era4k3000 "}));
}

TEST_F(EraseOperations, SecondOperationStartedDuringAWaitIsRefused)
{
    start();
    tool->ui.eraTypeComboBox->setCurrentIndex(1);
    tool->ui.eraAddrLineEdit->setText("2000~3FFF");
    // A button press handled inside the first operation's waits.
    QTimer::singleShot(0, tool.get(), [&] { tool->AOP_UpdateBaudRate(); });
    const QStringList out = runNamed("WritePreErase");
    EXPECT_TRUE(out.contains("Another operation is running!"));
    EXPECT_EQ(commands(), QStringList({"era4k2000 ", "era4k3000 "}));
}

TEST_F(ChipOperations, ChipModelIsDetectedForBothModels)
{
    for (auto [model, flag, line] : {std::tuple{"3412", 1, " === TRV3412 === "}, {"3402", 0, " === TRV3402 === "}}) {
        start({"--model", model});
        tool->chipModelFlag = 1 - flag;
        EXPECT_EQ(run([&] { tool->readChipVersion(); }), QStringList{line}) << model;
        EXPECT_EQ(tool->chipModelFlag, flag) << model;
        TearDown();
    }
}

TEST_F(ChipOperations, BaudChangeMovesPortAndChipWithBothModels)
{
    for (const char* model : {"3412", "3402"}) {
        for (int baud : {1500000, 1000000, 500000}) {
            start({"--model", model});
            tool->ui.baudRateComboBox->setCurrentText(QString::number(baud));
            const QStringList out = runNamed("UpdateBaudRate");
            EXPECT_TRUE(out.contains("Baud rate modified successfully!")) << model << " " << baud;
            EXPECT_TRUE(out.contains(QStringLiteral("Current baudRate: %1").arg(baud))) << model << " " << baud;
            EXPECT_EQ(tool->serialPort.baudRate(), baud) << model;
            EXPECT_EQ(sim->baud(), uint32_t(baud)) << model;
            const QStringList sent = commands();
            EXPECT_EQ(sent.contains("clock48 "), QString(model) == "3412" && baud != 500000) << model << " " << baud;
            // The link works at the new rate.
            EXPECT_EQ(run([&] { tool->readChipVersion(); }).size(), 1);
            EXPECT_FALSE(run([&] { tool->readChipVersion(); }).first().startsWith("check ChipVersion Fail"));
            TearDown();
        }
    }
}

TEST_F(ChipOperations, BaudChangeFailuresKeepThePortRate)
{
    start({"--model", "3402", "--fault", "uarts:1:er", "--fault", "uarts:2:silent"});
    tool->ui.baudRateComboBox->setCurrentText("500000");
    QStringList out = runNamed("UpdateBaudRate");
    EXPECT_TRUE(out.contains("Chip modified failed!"));
    EXPECT_TRUE(out.contains("Baud rate modified failed!"));
    EXPECT_TRUE(out.contains("Current baudRate: 115200"));
    EXPECT_FALSE(out.contains("Baud rate modified successfully!"));
    EXPECT_EQ(tool->serialPort.baudRate(), 115200);
    // Silence: the wait is the fixed 4000 rounds, so this one takes about four seconds.
    out = runNamed("UpdateBaudRate");
    EXPECT_TRUE(out.contains("Receive #OK or #ER timeout!"));
    EXPECT_FALSE(out.contains("Baud rate modified successfully!"));
}

TEST_F(ChipOperations, BaudSearchFindsTheChipRateFromAnyStartIndex)
{
    for (int startIndex : {2, 4, 8}) {
        start({"--baud", "500000"});
        tool->ui.baudRateComboBox->setCurrentIndex(startIndex);
        const QStringList out = runNamed("CheckBaudRate");
        EXPECT_TRUE(out.contains("Current baudRate: 500000")) << startIndex;
        EXPECT_EQ(tool->ui.baudRateComboBox->currentText(), "500000") << startIndex;
        EXPECT_EQ(tool->serialPort.baudRate(), 500000) << startIndex;
        EXPECT_EQ(out.filter("Check baudRate ").size(), startIndex == 8 ? 3 : (startIndex == 2 ? 1 : 7));
        TearDown();
    }
}

TEST_F(ChipOperations, FactoryModeCommandOnlyOnTheFirstModel)
{
    start({"--model", "3412"});
    QStringList out = runNamed("ChangeFctMode");
    EXPECT_TRUE(out.contains("Send fct cmd successfully!"));
    EXPECT_EQ(commands(), QStringList({"rdrev ", "write11002800 0 "}));
    TearDown();

    start({"--model", "3402"});
    out = runNamed("ChangeFctMode");
    EXPECT_TRUE(out.contains("Send fct cmd failed!"));
    EXPECT_EQ(commands(), QStringList{"rdrev "});
    TearDown();

    start({"--model", "3412", "--fault", "write:1:silent"});
    out = runNamed("ChangeFctMode");
    EXPECT_TRUE(out.contains("Send fct cmd failed!"));
    EXPECT_FALSE(out.contains("Send fct cmd successfully!"));
}

TEST_F(RegisterOperations, VerifiedWriteRetriesItsReadBackAndGivesUpAfterFive)
{
    const struct {
        const char* fault;
        int result;
        int writes;
        const char* failureLine;
    } cases[] = {
        {"rdreg:1-2:mismatch", 0, 3, nullptr},
        {"write:1:silent", 0, 2, nullptr},
        {"rdreg:1-5:mismatch", 1, 5, "write address 0x5000 failed!"},
    };
    for (const auto& c : cases) {
        start({"--fault", c.fault});
        int result = -1;
        const QStringList out = run([&] { result = tool->writeRegister("5000", "a1b2", true); });
        EXPECT_EQ(result, c.result) << c.fault;
        EXPECT_EQ(commands().count("write5000 0000a1b2 "), c.writes) << c.fault;
        EXPECT_EQ(out.first(), "write address: 0x5000, value: 0x0000a1b2");
        EXPECT_EQ(out.contains(c.failureLine ? c.failureLine : "-"), c.failureLine != nullptr) << c.fault;
        if (c.result == 0) {
            EXPECT_EQ(sim->word(0x5000), 0xa1b2u) << c.fault;
        }
        TearDown();
    }
}

TEST_F(RegisterOperations, TextsThatAreNotHexadecimalAreNeverSent)
{
    start();
    for (auto [address, value] : {std::pair{"50 00", "1"}, {"5000", "1 2"}, {"", "1"}, {"5000", "1\" \"x"}}) {
        int result = -1;
        const QStringList out = run([&] { result = tool->writeRegister(address, value, false); });
        EXPECT_EQ(result, 1) << address << "|" << value;
        EXPECT_TRUE(out.first().startsWith("Register address or value is not hexadecimal: ")) << address;
    }
    EXPECT_EQ(run([&] { tool->sendPlainRegisterWrite("4000", "12 34"); }),
              QStringList{"Register address or value is not hexadecimal: 4000, 12 34"});
    EXPECT_EQ(run([&] { tool->sendRegisterRead("40z0"); }), QStringList{"Register address is not hexadecimal: 40z0"});
    EXPECT_TRUE(commands().isEmpty());
    // The read takes the lenient form the console passes.
    run([&] {
        tool->sendRegisterRead(" 0x4010 ");
        tool->waitReply(300, replyOk, "no reply");
    });
    EXPECT_EQ(commands(), QStringList{"rdreg11004010 "});
}

TEST_F(RegisterOperations, MacAndKeyLandInTheirFlashWordsWithBothModels)
{
    for (auto [model, word] : {std::pair{"3412", "wrrsd"}, {"3402", "write"}}) {
        start({"--model", model});
        run([&] { tool->readChipVersion(); });
        tool->ui.macLineEdit->setText("112233445566");
        tool->ui.KeyLineEdit->setText("00112233445566778899aabbccddeeff");
        int result = -1;
        run([&] { result = tool->writeMacAndKey(); });
        EXPECT_EQ(result, 0) << model;
        EXPECT_EQ(flash(0x4000, 8), QByteArray::fromHex("3344556611220000")) << model;
        EXPECT_EQ(flash(0x4010, 16), QByteArray::fromHex("00112233445566778899aabbccddeeff")) << model;
        EXPECT_EQ(sim->word(0x11004000), 0x66554433u);
        EXPECT_TRUE(commands().contains(QString(word) + "401c ffeeddcc ")) << model;
        TearDown();
    }
}

TEST_F(RegisterOperations, MacAndKeyFailures)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* mac;
        const char* key;
        QStringList lines;
        bool keyWritten;  // the chip's key word changed
    } cases[] = {
        {"ufifo3 unanswered", {"--fault", "ufifo:1:silent"}, "112233445566", "00112233445566778899aabbccddeeff",
         {"Receive #OK!", "write registers failed!"}, false},
        {"MAC of 11 characters", {}, "11223344556", "00112233445566778899aabbccddeeff",
         {"MAC Address is not valid!"}, true},
        {"MAC not hexadecimal", {}, "11223344556g", "00112233445566778899aabbccddeeff",
         {"MAC Address is not valid!"}, true},
        {"key of 31 characters", {}, "112233445566", "00112233445566778899aabbccddeef",
         {"Secret key is not valid!"}, false},
        {"read-back never matches", {"--fault", "rdreg:1+:mismatch"}, "112233445566",
         "00112233445566778899aabbccddeeff",
         {"write failed!", "write failed!", "write failed!", "write failed!", "write failed!", "write failed!"},
         true},
    };
    for (const auto& c : cases) {
        start(c.options);
        tool->ui.macLineEdit->setText(c.mac);
        tool->ui.KeyLineEdit->setText(c.key);
        int result = -1;
        const QStringList out = run([&] { result = tool->writeMacAndKey(); });
        EXPECT_EQ(result, 1) << c.name;
        EXPECT_EQ(out, c.lines) << c.name;
        EXPECT_EQ(flash(0x4010, 4) != kErased4, c.keyWritten) << c.name;
        TearDown();
    }
    start();
    tool->ui.macLineEdit->setText(" ");
    int result = -1;
    EXPECT_TRUE(run([&] { result = tool->writeMacAndKey(); }).isEmpty());
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(RegisterOperations, FlashReadDumpEqualsTheChipMemory)
{
    start({"--preload", "2000:00112233445566778899AABBCCDDEEFF0123456789abcdef"});
    tool->ui.readAddrLineEdit->setText("2000-2020");
    const QStringList out = runNamed("ReadFlash");
    const QString path = tool->appDir + "/zReadFlash";
    EXPECT_EQ(out.last(), "[DATA File Generation] Success: " + path + " !!!");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = flash(0x2000, 16).toHex() + '\n' + flash(0x2010, 16).toHex() + '\n';
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(RegisterOperations, FlashReadReportsTimedOutWordsAndRangeErrors)
{
    start({"--fault", "rdreg:2:silent"});
    tool->ui.readAddrLineEdit->setText("2000-2010");
    QStringList out = runNamed("ReadFlash");
    const QString path = tool->appDir + "/zReadFlash";
    EXPECT_TRUE(out.contains("Receive #OK timeout"));
    EXPECT_EQ(out.last(), "[DATA File Generation] Failed: 1 words timed out in " + path + " !!!");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray dump = file.readAll();
    EXPECT_EQ(dump, QByteArray(8, 'f') + '\x01' + QByteArray(16, 'f') + '\n');
    file.close();

    const struct {
        const char* range;
        const char* line;
    } refused[] = {{"", "Please write the address range to read"},
                   {"2000", "Read address format is not valid,[XXXX-XXXX]"},
                   {"2000-", "Read address format is not valid,[XXXX-XXXX]"},
                   {"1000-3000", "Read address range is not valid"},
                   {"2000-2000", "Read address is not valid"}};
    for (const auto& r : refused) {
        tool->ui.readAddrLineEdit->setText(r.range);
        EXPECT_EQ(runNamed("ReadFlash"), QStringList{r.line}) << r.range;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().isEmpty()) << r.range;
        file.close();
    }
}

TEST_F(ChipOperations, UnansweredRevisionKeepsTheModel)
{
    // The revision wait is a fixed 4001 tests, so this takes about four seconds.
    start({"--model", "3402", "--fault", "rdrev:1:silent"});
    tool->chipModelFlag = 1;
    EXPECT_EQ(run([&] { tool->readChipVersion(); }), QStringList{"check ChipVersion Fail !!! "});
    EXPECT_EQ(tool->chipModelFlag, 1);
}

TEST_F(ChipOperations, ClosedPortFailsEveryOperationWithoutSuccessLines)
{
    start();
    tool->closeSerialPort();
    tool->ui.eraTypeComboBox->setCurrentIndex(0);
    const struct {
        const char* operation;
        const char* line;
    } cases[] = {
        {"UpdateBaudRate", "Send update command failed!"},
        {"CheckBaudRate", "Send check command failed!"},
        {"ChangeFctMode", "Send fct cmd failed!"},
        {"WriteErase", "Send erase failed!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runNamed(c.operation), QStringList{c.line}) << c.operation;
    EXPECT_TRUE(run([&] { tool->readChipVersion(); }).isEmpty());
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(EraseOperations, SeveralPortsEraseCommandByEntry)
{
    start();
    const struct {
        int index;
        const char* address;
        const char* command;
        QStringList messages;
    } cases[] = {
        {0, "", "er512", {}},
        {1, "", "er256", {}},
        {2, "9000", "era4k9000 ", {}},
        {4, "", "", {"Please write the address to erase"}},
        {3, "1;8000", "", {"The address to erase is not hexadecimal: 1;8000"}},
        {-1, "9000", "", {}},
    };
    for (const auto& c : cases) {
        tool->ui.multiEraTypeBox->setCurrentIndex(c.index);
        tool->ui.multiEraAddrLine->setText(c.address);
        QString command = "unset";
        EXPECT_EQ(run([&] { command = tool->eraseCommand(); }), c.messages) << c.index;
        EXPECT_EQ(command, QString::fromLatin1(c.command)) << c.index;
    }
    EXPECT_TRUE(commands().isEmpty());
}
