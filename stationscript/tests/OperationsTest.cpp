#include "StandInFixture.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char *const kMac = "112233445566";
const char *const kKey = "00112233445566778899aabbccddeeff";

struct Reply
{
    // Option and value run together: "-s0x4000" answers the run whose command line holds -s
    // followed by 0x4000.
    const char *selector;
    QByteArray output;
};

// A write run's time-out is a hang bound unless the case is about the time-out: the stand-in's
// start counts against it.
const QString kHangTimeOut = QString::number(kHangMs);

// The seconds after "Time:" as the log writes them: the shortest text that reads back the same
// double, fixed ("0", "0.012") or with an exponent ("5.14984130859375e-05"); the wall clock may
// have been set back during the run.
const QString kLoggedSeconds = u8("-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?");

// Fills positions 1 to 4 of the command line, so the operation word stands at position 5 and its
// first value, the port, at position 6. The reasons about missing arguments count the same way.
QStringList task(const QStringList &rest, const QString &timeout = kHangTimeOut)
{
    return QStringList{u8("--taskid"), u8("7"), u8("--timeout"), timeout} + rest;
}

// Gives an empty string when the record is not JSON or has no reason, so a comparison with an
// expected text fails instead of crashing.
QString reasonOf(const QByteArray &record)
{
    return QJsonDocument::fromJson(record).object().value(u8("reason")).toString();
}

// The last line is the one that matters to isp: a case below has the same first two lines but ends
// in "Write mac and key failed!" and expects a FAIL.
const QByteArray kMacWritten = "Write images successfully!\nWrite registers successfully!\n"
                               "Write MAC:0x112233445566 successfully!\nWrite mac and key successfully!\n";

struct OperationCase
{
    const char *name;
    QStringList args;
    std::vector<Reply> replies;
    QByteArray record;
    QStringList calls;
};

// GoogleTest finds PrintTo through the argument's type and shows the case name instead of a dump
// of the bytes.
void PrintTo(const OperationCase &c, std::ostream *os) { *os << c.name; }

class StandInPerOperation : public StandInPerCase<OperationCase>
{
public:
    static std::vector<OperationCase> cases();
};

std::vector<OperationCase> StandInPerOperation::cases()
{
    const QString ispLine = u8("-P|COM5|-u|1500000|-R|1FFF4800|-m|112233445566|-k|") + u8(kKey) + u8("|-w|fw.hex|");
    // The expected MACs follow from reversing the digit pairs of each word: 12345678 gives
    // 78563412 and 0000BC9A gives 9ABC0000, whose first four digits go in front, hence
    // 9ABC78563412. In the ispretainmac case the replies work out to kMac and kKey in the same
    // way, so the write line must carry these and not the "mac?" and "key?" that were passed. The
    // ispretainaddr case succeeds although its output ends in a MAC and key failure, since its
    // command line passes neither.
    return {
        {"isp, default baud", {u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")},
         {{"-u1500000", writeOutput(kMacWritten)}}, "{\"result\":\"SUCCESS\"}\n", {ispLine}},
        {"isp, given baud", {u8("isp"), u8("COM5"), u8("921600"), u8(kMac), u8(kKey), u8("fw.hex")},
         {{"-u921600", writeOutput(kMacWritten)}}, "{\"result\":\"SUCCESS\"}\n",
         {u8("-P|COM5|-u|921600|-R|1FFF4800|-m|112233445566|-k|") + u8(kKey) + u8("|-w|fw.hex|")}},
        {"ispretainaddr", {u8("ispretainaddr"), u8("COM5"), u8(""), u8("3000-4000"), u8("fw.hexf")},
         {{"-u1500000", writeOutput("Write images successfully!\nWrite registers successfully!\n"
                                    "MAC Address is not valid!\nSecret key is not valid!\nWrite mac and key failed!\n")}},
         "{\"result\":\"SUCCESS\"}\n", {u8("-P|COM5|-u|1500000|-R|1FFF4800|-e|3000-4000|-w|fw.hexf|")}},
        {"readmac", {u8("readmac"), u8("COM5")}, {{"-s0x4000", readOutput("12345678", "0000BC9A")}},
         "{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"9ABC78563412\"}]}\n", {u8("-P|COM5|-s|0x4000|-g|0x4004|")}},
        {"isleave", {u8("isleave"), u8("COM5")}, {{"-s0", kBegin + "UART RX : =0x00000000#OK>>:\n" + kEnd}},
         "{\"result\":\"SUCCESS\"}\n", {u8("-P|COM5|-s|0|")}},
        {"getmac",
         {u8("getmac"), u8("COM5")},
         {{"-s0", kBegin + "UART RX : =0x00000000#OK>>:\n" + kEnd}, {"-s0x4000", readOutput("ccddeeff", "0000aabb")}},
         "{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"bbaaffeeddcc\"}]}\n",
         {u8("-P|COM5|-s|0|"), u8("-P|COM5|-s|0x4000|-g|0x4004|")}},
        {"ispretainmac keeps the chip's MAC and key",
         {u8("ispretainmac"), u8("COM5"), u8(""), u8("mac?"), u8("key?"), u8("fw.hex")},
         {{"-s0x4000", readOutput("66554433", "00002211")},
          {"-s0x4010", readOutput("33221100", "77665544")},
          {"-s0x4018", readOutput("bbaa9988", "ffeeddcc")},
          {"-u1500000", writeOutput(kMacWritten)}},
         "{\"result\":\"SUCCESS\"}\n",
         {u8("-P|COM5|-s|0x4000|-g|0x4004|"), u8("-P|COM5|-s|0x4010|-g|0x4014|"),
          u8("-P|COM5|-s|0x4018|-g|0x401c|"), ispLine}},
    };
}

TEST_P(StandInPerOperation, EachOperationRunsItsCommandLinesAndPrintsItsRecord)
{
    const OperationCase &c = GetParam();
    for (const Reply &r : c.replies)
        reply(u8(r.selector), r.output);
    const Run run = corbelle(task(c.args));
    EXPECT_EQ(run.record, c.record);
    // Compares order as well as content: getmac must probe with -s 0 before it reads the MAC, and
    // ispretainmac must finish its three reads before it writes.
    EXPECT_EQ(calls(), c.calls);
    // A successful run prints nothing beside its record.
    EXPECT_TRUE(run.diagnostics.isEmpty()) << run.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Operations, StandInPerOperation, ::testing::ValuesIn(StandInPerOperation::cases()),
                         caseName);

struct FailureCase
{
    const char *name;
    const char *reason;
    QStringList args;
    std::vector<Reply> replies;
    // Tells at which step the operation gave up; 0 means it was refused before Sleetwick was
    // started.
    int calls;
    // Null when the case asks nothing of the diagnostics.
    const char *diagnostic; // a line of Corbelle's output that starts so
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class StandInPerFailure : public StandInPerCase<FailureCase>
{
public:
    static std::vector<FailureCase> cases();
};

std::vector<FailureCase> StandInPerFailure::cases()
{
    // Has the usual first and last lines but no received-data line, so the read finds zero lines
    // where it needs exactly one.
    const QByteArray silent = kBegin + "\n" + kEnd;
    // Two words of eight f digits count as never written. The cases below expect the same reason
    // whether the MAC, the key or both are blank, and in either letter case.
    const QByteArray blankPair = readOutput("ffffffff", "ffffffff");
    // The values "m" and "k" are fillers: this operation takes both from the chip, and each case
    // that uses the list fails before the write run.
    const QStringList retainMac{u8("ispretainmac"), u8("COM5"), u8(""), u8("m"), u8("k"), u8("fw.hex")};
    // The call counts show where ispretainmac stops. A silent MAC read ends it after 1 run and a
    // silent first key read after 2, but a first key pair that arrives with ER or a wrong digit is
    // found out after both pairs are read, hence 3. The cases with a nine-digit and a short word
    // have 9 + 7 = 16 digits, as many as two good words, so the length of the line is right and
    // the check of each word has to catch them. A single short word changes the length and fails
    // earlier.
    return {
        {"isp without image", "烧录文件错误", {u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("")}, {}, 0,
         "isp execute err"},
        {"ispretainaddr without image", "烧录文件错误",
         {u8("ispretainaddr"), u8("COM5"), u8(""), u8("3000-4000"), u8("")}, {}, 0, nullptr},
        {"isp without port", "COM口异常", {u8("isp"), u8(""), u8(""), u8(kMac), u8(kKey), u8("fw.hex")}, {}, 0,
         nullptr},
        {"ispretainaddr without port", "COM口异常",
         {u8("ispretainaddr"), u8(""), u8(""), u8("3000-4000"), u8("fw.hex")}, {}, 0, nullptr},
        {"isp mac and key failed", "通信异常", {u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")},
         {{"-u1500000", writeOutput("Write images successfully!\nWrite registers successfully!\nWrite mac and key failed!\n")}},
         1, "isp execute err"},
        {"ispretainaddr erase failed", "通信异常",
         {u8("ispretainaddr"), u8("COM5"), u8(""), u8("3000-4000"), u8("fw.hex")},
         {{"-u1500000", kBegin + " Error: Erase failed,exiting the program\n" + kEnd}}, 1, nullptr},
        {"readmac silent", "读flash错误", {u8("readmac"), u8("COM5")}, {{"-s0x4000", silent}}, 1,
         "read_flash newlist err,not 1:[]"},
        {"readmac two reply lines", "读flash错误", {u8("readmac"), u8("COM5")},
         {{"-s0x4000", kBegin + "UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:\n"
                                "UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:\n" + kEnd}},
         1, "read_flash newlist err,not 1:['UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:\\n', 'UART"},
        {"readmac short word", "读flash错误", {u8("readmac"), u8("COM5")},
         {{"-s0x4000", readOutput("1234567", "0000BC9A")}}, 1, "read_flash Len err:43"},
        {"readmac second word ER", "读取Mac错误", {u8("readmac"), u8("COM5")},
         {{"-s0x4000", kBegin + "UART RX : =0x12345678#OK>>:=0x0000BC9A#ER>>:\n" + kEnd}}, 1, "secondword err:"},
        {"readmac word not hex", "读取Mac错误", {u8("readmac"), u8("COM5")},
         {{"-s0x4000", readOutput("1122zzzz", "0000BC9A")}}, 1, "word err:1122zzzz"},
        {"readmac short and nine-digit words", "读取Mac错误", {u8("readmac"), u8("COM5")},
         {{"-s0x4000", readOutput("1234567", "0000BC9A0")}}, 1, "word err:1234567"},
        {"readmac nine-digit and short words", "读取Mac错误", {u8("readmac"), u8("COM5")},
         {{"-s0x4000", readOutput("123456789", "0000BC9")}}, 1, "word err:123456789"},
        {"isleave silent", "板不在位", {u8("isleave"), u8("COM5")}, {{"-s0", silent}}, 1, "isleave execute err"},
        {"getmac OK at the line start", "板不在位", {u8("getmac"), u8("COM5")},
         {{"-s0", kBegin + "#OK>> at the start does not count\n" + kEnd}}, 1, "getmac execute err"},
        {"ispretainmac MAC silent", "读取Mac失败", retainMac, {{"-s0x4000", silent}}, 1, "ispretainmac execute err"},
        {"ispretainmac key silent", "读取Key失败", retainMac,
         {{"-s0x4000", readOutput("33445566", "00001122")}, {"-s0x4010", silent}}, 2, nullptr},
        {"ispretainmac key end silent", "读取Key失败", retainMac,
         {{"-s0x4000", readOutput("33445566", "00001122")}, {"-s0x4010", readOutput("33221100", "77665544")},
          {"-s0x4018", silent}},
         3, nullptr},
        {"ispretainmac key ER", "读取Key失败", retainMac,
         {{"-s0x4000", readOutput("33445566", "00001122")},
          {"-s0x4010", kBegin + "UART RX : =0x33221100#OK>>:=0x77665544#ER>>:\n" + kEnd},
          {"-s0x4018", readOutput("bbaa9988", "ffeeddcc")}},
         3, nullptr},
        {"ispretainmac MAC not hex", "读取Mac失败", retainMac, {{"-s0x4000", readOutput("33445566", "0000112x")}}, 1,
         "word err:0000112x"},
        {"ispretainmac key not hex", "读取Key失败", retainMac,
         {{"-s0x4000", readOutput("33445566", "00001122")}, {"-s0x4010", readOutput("3322110z", "77665544")},
          {"-s0x4018", readOutput("bbaa9988", "ffeeddcc")}},
         3, nullptr},
        {"ispretainmac key nine-digit and short words", "读取Key失败", retainMac,
         {{"-s0x4000", readOutput("33445566", "00001122")}, {"-s0x4010", readOutput("33221100", "77665544")},
          {"-s0x4018", readOutput("bbaa99880", "feeddcc")}},
         3, nullptr},
        {"ispretainmac all blank", "板子未烧录", retainMac,
         {{"-s0x4000", blankPair}, {"-s0x4010", blankPair}, {"-s0x4018", blankPair}}, 3, nullptr},
        {"ispretainmac key blank", "板子未烧录", retainMac,
         {{"-s0x4000", readOutput("33445566", "00001122")}, {"-s0x4010", readOutput("FFFFFFFF", "FFFFFFFF")},
          {"-s0x4018", readOutput("FFFFFFFF", "ffffffff")}},
         3, nullptr},
        {"ispretainmac MAC blank", "板子未烧录", retainMac,
         {{"-s0x4000", readOutput("FFFFFFFF", "0000FFFF")}, {"-s0x4010", readOutput("33221100", "77665544")},
          {"-s0x4018", readOutput("bbaa9988", "ffeeddcc")}},
         3, nullptr},
    };
}

TEST_P(StandInPerFailure, EveryFailureReasonHasItsRecord)
{
    const FailureCase &c = GetParam();
    for (const Reply &r : c.replies)
        reply(u8(r.selector), r.output);
    const Run run = corbelle(task(c.args));
    EXPECT_EQ(reasonOf(run.record), u8(c.reason)) << run.record.constData();
    EXPECT_EQ(calls().size(), c.calls);
    if (c.diagnostic) {
        // Searches the lines instead of comparing the list, because other diagnostics may be
        // printed along with the expected one.
        const bool found = std::any_of(run.diagnostics.begin(), run.diagnostics.end(),
                                       [&](const QString &d) { return d.startsWith(u8(c.diagnostic)); });
        EXPECT_TRUE(found) << run.out.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(FailureReasons, StandInPerFailure, ::testing::ValuesIn(StandInPerFailure::cases()),
                         caseName);

TEST_F(StandInTest, FailedRunsLogEverySleetwickLine)
{
    reply(u8("-u1500000"), writeOutput("Write images failed!\n"));
    corbelle(task({u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")}));
    reply(u8("-s0"), kBegin + kEnd);
    corbelle(task({u8("isleave"), u8("COM5")}));

    // Line ends inside an entry are written as the two characters \n, so a real line feed marks
    // the end of an entry here. The empty piece after the last one is skipped.
    const QStringList entries = QString::fromUtf8(log(u8("7"))).split(u8("\n"), Qt::SkipEmptyParts);
    // Each failed run leaves two entries: the lines read from Sleetwick, then the arguments with
    // the time taken.
    ASSERT_EQ(entries.size(), 4);
    const QRegularExpression stamp(u8("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:"));
    for (const QString &entry : entries)
        EXPECT_TRUE(stamp.match(entry).hasMatch()) << entry.toStdString();
    // The stamp has 19 characters and a colon follows it, so the text of an entry starts at index
    // 20.
    EXPECT_EQ(entries[0].mid(20), u8("['\\n', ' Begin parsing the input parameters......\\n', 'Serial opened!! \\n', "
                                     "'Receive #OK!\\n', ' Check complete, now start writing the image\\n', "
                                     "'Write images failed!\\n', ' Press Enter to continue...\\n']"));
    // The argument entry stops after the port; the MAC, the key and the image name that were
    // passed are not in it.
    EXPECT_TRUE(QRegularExpression(u8("^\\['") + kHangTimeOut + u8("', 'isp', 'COM5'\\],Time:") + kLoggedSeconds
                                   + u8("$"))
                    .match(entries[1].mid(20)).hasMatch())
        << entries[1].toStdString();
    EXPECT_EQ(entries[2].mid(20), u8("['\\n', ' Begin parsing the input parameters......\\n', 'Serial opened!! \\n', "
                                     "' Press Enter to continue...\\n']"));
    EXPECT_TRUE(entries[3].mid(20).startsWith(u8("['") + kHangTimeOut + u8("', 'isleave', 'COM5'],Time:")));
}

TEST_F(StandInTest, OnlyAnExactOperationWordSelectsAnOperation)
{
    // Parts of a word, patterns, another letter case and a trailing blank: matching by prefix, by
    // regular expression or without regard to case would accept some of these.
    const char *words[] = {"is", "", "isp.*", "read", "ISP", "isp ", "[", "getmac|isp"};
    for (const char *word : words) {
        SCOPED_TRACE(word);
        // The values are complete for isp, so nothing but the word can be the cause of the
        // failure.
        const Run run = corbelle(task({u8(word), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")}));
        EXPECT_EQ(reasonOf(run.record), u8("命令不支持:") + u8(word));
        EXPECT_TRUE(calls().isEmpty());
    }
    // Compares the raw bytes once, because reasonOf decodes the JSON escapes and would also accept
    // a record with unescaped text.
    EXPECT_EQ(corbelle(task({u8("is")})).record,
              QByteArray("{\"result\":\"FAIL\",\"reason\":\"\\u547d\\u4ee4\\u4e0d\\u652f\\u6301:is\"}\n"));
}

TEST_F(StandInTest, EveryValueReachesSleetwickAsOneArgument)
{
    reply(u8("-u1500000"), writeOutput(kMacWritten));
    // The values hold a blank, ";", "$( )" and backquotes, which a shell would split or run. The
    // empty baud value is replaced by the default, while the empty key must stay an argument of
    // its own.
    const Run run = corbelle(task({u8("isp"), u8("COM 5;touch pwned"), u8(""), u8("$(touch pwned2)"), u8(""),
                                   u8("my fw`touch pwned3`.hex")}));
    EXPECT_EQ(run.record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(calls(), QStringList{u8("-P|COM 5;touch pwned|-u|1500000|-R|1FFF4800|-m|$(touch pwned2)|-k||"
                                      "-w|my fw`touch pwned3`.hex|")});
    // Had a shell seen the values, its touch commands would have left files here; the run's own
    // log is the one file expected.
    EXPECT_EQ(QDir(work()).entryList(QDir::Files), QStringList{u8("record_7.log")});
}

TEST_F(StandInTest, TaskIdNamesTheLogFileOnlyWhenPlain)
{
    // A directory that would let "x/../../evil" resolve beside the working folder.
    ASSERT_TRUE(QDir(work()).mkdir(u8("record_x")));
    // The last entry ends in a line feed, which a pattern closed with $ instead of \z would let
    // pass.
    const char *ids[] = {"x/../../evil", "", "a b", "中文", "..\\evil", "x\n"};
    for (const char *id : ids) {
        SCOPED_TRACE(id);
        // Tries each identifier with and without an operation. In the second form the operation is
        // missing too, and the complaint about the identifier must still come first.
        for (const QStringList &rest : {QStringList{u8("isleave"), u8("COM5")}, QStringList{}}) {
            const Run run = corbelle(QStringList{u8("--taskid"), u8(id), u8("--timeout"), u8("1000")} + rest);
            EXPECT_TRUE(reasonOf(run.record).startsWith(u8("taskid 异常: only letters, digits")));
        }
        EXPECT_TRUE(calls().isEmpty());
        // Counts files alone, so the directory made above does not disturb the check.
        EXPECT_EQ(QDir(work()).entryList(QDir::Files), QStringList{});
        // From the working folder, "./record_x/../../evil.log" goes up out of record_x and then
        // out of the folder itself, which is where this file would appear.
        EXPECT_FALSE(QFile::exists(path(u8("evil.log"))));
    }
    // Too few arguments: the entry for the missing ones goes nowhere either.
    corbelle({u8("--taskid"), u8("x/../../evil")});
    EXPECT_FALSE(QFile::exists(path(u8("evil.log"))));
}

struct MalformedLine
{
    const char *name;
    QStringList args;
    const char *reason;
    // An empty text means that nothing may be logged under this identifier.
    const char *logged; // the log of line 7, entries without their time stamps
};

// Positions count from 1 after the program name: isp at 5, port 6, baud 7, MAC 8, key 9, image 10,
// so a line that ends with the key lacks position 10. The first two rows never give an identifier,
// so there is no log to write to. With a misspelt task id flag the value at position 2 still names
// the log. The bracketed list holds what there is of positions 4 to 6, and is empty when the line
// stops before the time-out value.
const MalformedLine kMalformedLines[] = {
    {"no arguments", {}, "missing argument at position 2", ""},
    {"task id without value", {u8("--taskid")}, "missing argument at position 2", ""},
    {"no time out", {u8("--taskid"), u8("7")}, "传参异常", "参数少于4个\n[],Time:"},
    {"time out without value", {u8("--taskid"), u8("7"), u8("--timeout")}, "missing argument at position 4",
     "missing argument at position 4\n[],Time:"},
    {"misspelt task id flag", {u8("--task"), u8("7"), u8("--timeout"), u8("1000"), u8("isp")}, "taskid 异常",
     "['1000', 'isp'],Time:"},
    {"misspelt time out flag", {u8("--taskid"), u8("7"), u8("--time"), u8("1000"), u8("isp")}, "timeout 异常",
     "['1000', 'isp'],Time:"},
    {"no operation", {u8("--taskid"), u8("7"), u8("--timeout"), u8("1000")}, "missing argument at position 5",
     "missing argument at position 5\n['1000'],Time:"},
    {"isp without image",
     {u8("--taskid"), u8("7"), u8("--timeout"), u8("1000"), u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey)},
     "missing argument at position 10", "missing argument at position 10\n['1000', 'isp', 'COM5'],Time:"},
    {"readmac without port", {u8("--taskid"), u8("7"), u8("--timeout"), u8("1000"), u8("readmac")},
     "missing argument at position 6",
     "missing argument at position 6\n['1000', 'readmac'],Time:"},
    {"time out not a number",
     {u8("--taskid"), u8("7"), u8("--timeout"), u8("soon"), u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey),
      u8("fw.hex")},
     "timeout is not a whole number: soon", "timeout is not a whole number: soon\n['soon', 'isp', 'COM5'],Time:"},
};

void PrintTo(const MalformedLine &c, std::ostream *os) { *os << c.name; }

using StandInPerMalformedLine = StandInPerCase<MalformedLine>;

TEST_P(StandInPerMalformedLine, ArgumentCheckRefusesMalformedCommandLines)
{
    const MalformedLine &c = GetParam();
    const Run run = corbelle(c.args);
    EXPECT_EQ(reasonOf(run.record), u8(c.reason)) << run.record.constData();
    QString logged = QString::fromUtf8(log(u8("7")));
    // Removes the stamp at the start of each line; (?m) makes ^ match there and not just at the
    // start of the text.
    logged.remove(QRegularExpression(u8("(?m)^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:")));
    // Removes the seconds and the final line end, which leaves "Time:" as the fixed end of the
    // text.
    logged.remove(QRegularExpression(kLoggedSeconds + u8("\\n$")));
    EXPECT_EQ(logged, u8(c.logged));
    EXPECT_TRUE(calls().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(MalformedLines, StandInPerMalformedLine, ::testing::ValuesIn(kMalformedLines), caseName);

TEST_F(StandInTest, MissingTimeOutValueIsPrintedAsADiagnostic)
{
    const Run missing = corbelle({u8("--taskid"), u8("7"), u8("--timeout")});
    // Compares the whole list, so this must be the one diagnostic printed.
    EXPECT_EQ(missing.diagnostics, QStringList{u8("arr err missing argument at position 4")});
}

TEST_F(StandInTest, SleetwickThatCannotStart)
{
    const QString absent = path(u8("no-such-sleetwick"));
    sleetwick = absent;
    const Run write = corbelle(task({u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")}));
    // A write run passes the start failure on as the reason of the record.
    EXPECT_TRUE(reasonOf(write.record).startsWith(u8("cannot start ") + absent)) << write.record.constData();
    const Run read = corbelle(task({u8("readmac"), u8("COM5")}));
    // A query run reports the same failure differently: the record has the general read reason,
    // and the start failure goes out as a diagnostic line.
    EXPECT_EQ(reasonOf(read.record), u8("读flash错误"));
    EXPECT_TRUE(read.diagnostics.first().startsWith(u8("cannot start ") + absent));
}

TEST_F(StandInTest, SleetwickIsFoundBesideCorbelle)
{
    const QString copy = path(u8("Corbelle"));
    // The search starts in the folder of the running program, so Corbelle itself is copied to a
    // folder where the test can put a neighbour.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORBELLE_BIN), copy));
    ASSERT_TRUE(QFile::copy(standIn(), path(u8("Sleetwick"))));
    // The search accepts a file only when it is executable.
    QFile::setPermissions(path(u8("Sleetwick")), QFile::ReadOwner | QFile::ExeOwner);
    reply(u8("-s0"), kBegin + "UART RX : =0x00000000#OK>>:\n" + kEnd);
    // With no name given through the SLEETWICK variable, sleetwickProgram has to search.
    sleetwick.clear();
    const Run run = corbelle(task({u8("isleave"), u8("COM5")}), copy);
    EXPECT_EQ(run.record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(calls(), QStringList{u8("-P|COM5|-s|0|")});
}

struct SearchCase
{
    const char *name;
    QStringList places; // of "bin" (beside Corbelle), "work" and "path"
    const char *found;
};

// Each row drops the place that won the row before, so the next place in the order has to win.
const SearchCase kSearchCases[] = {
    {"everywhere", {u8("bin"), u8("work"), u8("path")}, "bin"},
    {"working folder and path", {u8("work"), u8("path")}, "work"},
    {"path only", {u8("path")}, "path"},
};

void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

using StandInPerSearchCase = StandInPerCase<SearchCase>;

TEST_P(StandInPerSearchCase, SleetwickIsSoughtBesideCorbelleThenInTheWorkingFolderThenOnThePath)
{
    const SearchCase &row = GetParam();
    QDir().mkpath(path(u8("bin")));
    QDir().mkpath(path(u8("path")));
    const QString copy = path(u8("bin/Corbelle"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORBELLE_BIN), copy));
    // Each place holds a stand-in that says where it lies, then plays Sleetwick.
    for (const QString &place : row.places) {
        const QString file = (place == u8("work") ? work() : path(place)) + u8("/Sleetwick");
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho " + place.toUtf8() + " > " + path(u8("found")).toUtf8() + "\nexec "
                     + standIn().toUtf8() + " \"$@\"\n");
        // Writes out the buffered text and leaves no open writer; Linux refuses to execute a file
        // that is open for writing.
        script.close();
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    reply(u8("-s0"), kBegin + "UART RX : =0x00000000#OK>>:\n" + kEnd);
    sleetwick.clear();
    // The tested folder comes first; the system folders stay on the path for the commands that the
    // scripts use.
    searchPath = path(u8("path")) + u8(":/usr/bin:/bin");
    const Run run = corbelle(task({u8("isleave"), u8("COM5")}), copy);
    EXPECT_EQ(run.record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(fileBytes(path(u8("found"))).trimmed(), QByteArray(row.found));
}

INSTANTIATE_TEST_SUITE_P(Places, StandInPerSearchCase, ::testing::ValuesIn(kSearchCases), caseName);

TEST_F(StandInTest, StrayBytesFromTheSerialLineAreNoFailure)
{
    // \xff, \xfe and the lone \x80 are not valid UTF-8. Decoding replaces them, and the lines
    // after them must still be recognised.
    reply(u8("-u1500000"), writeOutput("\xff\xfe garbage \x80\n" + kMacWritten));
    EXPECT_EQ(corbelle(task({u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")})).record,
              QByteArray("{\"result\":\"SUCCESS\"}\n"));

    // \xc3 opens a two-byte character that the line feed cuts short. Lines are split as bytes
    // before they are decoded, so the line feed is not swallowed and the data line stays whole.
    reply(u8("-s0x4000"), kBegin + "\xc3\n" + "UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:\n" + kEnd);
    EXPECT_EQ(corbelle(task({u8("readmac"), u8("COM5")})).record,
              QByteArray("{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"9ABC78563412\"}]}\n"));

    reply(u8("-u1500000"), writeOutput("Write images failed! \xff\n"));
    EXPECT_EQ(reasonOf(corbelle(task({u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")})).record),
              u8("通信异常"));
    // EF BF BD is U+FFFD in UTF-8, the character that stands in for a byte that could not be
    // decoded. print_log encodes with the locale's codec, so the match needs a UTF-8 locale.
    EXPECT_TRUE(QString::fromUtf8(log(u8("7"))).contains(u8("'Write images failed! \xef\xbf\xbd\\n'")));
}

TEST_F(StandInTest, RecordTextsAreEscapedToJson)
{
    // One text for each branch of escapeText: quotes; a backslash and a tab; a control character,
    // 0x7f and a letter above it; and U+1F600, which needs a surrogate pair.
    const QString words[] = {u8("say \"isp\""), u8("back\\slash\ttab"), u8("\x01\x7f\xc3\xa9"),
                             u8("\xf0\x9f\x98\x80")};
    for (const QString &word : words) {
        // A refused word is repeated in the reason, which carries any text through the record;
        // parsing it must give the same text back.
        const Run run = corbelle(task({word}));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(run.record, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << run.record.constData();
        EXPECT_EQ(doc.object().value(u8("reason")).toString(), u8("命令不支持:") + word);
    }
}

bool processGone(const QByteArray &pidText)
{
    const pid_t pid = pid_t(pidText.trimmed().toLongLong());
    // Signal 0 delivers nothing and just tests whether the process exists. ESRCH is the one error
    // that means gone, and a process that has ended but was not reaped still counts as present.
    // Text without a number gives 0, which kill would take as the caller's whole process group, so
    // it is ruled out first and the answer is false.
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Holds back every start of a program file: its exec waits in the kernel until the gate opens.
// A write lease on the file does it; the start's open of the file breaks the lease, which
// shows as a pending downgrade.
class StartGate
{
public:
    explicit StartGate(const QString &file)
    {
        // The kernel announces a broken lease to its holder with SIGIO, so a handler must be in
        // place before the lease is taken.
        struct sigaction noOp = {};
        noOp.sa_handler = [](int) {}; // the break's SIGIO would end the tests
        // Lets system calls that the signal interrupts carry on instead of failing with EINTR.
        noOp.sa_flags = SA_RESTART;
        ::sigaction(SIGIO, &noOp, &m_oldSigio);
        // O_CLOEXEC keeps the descriptor out of the programs that the tests start.
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        // The lease is refused where the file system has none or while the file is open elsewhere.
        // The gate then counts as open, and the tests check isShut before they rely on it.
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0)
            open();
    }
    ~StartGate()
    {
        // The lease goes before the old handler returns; in the other order a late SIGIO could
        // meet the default action and end the tests.
        open();
        ::sigaction(SIGIO, &m_oldSigio, nullptr);
    }
    bool isShut() const { return m_fd >= 0; }
    // Whether a start of the file is held back within `ms`.
    bool waitForStart(int ms) const
    {
        QDeadlineTimer deadline(ms);
        // F_GETLEASE says F_WRLCK as long as nobody has tried to open the file. Once a start does,
        // it names the lower type that the holder is asked to go down to.
        while (isShut() && ::fcntl(m_fd, F_GETLEASE) == F_WRLCK && !deadline.hasExpired())
            QThread::msleep(10);
        // Asks again instead of trusting the reason the loop ended, so a start that comes just at
        // the deadline still counts.
        return isShut() && ::fcntl(m_fd, F_GETLEASE) != F_WRLCK;
    }
    // Lets a held start go on. The kernel takes the lease back by itself after its lease-break
    // time, so a holder that waits too long loses the effect of the gate.
    void open()
    {
        if (m_fd < 0)
            return;
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        ::close(m_fd);
        // Makes a second call, such as the destructor's, do nothing; otherwise it might close a
        // descriptor whose number is in use again.
        m_fd = -1;
    }

private:
    int m_fd = -1;
    // The handler belongs to the whole process, so the previous one is kept for the destructor.
    struct sigaction m_oldSigio = {};
};

// Starts Corbelle's run with the stand-in's start held at a gate while Corbelle is stopped.
// Corbelle goes on once the stand-in has written its pid, so what the stand-in printed before
// waits for Corbelle when its time-out begins, however slowly the stand-in got going.
bool startAheadOfTheTimeOut(QProcess &process, StartGate &gate, const QString &pidFile)
{
    const pid_t corbellePid = pid_t(process.processId());
    const bool held = gate.waitForStart(kHangMs);
    if (held)
        ::kill(corbellePid, SIGSTOP);
    // Opened even when no start was seen, so that one arriving late is not left hanging.
    gate.open();
    if (!held) {
        ADD_FAILURE() << "Corbelle did not start Sleetwick";
        return false;
    }
    QDeadlineTimer deadline(kHangMs);
    // The pid file is written after the output, so text in it shows that the output is already in
    // the pipe. The wait is bounded because Corbelle stays stopped until the SIGCONT below.
    while (fileBytes(pidFile).trimmed().isEmpty() && !deadline.hasExpired())
        QThread::msleep(10);
    ::kill(corbellePid, SIGCONT);
    const bool marked = !fileBytes(pidFile).trimmed().isEmpty();
    EXPECT_TRUE(marked) << "the stand-in did not get past its output";
    return marked;
}

struct LingeringStandIn
{
    const char *name;
    // Has to write the pid file first, since startAheadOfTheTimeOut waits for it.
    QByteArray shell; // what the stand-in does after printing the success line
};

// In the first row exec puts sleep in the place of the shell, so the pid in the file is that of
// the process to be ended, and a request to terminate is enough. The second row ignores that
// request and has to be killed once the grace of 1000 ms is over.
const LingeringStandIn kLingeringStandIns[] = {
    {"silent after its success line", "echo $$ > \"$d/pid\"\nexec sleep 30\n"},
    {"ignores the request to terminate", "echo $$ > \"$d/pid\"\ntrap '' TERM\nwhile :; do sleep 0.05; done\n"},
};

void PrintTo(const LingeringStandIn &c, std::ostream *os) { *os << c.name; }

using StandInPerLingering = StandInPerCase<LingeringStandIn>;

TEST_P(StandInPerLingering, TimeOutEndsTheWriteRunWithoutWaitingForItsNextLine)
{
    const LingeringStandIn &c = GetParam();
    // The success line is there before the time-out, yet the run must fail: a child still running
    // at the deadline is a time-out whatever it has printed.
    reply(u8("-u1500000"), kBegin + "Write mac and key successfully!\n");
    then(u8("-u1500000"), c.shell);
    StartGate gate(standIn());
    ASSERT_TRUE(gate.isShut()) << "no lease on " << standIn().toStdString();
    const Run run = corbelle(task({u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")}, u8("300")),
                             QString(),
                             [&](QProcess &process) { startAheadOfTheTimeOut(process, gate, path(u8("pid"))); });
    EXPECT_EQ(run.record, QByteArray("{\"result\":\"FAIL\",\"reason\":\"\\u8d85\\u65f6\"}\n"));
    // Checks reaping as well, since a child that was ended but not collected would still be found.
    EXPECT_TRUE(processGone(fileBytes(path(u8("pid"))))) << "Sleetwick outlived Corbelle";
    // Lines read before the deadline are logged; the closing bracket shows that none followed.
    EXPECT_TRUE(QString::fromUtf8(log(u8("7"))).contains(u8("'Write mac and key successfully!\\n']")));
}

INSTANTIATE_TEST_SUITE_P(LingeringStandIns, StandInPerLingering, ::testing::ValuesIn(kLingeringStandIns), caseName);

TEST_F(StandInTest, QueryRunsHaveNoTimeOut)
{
    reply(u8("-s0x4000"), kBegin);
    // The pause of 0.4 s is four times the time-out of 100 ms passed below, so the read would fail
    // if the time-out applied to it.
    then(u8("-s0x4000"), "sleep 0.4\necho 'UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:'\n");
    const Run run = corbelle(task({u8("readmac"), u8("COM5")}, u8("100")));
    EXPECT_EQ(run.record, QByteArray("{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"9ABC78563412\"}]}\n"));
}

TEST_F(StandInTest, WriteRunEndingBeforeItsTimeOutIsJudgedByItsLines)
{
    // The stand-in has started and printed its first lines before Corbelle's time-out begins; its
    // last line waits for a go that comes once Corbelle runs on, and needs no program start.
    QFile go(path(u8("go")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(go.fileName()).constData(), 0600), 0);
    // Unbuffered, so the write below reaches the fifo without a flush.
    ASSERT_TRUE(go.open(QIODevice::ReadWrite | QIODevice::Unbuffered)); // a fifo opened so never blocks on Linux
    reply(u8("-u1500000"), kBegin);
    // The shell stops at read until a whole line arrives through the fifo, which lets the test
    // decide when the last line is printed.
    then(u8("-u1500000"), "echo $$ > \"$d/pid\"\nread go < \"$d/go\"\necho 'Write mac and key successfully!'\n");
    StartGate gate(standIn());
    ASSERT_TRUE(gate.isShut()) << "no lease on " << standIn().toStdString();
    const auto lastLineWithinTheTimeOut = [&](QProcess &process) {
        if (startAheadOfTheTimeOut(process, gate, path(u8("pid")))) {
            // A single line feed is a complete, empty line and releases the read.
            EXPECT_EQ(go.write("\n"), 1);
        }
    };
    const Run run = corbelle(task({u8("isp"), u8("COM5"), u8(""), u8(kMac), u8(kKey), u8("fw.hex")}, u8("5000")),
                             QString(), lastLineWithinTheTimeOut);
    EXPECT_EQ(run.record, QByteArray("{\"result\":\"SUCCESS\"}\n"));
}

} // namespace

namespace {

TEST_F(StandInTest, SleetwickDiesWithCorbelle)
{
    reply(u8("-s0x4000"), kBegin);
    // Outlives every wait of the test unless it dies with Corbelle.
    then(u8("-s0x4000"), "echo $$ > \"$d/pid\"\nexec sleep 3600\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u8("SLEETWICK"), standIn());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work());
    process.start(QStringLiteral(CORBELLE_BIN), task({u8("readmac"), u8("COM5")}));
    ASSERT_TRUE(process.waitForStarted(kHangMs));
    QDeadlineTimer started(kHangMs);
    // Killing Corbelle before the pid is written would leave nothing to look for.
    while (fileBytes(path(u8("pid"))).trimmed().isEmpty() && !started.hasExpired())
        QThread::msleep(10);
    const QByteArray pid = fileBytes(path(u8("pid")));
    ASSERT_FALSE(pid.trimmed().isEmpty());
    // Sends SIGKILL on Linux, so Corbelle cannot clean up. What ends the child is the death signal
    // requested in setupChildProcess, which stays in force across exec and so also reaches the
    // sleep.
    process.kill();
    process.waitForFinished(kHangMs);
    QDeadlineTimer ended(kHangMs);
    // The child ends a moment after its parent and vanishes when its new parent reaps it, so the
    // check is repeated up to the bound.
    while (!processGone(pid) && !ended.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(processGone(pid)) << "Sleetwick outlived Corbelle";
}

} // namespace
