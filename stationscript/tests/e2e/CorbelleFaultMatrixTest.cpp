// The station write run through Corbelle, the real Sleetwick and chipsim, with one answer fault
// per row: every command word of the run crossed with every answer fault chipsim has.
// A SUCCESS record must mean that the chip holds the image, the MAC and the key, and that a step
// the fault withheld (refused, unanswered, answered with another command's reply) was tried
// again; a FAIL record must come within the time-out by Corbelle's own clock (see writeRunLimitMs),
// and every record soon after Sleetwick let go of the port (see kReleaseToRecordMs).
// The time-out rows keep the tool waiting longer than the time-out, which must end the run.
// By default the rows at the station's rate and the first model, a few faults per word;
// FAULT_MATRIX=full runs every row (both models, both rates):
//   FAULT_MATRIX=full corbelle_e2e_tests --gtest_filter='CorbelleFaultMatrix*'
#include "CorbelleE2e.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace corbelle_e2e;

// Corbelle's time-out, which counts Sleetwick's start and whole run: a run takes a few seconds,
// a starved machine far longer, so only a hang may use it up. The time-out rows below are about it.
constexpr int kTimeoutMs = kHangMs;

struct Fault
{
    const char *kind;    // chipsim's fault kind
    const char *name;
    const char *answer;  // the text the chip answers instead, when it answers one
};

const Fault kAnswerFaults[] = {
    {"er", "er", "#ER>>:"},
    {"silent", "silent", nullptr},
    {"late", "late", nullptr},
    {"split", "split", nullptr},
    {"cut", "cut", nullptr},
    {"garbage", "garbage", nullptr},
    {"nul", "nul", nullptr},
    {"hangup", "hangup", nullptr},
    {"reply=#OK>>:", "replyOK", "#OK>>:"},
    {"reply=by hex mode:\\n", "replyByHexMode", "by hex mode:\n"},
};
const Fault kBadSum{"badsum", "badsum", nullptr};
const Fault kMismatch{"mismatch", "mismatch", nullptr};

struct MatrixRow
{
    std::string word;  // empty: no fault
    Fault fault;
    int model;
    std::string rate;
    std::string name;
};

void PrintTo(const MatrixRow &row, std::ostream *os) { *os << row.name; }

// The command words the chip hears in a station write run, in order.
std::vector<std::string> stationWords(int model, const std::string &rate)
{
    std::vector<std::string> words{"er512", "rdrev"};
    if (model == 3412 && rate != "115200")
        words.push_back("clock48");
    words.insert(words.end(), {"uarts", "cpnum", "cpbin", "image", "checksum", "ufifo"});
    words.push_back(model == 3412 ? "wrrsd" : "write");
    words.push_back("rdreg");
    return words;
}

std::vector<Fault> faultsOf(const std::string &word)
{
    std::vector<Fault> faults(std::begin(kAnswerFaults), std::end(kAnswerFaults));
    if (word == "image")
        faults.push_back(kBadSum);
    if (word == "rdreg")
        faults.push_back(kMismatch);
    return faults;
}

MatrixRow makeRow(const std::string &word, const Fault &fault, int model, const std::string &rate)
{
    const std::string what = word.empty() ? std::string("none") : word + "_" + fault.name;
    return {word, fault, model, rate, what + "_" + std::to_string(model) + "_" + rate};
}

std::vector<MatrixRow> fullMatrix()
{
    std::vector<MatrixRow> rows;
    for (int model : {3412, 3402}) {
        for (const char *rate : {"1500000", "115200"}) {
            rows.push_back(makeRow("", kAnswerFaults[0], model, rate));
            for (const std::string &word : stationWords(model, rate)) {
                for (const Fault &fault : faultsOf(word))
                    rows.push_back(makeRow(word, fault, model, rate));
            }
        }
    }
    return rows;
}

// Every word and every fault kind at least once, at the station's rate on the first model;
// first the steps whose judgement could read an earlier command's reply. A refused rate change
// and a checksum wait that runs out end a run on a failure the tool must let go of the port after.
std::vector<MatrixRow> reducedMatrix()
{
    const std::pair<const char *, const char *> picked[] = {
        {"", ""},
        {"cpnum", "er"},         {"cpnum", "silent"},      {"uarts", "er"},     {"uarts", "silent"},
        {"clock48", "silent"},   {"er512", "replyByHexMode"}, {"rdrev", "split"}, {"cpbin", "replyOK"},
        {"image", "badsum"},     {"image", "hangup"},      {"image", "replyOK"}, {"checksum", "cut"},
        {"ufifo", "late"},       {"wrrsd", "nul"},         {"rdreg", "mismatch"}, {"rdreg", "garbage"},
    };
    const std::vector<MatrixRow> all = fullMatrix();
    std::vector<MatrixRow> rows;
    for (const auto &[word, fault] : picked) {
        const std::string name = (*word ? std::string(word) + "_" + fault : std::string("none")) + "_3412_1500000";
        const auto row = std::find_if(all.begin(), all.end(), [&](const MatrixRow &r) { return r.name == name; });
        if (row != all.end())
            rows.push_back(*row);
    }
    return rows;
}

std::vector<MatrixRow> matrixRows()
{
    const char *chosen = std::getenv("FAULT_MATRIX");
    return chosen && std::string(chosen) == "full" ? fullMatrix() : reducedMatrix();
}

bool isHexText(const std::string &text)
{
    return !text.empty()
           && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The command word of one received unit as chipsim's commands() gives it.
std::string wordOf(const std::string &unit)
{
    if (unit.rfind("image ", 0) == 0)
        return "image";
    if (isHexText(unit))
        return "checksum";
    for (const char *word : {"rdrev", "clock48", "uarts", "er512", "er256", "era4k", "er32k", "er64k", "wrrsd",
                             "write", "rdreg", "ufifo", "cpnum", "apnum", "cpbin", "apbin", "num", "bin"}) {
        if (unit.rfind(word, 0) == 0)
            return word;
    }
    return "?" + unit;
}

// True when the faulted answer left the tool without the step: the chip did not carry it out,
// or its answer was lost or was another command's and no later exchange shows it was taken
// (the chip answers at the new rate only after its baud change, takes a rate above 921600 only
// after the clock switch, and a written word is read back).
bool withholdsTheStep(const MatrixRow &row)
{
    const std::string kind = row.fault.kind;
    if (kind == "hangup" || kind == "badsum" || kind == "mismatch")
        return true;
    const std::set<std::string> confirmedLater{"uarts", "clock48", "wrrsd", "write"};
    if (kind != "er" && confirmedLater.count(row.word))
        return false;
    if (kind == "silent")
        return true;
    if (!row.fault.answer)
        return false;
    std::set<std::string> proper{"#OK>>:"};
    if (row.word == "rdrev")
        proper = {"#OK>>:", "#ER>>:"};  // each model's own answer
    else if (row.word == "cpbin")
        proper = {"by hex mode:\n"};
    else if (row.word == "image" || row.word == "rdreg")
        proper = {};
    return proper.count(row.fault.answer) == 0;
}

// The transcript's received units ("<" lines, quotes taken off), and the index of the one the
// fault hit.
struct Heard
{
    std::vector<std::string> units;
    long faulted = -1;
};

Heard heardBy(const std::string &transcript, const std::string &word)
{
    Heard heard;
    std::istringstream lines(transcript);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t received = line.find(" < ");
        if (received != std::string::npos) {
            std::string unit = line.substr(received + 3);
            if (unit.size() >= 2 && unit.front() == '"' && unit.back() == '"')
                unit = unit.substr(1, unit.size() - 2);
            heard.units.push_back(unit);
        } else if (heard.faulted < 0 && line.find(" ! fault " + word + " #1 ") != std::string::npos) {
            heard.faulted = long(heard.units.size()) - 1;
        }
    }
    return heard;
}

// The steps of the run in order; a segment (header, bytes, checksum) and a verified word
// (write, read back) are one step each.
size_t stepOf(const std::string &unit)
{
    static const std::vector<std::set<std::string>> steps = {
        {"er512"}, {"rdrev"}, {"clock48"}, {"uarts"}, {"cpnum"},
        {"cpbin", "image", "checksum"}, {"ufifo"}, {"wrrsd", "write", "rdreg"},
    };
    const std::string word = wordOf(unit);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].count(word))
            return i;
    }
    return steps.size();
}

// True when the faulted unit was sent again before the run went on to a later step
// (the closing return to 115200 repeats an earlier text but is no second try).
bool triedAgain(const Heard &heard)
{
    const std::string &unit = heard.units[size_t(heard.faulted)];
    for (size_t i = size_t(heard.faulted) + 1; i < heard.units.size(); ++i) {
        if (heard.units[i] == unit)
            return true;
        if (stepOf(heard.units[i]) > stepOf(unit))
            return false;
    }
    return false;
}

std::vector<std::string> falseSuccesses;
int rowsRun = 0;

class Rows : public ::testing::TestWithParam<MatrixRow>
{
protected:
    static void TearDownTestSuite()
    {
        std::cout << "CorbelleFaultMatrix: " << rowsRun << " rows, " << falseSuccesses.size() << " false SUCCESS";
        for (const std::string &name : falseSuccesses)
            std::cout << "\n  " << name;
        std::cout << std::endl;
    }
};

TEST_P(Rows, SuccessMeansTheChipTookEveryStep)
{
    const MatrixRow &row = GetParam();
    ++rowsRun;
    QTemporaryDir dir;
    const std::vector<uint8_t> image = writeImage(dir.filePath(QStringLiteral("fw.hex")));
    std::vector<std::string> options{"--model", std::to_string(row.model)};
    if (!row.word.empty())
        options.insert(options.end(), {"--fault", row.word + ":1:" + row.fault.kind});
    chipsim::ChipSim sim(options);
    const QString link = QString::fromStdString(sim.link());
    const CorbelleRun run = runCorbelle(sim, dir.path(),
                                        {QStringLiteral("isp"), link, QString::fromStdString(row.rate),
                                         QString::fromLatin1(kMac), QString::fromLatin1(kKey), QStringLiteral("fw.hex")},
                                        kTimeoutMs);
    const QString result = resultOf(run.record);
    const std::string transcript = sim.transcript();
    std::cout << row.name << ": " << run.record.trimmed().constData() << " after " << run.recordMs
              << " ms, Corbelle's own time " << run.ownMs << " ms, " << run.releaseToRecordMs
              << " ms after the release" << std::endl;
    ASSERT_TRUE(result == QLatin1String("SUCCESS") || result == QLatin1String("FAIL")) << run.out.constData();

    const Heard heard = heardBy(transcript, row.word);
    if (row.word.empty()) {
        // The table crosses every word the run sends.
        EXPECT_EQ(result, QLatin1String("SUCCESS")) << run.out.constData() << transcript;
        std::set<std::string> words;
        for (const std::string &unit : sim.commands())
            words.insert(wordOf(unit));
        const std::vector<std::string> expected = stationWords(row.model, row.rate);
        EXPECT_EQ(words, std::set<std::string>(expected.begin(), expected.end())) << transcript;
    } else {
        EXPECT_GE(heard.faulted, 0) << "the fault never fired\n" << transcript;
    }

    if (result == QLatin1String("FAIL")) {
        // Timed by Corbelle's own clock, which leaves out its start-up as its time-out does.
        ASSERT_GE(run.ownMs, 0) << "no time in Corbelle's log\n" << run.out.constData();
        EXPECT_LE(run.ownMs, writeRunLimitMs(kTimeoutMs)) << run.out.constData();
        return;
    }
    std::vector<std::string> wrong;
    if (sim.flash(0x9000, image.size()) != image)
        wrong.push_back("the image is not in the flash");
    if (sim.word(0x4000) != 0xf6e5d4c3u || sim.word(0x4004) != 0x0000b2a1u)
        wrong.push_back("the MAC words are wrong");
    if (sim.flash(0x4010, 16) != bytesOf(kKey))
        wrong.push_back("the key words are wrong");
    if (withholdsTheStep(row) && heard.faulted >= 0 && !triedAgain(heard))
        wrong.push_back("the chip's " + std::string(row.fault.kind) + " to \"" + heard.units[size_t(heard.faulted)]
                        + "\" was not tried again before the run went on");
    if (!wrong.empty()) {
        falseSuccesses.push_back(row.name);
        std::string why;
        for (const std::string &w : wrong)
            why += "\n  " + w;
        ADD_FAILURE() << "false SUCCESS in row " << row.name << ":" << why << "\nchip transcript:\n" << transcript;
    }
}

INSTANTIATE_TEST_SUITE_P(CorbelleFaultMatrix, Rows, ::testing::ValuesIn(matrixRows()),
                         [](const ::testing::TestParamInfo<MatrixRow> &info) { return info.param.name; });

struct TimeOutRow
{
    const char *operation;
    QStringList values; // after the port
};

void PrintTo(const TimeOutRow &row, std::ostream *os) { *os << row.operation; }

const TimeOutRow kTimeOutRows[] = {
    {"isp", {QString(), QString::fromLatin1(kMac), QString::fromLatin1(kKey), QStringLiteral("fw.hex")}},
    {"ispretainaddr", {QString(), QStringLiteral("4000-5000"), QStringLiteral("fw.hex")}},
};

class TimeOut : public ::testing::TestWithParam<TimeOutRow>
{
};

TEST_P(TimeOut, EndsAWriteRunWhileTheToolStillWaits)
{
    // Silent to the rate change and to the download's first word: the tool waits out two
    // replies of 4 s each, far longer than this time-out.
    constexpr int kShortTimeoutMs = 3000;
    const TimeOutRow &row = GetParam();
    QTemporaryDir dir;
    writeImage(dir.filePath(QStringLiteral("fw.hex")));
    chipsim::ChipSim sim({"--fault", "uarts:1:silent", "--fault", "cpnum:1:silent"});
    const QStringList rest = QStringList{QString::fromLatin1(row.operation), QString::fromStdString(sim.link())}
                             + row.values;
    const CorbelleRun run = runCorbelle(sim, dir.path(), rest, kShortTimeoutMs);
    std::cout << row.operation << ": " << run.record.trimmed().constData() << " after " << run.recordMs
              << " ms, Corbelle's own time " << run.ownMs << " ms" << std::endl;
    EXPECT_EQ(run.record.toStdString(), "{\"result\":\"FAIL\",\"reason\":\"\\u8d85\\u65f6\"}\n") << run.out.constData();
    // On the chip's clock: Sleetwick opens the port after its start, where the time-out begins,
    // and lets go of it when Corbelle stops it, so the time between bounds the time-out.
    const double opened = sim.eventTime(" ! tool opened the port");
    if (opened < 0) {
        // A starved machine's Sleetwick can still be starting when the time-out stops it.
        std::cout << row.operation << ": the time-out came before the tool reached the chip" << std::endl;
        return;
    }
    const double closed = sim.eventTime(" ! tool closed the port", opened);
    ASSERT_GE(closed, 0) << sim.transcript();
    EXPECT_LE(qint64((closed - opened) * 1000), writeRunLimitMs(kShortTimeoutMs)) << sim.transcript();
}

INSTANTIATE_TEST_SUITE_P(CorbelleFaultMatrix, TimeOut, ::testing::ValuesIn(kTimeOutRows),
                         [](const ::testing::TestParamInfo<TimeOutRow> &info) { return info.param.operation; });

} // namespace
