/*
 * Runs the tool's erase, baud-rate, chip-model, register and flash-read operations against a
 * simulated chip and judges them by the lines they print, the commands the chip received and the
 * bytes left in its flash. A test calls start() with simulator options such as the model,
 * preloaded words and faults, fills in the window's widgets, and then starts an operation through
 * run() or runNamed(), which return the printed lines. The command list grows from start() to the
 * end of the test, so checks after a second operation compare against an earlier count or against
 * the whole list. Tables of cases become separate tests where each case needs its own simulator,
 * and plain loops where one simulator can serve them all.
 */
#include "FlashE2EFixture.h"

#include "core/ErasePlan.h"

#include <QFile>
#include <QTimer>

#include <string>
#include <tuple>

namespace {

// Erased flash reads as 0xFF bytes, so this is what flash(address, 4) must give for a word that
// was erased or never written.
const QByteArray kErased4(4, '\xff');

// What differs between the two chip models: the flag the revision read must set, the line it
// prints, and the command word that stores the MAC and key.
struct ChipModel
{
    const char* model;
    int flag;  // chipModelFlag after the revision read
    const char* versionLine;
    const char* flashWrite;  // the command word writing the MAC and key words
};

const ChipModel kModels[] = {
    {"3412", 1, " === TRV3412 === ", "wrrsd"},
    {"3402", 0, " === TRV3402 === ", "write"},
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ChipModel. Without it a failing case would be shown as raw bytes.
void PrintTo(const ChipModel& m, std::ostream* os) { *os << m.model; }

// The returned text becomes the end of the test name, where GoogleTest accepts only letters,
// digits and underscores and needs each name to be unique.
std::string modelName(const ::testing::TestParamInfo<ChipModel>& info)
{
    return info.param.model;
}

}  // namespace

using EraseOperations = FlashE2E;
using ChipOperations = FlashE2E;
using RegisterOperations = FlashE2E;

// For each erase type a word is written inside the area to be erased, proved to be there, and then
// erased. For the block erases it is the last word of the block: a 32K erase at 18000 covers 18000
// to 1FFFF, so the word is at 1FFFC. An erase that covers too little is thus noticed.
TEST_F(EraseOperations, EachEraseTypeSendsItsCommandAndClearsFlash)
{
    start();
    // Index 1 is left out because it is the preserve erase, which has its own operation and tests
    // below. Blanks at the end of a command count in the comparison.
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
        // With the last argument false a good write prints nothing, so an empty output shows that
        // it was accepted.
        ASSERT_EQ(run([&] { tool->writeRegister(QString::number(c.written, 16), "12345678", false); }).size(), 0);
        // If the write had not landed, the flash would still read as erased and the check after
        // the erase would pass without any erase.
        ASSERT_NE(flash(c.written, 4), kErased4);
        tool->ui.eraTypeComboBox->setCurrentIndex(c.index);
        tool->ui.eraAddrLineEdit->setText(c.address);
        // The word written above is already in the command list, so the erase command is the one
        // at the index equal to the count taken here.
        const size_t before = sim->commands().size();
        const QStringList out = runNamed("WriteErase");
        EXPECT_TRUE(out.contains("Erase successfully!")) << c.command;
        EXPECT_EQ(QString::fromStdString(sim->commands().at(before)), c.command);
        EXPECT_EQ(flash(c.written, 4), kErased4) << c.command;
    }
}

// The two faults hit the same command: the first era4k is refused and the second gets no answer,
// so the order of the two runs decides which message is due. The second half checks that a bad
// address is turned down before anything is sent.
TEST_F(EraseOperations, SingleEraseFailuresReportAndRefuseBadAddresses)
{
    // A fault reads as command, occurrence and effect. The occurrence may be one number, a range
    // such as 1-2, or open-ended such as 1+.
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
    // The address must be plain hexadecimal: even one leading blank is refused here, although
    // sendRegisterRead() accepts blanks around its address.
    for (const auto& r : refused) {
        tool->ui.eraAddrLineEdit->setText(r.address);
        // Starting from -1 shows that the operation really returned a value, since neither success
        // (0) nor failure (1) can be mistaken for it.
        int result = -1;
        out = run([&] { result = tool->WriteErase(); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, QStringList{r.message});
    }
    EXPECT_EQ(sim->commands().size(), sent);
}

// The dash form of the interval names what is kept. The preloaded words sit on both edges of
// 8000-9FFF, just outside each edge, at the start of the next 64K and at the very end of the 512K,
// so a step that reaches too far or stops short shows up in the flash.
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
    // The expected list comes from the planner itself, so this comparison only proves that the
    // tool sends the planned steps, complete and in order. Whether the plan is right is proved by
    // the memory checks further down.
    for (const EraseStep& s : planPreserveErase("8000-9FFF").steps)
        expected << s.command;
    EXPECT_EQ(commands(), expected);
    // checkReply() judges what the last erase step left in the receive buffer, so it has to run
    // before another operation replaces that answer.
    EXPECT_EQ(run([&] { EXPECT_EQ(tool->checkReply(), 0); }), QStringList{"Receive #OK!"});  // the console's judge
    EXPECT_EQ(flash(0x8000, 4), QByteArray(4, '\x22'));
    EXPECT_EQ(flash(0x9FFC, 4), QByteArray(4, '\x33'));
    for (uint32_t a : {0x7FFCu, 0xA000u, 0x10000u, 0x7FFFCu})
        EXPECT_EQ(flash(a, 4), kErased4) << std::hex << a;
}

// Keeping 10000-7FFFF leaves 2000 to FFFF to erase, which is E000 bytes or 14 sectors of 1000
// bytes each. The third sector is refused, so two successes, one failure and three commands in all
// are expected.
TEST_F(EraseOperations, PreserveEraseFailsWhenABlockFailsOrTheIntervalIsRefused)
{
    start({"--fault", "era4k:3:er", "--preload", "2000:01020304"});
    tool->ui.eraTypeComboBox->setCurrentIndex(1);
    tool->ui.eraAddrLineEdit->setText("10000-7FFFF");  // the 14 low sectors only
    int result = -1;
    QStringList out = run([&] { result = tool->WritePreErase(); });
    EXPECT_EQ(result, 1);
    // The refused sector ends the erase: nothing is sent after it.
    EXPECT_EQ(out.count("Erase failed!"), 1);
    EXPECT_EQ(out.count("Erase successfully!"), 2);
    EXPECT_TRUE(out.contains("Preserve erase failed!"));
    EXPECT_FALSE(out.contains("Preserve erase successfully!"));
    EXPECT_EQ(commands().size(), 3);
    // The console judges the buffer after the erase: the failed block shows.
    EXPECT_EQ(run([&] { EXPECT_EQ(tool->checkReply(), 1); }), QStringList{"Receive #ER!"});

    // A reversed or rejected interval sends nothing (it used to erase everything).
    for (const char* interval : {"9000-3000", "1000-5000", "9000-8x000"}) {
        // The command count stays at three from the erase above, which shows that a refused
        // interval sends nothing. The judge must then print its own failure line and not report
        // the earlier #ER a second time.
        tool->ui.eraAddrLineEdit->setText(interval);
        out = run([&] { result = tool->WritePreErase(); });
        EXPECT_EQ(result, 1) << interval;
        EXPECT_EQ(out.size(), 1) << interval;
        EXPECT_EQ(commands().size(), 3) << interval;
        EXPECT_EQ(run([&] { EXPECT_EQ(tool->checkReply(), 1); }), QStringList{"Error failed!"}) << interval;
    }
}

// With a tilde the interval names what is erased, the opposite of the dash. 2000~5FFF is four
// sectors, and the silence after the second must keep the third and fourth from being sent.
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

// The zero timer fires as soon as the erase processes events while waiting for its answer, so the
// baud change starts in the middle of it. It must be turned away without disturbing the erase.
TEST_F(EraseOperations, SecondOperationStartedDuringAWaitIsRefused)
{
    start();
    tool->ui.eraTypeComboBox->setCurrentIndex(1);
    tool->ui.eraAddrLineEdit->setText("2000~3FFF");
    // A button press handled inside the first operation's waits.
    QTimer::singleShot(0, tool.get(), [&] { tool->AOP_UpdateBaudRate(); });
    const QStringList out = runNamed("WritePreErase");
    EXPECT_TRUE(out.contains("Another operation is running!"));
    // Exactly the two sectors of 2000~3FFF, with no baud command between or after them: the
    // refused operation sent nothing and the running one finished.
    EXPECT_EQ(commands(), QStringList({"era4k2000 ", "era4k3000 "}));
}

using ChipOperationsPerModel = PerCase<FlashE2E, ChipModel>;

TEST_P(ChipOperationsPerModel, ChipModelIsDetected)
{
    const ChipModel& m = GetParam();
    start({"--model", m.model});
    // Begins with the opposite flag, 0 for a model that needs 1 and the reverse, so the test can
    // pass only if the revision read really changes it.
    tool->chipModelFlag = 1 - m.flag;
    EXPECT_EQ(run([&] { tool->readChipVersion(); }), QStringList{m.versionLine});
    EXPECT_EQ(tool->chipModelFlag, m.flag);
}

INSTANTIATE_TEST_SUITE_P(BothModels, ChipOperationsPerModel, ::testing::ValuesIn(kModels), modelName);

using ChipOperationsPerModelAndRate = PerCase<FlashE2E, std::tuple<ChipModel, int>>;

// A baud change has two halves, the chip's rate and the port's. Both are checked, and a further
// command then proves that the two sides still understand each other.
TEST_P(ChipOperationsPerModelAndRate, BaudChangeMovesPortAndChip)
{
    const char* const model = std::get<0>(GetParam()).model;
    const int baud = std::get<1>(GetParam());
    start({"--model", model});
    tool->ui.baudRateComboBox->setCurrentText(QString::number(baud));
    const QStringList out = runNamed("UpdateBaudRate");
    EXPECT_TRUE(out.contains("Baud rate modified successfully!"));
    EXPECT_TRUE(out.contains(QStringLiteral("Current baudRate: %1").arg(baud)));
    EXPECT_EQ(tool->serialPort.baudRate(), baud);
    EXPECT_EQ(sim->baud(), uint32_t(baud));
    const QStringList sent = commands();
    // The extra clock command is expected only from the 3412 and only above 500000, so of the six
    // combinations just its 1500000 and 1000000 cases send it.
    EXPECT_EQ(sent.contains("clock48 "), QString(model) == "3412" && baud != 500000);
    // The link works at the new rate.
    EXPECT_EQ(run([&] { tool->readChipVersion(); }).size(), 1);
    // A failed revision read also prints one line, so the count above is not enough. This second
    // read shows that the line is not the failure text.
    EXPECT_FALSE(run([&] { tool->readChipVersion(); }).first().startsWith("check ChipVersion Fail"));
}

INSTANTIATE_TEST_SUITE_P(ModelsAndRates, ChipOperationsPerModelAndRate,
                         ::testing::Combine(::testing::ValuesIn(kModels), ::testing::Values(1500000, 1000000, 500000)),
                         [](const auto& info) {
                             // Gives names such as 3412_at_1500000, which stay unique over the two
                             // models and three rates.
                             return std::string(std::get<0>(info.param).model) + "_at_"
                                    + std::to_string(std::get<1>(info.param));
                         });

// The first change is refused and the second gets no answer. After the refusal the port has to
// stay at 115200, because the chip has not moved either and a port that switched alone would lose
// it.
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

using ChipOperationsPerStartIndex = PerCase<FlashE2E, int>;

// The chip talks at 500000 while the search starts from different entries of the rate box. Box,
// port and printed line must all end at the rate that was found.
TEST_P(ChipOperationsPerStartIndex, BaudSearchFindsTheChipRate)
{
    const int startIndex = GetParam();
    start({"--baud", "500000"});
    tool->ui.baudRateComboBox->setCurrentIndex(startIndex);
    const QStringList out = runNamed("CheckBaudRate");
    EXPECT_TRUE(out.contains("Current baudRate: 500000"));
    EXPECT_EQ(tool->ui.baudRateComboBox->currentText(), "500000");
    EXPECT_EQ(tool->serialPort.baudRate(), 500000);
    // Starting at index 2 hits at once. From 8 it takes three tries, and from 4 the four steps up
    // to 8 come first, 4 + 3 = 7, which fits a search that moves up the list and wraps round.
    EXPECT_EQ(out.filter("Check baudRate ").size(), startIndex == 8 ? 3 : (startIndex == 2 ? 1 : 7));
}

INSTANTIATE_TEST_SUITE_P(StartIndices, ChipOperationsPerStartIndex, ::testing::Values(2, 4, 8),
                         [](const auto& info) { return "index_" + std::to_string(info.param); });

namespace {

struct FactoryModeCase
{
    const char* name;
    std::vector<std::string> options;
    bool succeeds;
    // The complete list of commands expected, so an extra one fails the case too.
    QStringList commands;
};

// The revision is read first, and only a 3412 gets the write that follows. The third case
// separates a command that was never sent from one that was sent but not answered.
const FactoryModeCase kFactoryModeCases[] = {
    {"first model", {"--model", "3412"}, true, {"rdrev ", "write11002800 0 "}},
    {"second model", {"--model", "3402"}, false, {"rdrev "}},
    {"first model unanswered", {"--model", "3412", "--fault", "write:1:silent"}, false, {"rdrev ", "write11002800 0 "}},
};

void PrintTo(const FactoryModeCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

using ChipOperationsPerFactoryModeCase = PerCase<FlashE2E, FactoryModeCase>;

TEST_P(ChipOperationsPerFactoryModeCase, FactoryModeCommandOnlyOnTheFirstModel)
{
    const FactoryModeCase& c = GetParam();
    start(c.options);
    const QStringList out = runNamed("ChangeFctMode");
    EXPECT_TRUE(out.contains(c.succeeds ? "Send fct cmd successfully!" : "Send fct cmd failed!"));
    // Together with the line above this also catches a run that prints both the success and the
    // failure line.
    EXPECT_EQ(out.contains("Send fct cmd successfully!"), c.succeeds);
    EXPECT_EQ(commands(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(FactoryModeCases, ChipOperationsPerFactoryModeCase, ::testing::ValuesIn(kFactoryModeCases),
                         caseName);

namespace {

struct VerifiedWriteCase
{
    const char* fault;
    int result;
    // How often the write command goes out, counting the first attempt.
    int writes;
    // Null when no failure line may appear.
    const char* failureLine;
};

// A failed read-back repeats the write as well as the read. With mismatches on reads 1 and 2 the
// third round succeeds, giving three writes and result 0; with mismatches on 1 to 5 the tool gives
// up after five writes with result 1.
const VerifiedWriteCase kVerifiedWriteCases[] = {
    {"rdreg:1-2:mismatch", 0, 3, nullptr},
    {"write:1:silent", 0, 2, nullptr},
    {"rdreg:1-5:mismatch", 1, 5, "write address 0x5000 failed!"},
    // A refusal of the write or of its read-back is tried again like a lost answer.
    {"write:1:er", 0, 2, nullptr},
    {"rdreg:1:er", 0, 2, nullptr},
    {"write:1+:er", 1, 5, "write address 0x5000 failed!"},
    {"rdreg:1+:er", 1, 5, "write address 0x5000 failed!"},
    // A zero byte before the answer costs nothing.
    {"write:1:nul", 0, 1, nullptr},
};

void PrintTo(const VerifiedWriteCase& c, std::ostream* os) { *os << c.fault; }

}  // namespace

using RegisterOperationsPerFault = PerCase<FlashE2E, VerifiedWriteCase>;

TEST_P(RegisterOperationsPerFault, VerifiedWriteRetriesItsReadBackAndGivesUpAfterFive)
{
    const VerifiedWriteCase& c = GetParam();
    start({"--fault", c.fault});
    int result = -1;
    const QStringList out = run([&] { result = tool->writeRegister("5000", "a1b2", true); });
    EXPECT_EQ(result, c.result);
    // The value a1b2 is padded to eight digits on the wire, while the address goes out as typed.
    EXPECT_EQ(commands().count("write5000 0000a1b2 "), c.writes);
    EXPECT_EQ(out.first(), "write address: 0x5000, value: 0x0000a1b2");
    // QStringList::contains compares whole lines. The dash stands in for a null failure line, so
    // that no null pointer is turned into a string and the result is false.
    EXPECT_EQ(out.contains(c.failureLine ? c.failureLine : "-"), c.failureLine != nullptr);
    if (c.result == 0) {
        EXPECT_EQ(sim->word(0x5000), 0xa1b2u);
    }
}

// The fault texts contain colons and other signs that a test name may not have, so testName()
// converts them. The converted names must stay distinct, for instance for write:1:er and
// write:1+:er.
INSTANTIATE_TEST_SUITE_P(ReadBackFaults, RegisterOperationsPerFault, ::testing::ValuesIn(kVerifiedWriteCases),
                         [](const auto& info) { return testName(info.param.fault); });

// Covers the three ways a typed register text goes to the chip: the write, the plain write and the
// read. A blank inside the text, an empty address, a quote or a letter beyond f must stop the
// command before it is sent.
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
        // The blanks and the 0x are dropped, and the short address 4010 goes out as 11004010.
        tool->sendRegisterRead(" 0x4010 ");
        tool->waitReply(300, replyOk, "no reply");
    });
    EXPECT_EQ(commands(), QStringList{"rdreg11004010 "});
}

using RegisterOperationsPerModel = PerCase<FlashE2E, ChipModel>;

// Checks the byte order in flash for both models. The revision is read first because the command
// word used for the MAC and key, wrrsd or write, depends on the detected model.
TEST_P(RegisterOperationsPerModel, MacAndKeyLandInTheirFlashWords)
{
    const ChipModel& m = GetParam();
    start({"--model", m.model});
    run([&] { tool->readChipVersion(); });
    tool->ui.macLineEdit->setText("112233445566");
    tool->ui.KeyLineEdit->setText("00112233445566778899aabbccddeeff");
    int result = -1;
    run([&] { result = tool->writeMacAndKey(); });
    EXPECT_EQ(result, 0);
    // The last four bytes of the MAC come first, then its first two, then two zero bytes:
    // 112233445566 is stored as 33445566 1122 0000.
    EXPECT_EQ(flash(0x4000, 8), QByteArray::fromHex("3344556611220000"));
    EXPECT_EQ(flash(0x4010, 16), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    // The same word read through the address with 11000000 added. Its bytes 33 44 55 66 give
    // 66554433 because the lowest byte comes first.
    EXPECT_EQ(sim->word(0x11004000), 0x66554433u);
    // The last key word holds the bytes cc dd ee ff, which the command carries as the number
    // ffeeddcc.
    EXPECT_TRUE(commands().contains(QString(m.flashWrite) + "401c ffeeddcc "));
}

INSTANTIATE_TEST_SUITE_P(BothModels, RegisterOperationsPerModel, ::testing::ValuesIn(kModels), modelName);

namespace {

struct MacAndKeyFailure
{
    const char* name;
    std::vector<std::string> options;
    const char* mac;
    const char* key;
    // The whole output in order, so a missing or an additional line fails the case.
    QStringList lines;
    bool keyWritten;  // the chip's key word changed
};

// A rejected MAC does not stop the key from being written, but an unanswered ufifo3 stops
// everything. When no read-back matches, each word fails in turn and the next is still tried: two
// MAC words and four key words give the six lines.
const MacAndKeyFailure kMacAndKeyFailures[] = {
    {"ufifo3 unanswered", {"--fault", "ufifo:1:silent"}, "112233445566", "00112233445566778899aabbccddeeff",
     {"Receive #OK!", "write registers failed!"}, false},
    {"MAC of 11 characters", {}, "11223344556", "00112233445566778899aabbccddeeff",
     {"MAC Address is not valid!"}, true},
    {"MAC not hexadecimal", {}, "11223344556g", "00112233445566778899aabbccddeeff",
     {"MAC Address is not valid!"}, true},
    {"key of 31 characters", {}, "112233445566", "00112233445566778899aabbccddeef",
     {"Secret key is not valid!"}, false},
    {"read-back never matches", {"--fault", "rdreg:1+:mismatch"}, "112233445566", "00112233445566778899aabbccddeeff",
     {"write failed!", "write failed!", "write failed!", "write failed!", "write failed!", "write failed!"}, true},
};

void PrintTo(const MacAndKeyFailure& c, std::ostream* os) { *os << c.name; }

}  // namespace

using RegisterOperationsPerFailure = PerCase<FlashE2E, MacAndKeyFailure>;

TEST_P(RegisterOperationsPerFailure, MacAndKeyFailures)
{
    const MacAndKeyFailure& c = GetParam();
    start(c.options);
    tool->ui.macLineEdit->setText(c.mac);
    tool->ui.KeyLineEdit->setText(c.key);
    int result = -1;
    const QStringList out = run([&] { result = tool->writeMacAndKey(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, c.lines);
    // The flash starts erased and the test key starts with 00, so any difference from FF bytes at
    // 4010 means that the key was written.
    EXPECT_EQ(flash(0x4010, 4) != kErased4, c.keyWritten);
}

INSTANTIATE_TEST_SUITE_P(MacAndKeyFailures, RegisterOperationsPerFailure, ::testing::ValuesIn(kMacAndKeyFailures),
                         caseName);

// A MAC field holding only a blank is handled differently from a MAC of the wrong length: it fails
// without any line and before the key or even ufifo3 is sent.
TEST_F(RegisterOperations, BlankMacFailsSilentlyAndSendsNothing)
{
    start();
    tool->ui.macLineEdit->setText(" ");
    int result = -1;
    EXPECT_TRUE(run([&] { result = tool->writeMacAndKey(); }).isEmpty());
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(commands().isEmpty());
}

// The end address is exclusive: 2000-2020 is 32 bytes, written as two lines of 16 bytes in
// lower-case hexadecimal.
TEST_F(RegisterOperations, FlashReadDumpEqualsTheChipMemory)
{
    start({"--preload", "2000:00112233445566778899AABBCCDDEEFF0123456789abcdef"});
    tool->ui.readAddrLineEdit->setText("2000-2020");
    const QStringList out = runNamed("ReadFlash");
    const QString path = tool->appDir + "/zReadFlash";
    EXPECT_EQ(out.last(), "[DATA File Generation] Success: " + path + " !!!");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Built from the chip's memory and not from the preload text, so the part of the range beyond
    // the 24 preloaded bytes is compared too.
    const QByteArray expected = flash(0x2000, 16).toHex() + '\n' + flash(0x2010, 16).toHex() + '\n';
    EXPECT_EQ(file.readAll(), expected);
}

// First a read in which one word gets no answer, then ranges that are refused. Both parts look at
// the same output file, so the order shows what a refusal does to an earlier dump.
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
    // Four words are read from erased flash. The unanswered second one leaves a single 01 byte in
    // place of its eight digits, then the remaining two words follow as 16 digits and the line
    // ends.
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
        // The file must now be empty although the first read filled it, so a refused range also
        // discards the old dump. It is closed at the end of each round because an open QFile
        // cannot be opened again.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().isEmpty()) << r.range;
        file.close();
    }
}

TEST_F(ChipOperations, UnansweredRevisionKeepsTheModel)
{
    // The revision wait is a fixed 4001 tests, so this takes about four seconds.
    start({"--model", "3402", "--fault", "rdrev:1:silent"});
    // An answer from a 3402 would set the flag to 0, so starting from 1 shows that silence leaves
    // it alone.
    tool->chipModelFlag = 1;
    EXPECT_EQ(run([&] { tool->readChipVersion(); }), QStringList{"check ChipVersion Fail !!! "});
    EXPECT_EQ(tool->chipModelFlag, 1);
}

// With the port closed each operation must print its one failure line and nothing else, which also
// rules out a success line.
TEST_F(ChipOperations, ClosedPortFailsEveryOperationWithoutSuccessLines)
{
    start();
    tool->closeSerialPort();
    // The erase at index 0 needs no address, so WriteErase gets as far as sending and fails there
    // and not at the address check.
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

// eraseCommand() only builds the text and sends nothing. The entries of this box are numbered
// differently from the single-port one: er256 is 1 here and 2 there, because this box has no
// preserve erase at 1.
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
        // Several cases expect an empty command, which this start value keeps apart from a result
        // that was never assigned.
        QString command = "unset";
        EXPECT_EQ(run([&] { command = tool->eraseCommand(); }), c.messages) << c.index;
        EXPECT_EQ(command, QString::fromLatin1(c.command)) << c.index;
    }
    EXPECT_TRUE(commands().isEmpty());
}
