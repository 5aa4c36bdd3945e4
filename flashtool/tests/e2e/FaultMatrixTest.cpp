// Every command word of the station run against every answer fault of the chip: a run
// that reports success earned it (every step answered, image, MAC and key right, chip back
// at 115200), and a run that fails ends soon after the fault (back at 115200 when a refused
// download step left the chip at its prompt).
//
// FAULT_MATRIX=full crosses every word with every fault at both rates and for both chip
// models. Without it the suite keeps to 1500000 baud and the first model, and to every third
// row of that cross (each word and each fault still appear), which CI can afford. Rows run a
// few at a time (FAULT_MATRIX_JOBS, default 4): most of a failing row is a wait.
//
// The batch job (-f with one CSV line, then the image) crosses its "ufifo3 " and each of its
// register words with a refusal, silence and a bare "#OK>>:": "Write registers successfully!"
// only where every word is in the chip and a withheld step was tried again. CI runs a few of
// these rows, FAULT_MATRIX=full all of them.
#include "SleetwickE2eSupport.h"
#include "ImageGen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

const qint64 kTimeoutMs = 4000;  // the time-out field's default
const char* const kMac = "112233445566";
const char* const kKey = "00112233445566778899aabbccddeeff";

struct MatrixRow
{
    bool batch;  // the batch job instead of the station run
    std::string word;
    int occurrence;
    std::string fault;  // chipsim's fault kind
    std::string label;  // the kind in the row's name
    quint32 rate;
    int model;

    std::string rule() const { return word + ':' + std::to_string(occurrence) + ':' + fault; }
    std::string name() const
    {
        return (batch ? std::string("batch") : "m" + std::to_string(model) + "_b" + std::to_string(rate)) + '_' + word
               + std::to_string(occurrence) + '_' + label;
    }
};

void PrintTo(const MatrixRow& row, std::ostream* os)
{
    *os << row.rule() << " at " << row.rate << " on " << row.model;
}

// The words of the station run in their order, with the occurrence of each that the run
// sends: the chip-model read comes before and after every rate change on the first model.
std::vector<std::pair<std::string, int>> stationWords(quint32 rate, int model)
{
    const bool first = model == 3412;
    std::vector<std::pair<std::string, int>> words = {{"er512", 1}, {"rdrev", 1}};
    if (first && rate > 921600)
        words.push_back({"clock48", 1});
    words.push_back({"uarts", 1});
    if (first)
        words.push_back({"rdrev", 2});
    for (const char* w : {"cpnum", "cpbin", "image", "checksum", "ufifo"})
        words.push_back({w, 1});
    words.push_back({first ? "wrrsd" : "write", 1});
    words.push_back({"rdreg", 1});
    // The closing return to 115200.
    words.push_back({"rdrev", first ? 3 : 2});
    words.push_back({"uarts", 2});
    if (first)
        words.push_back({"rdrev", 4});
    return words;
}

// The batch job at 115200 (no chip-model read, so plain "write" words): its preamble and the
// two words of its CSV line, each written and read back.
std::vector<MatrixRow> batchRows(bool full)
{
    const std::set<std::string> ciShare = {"ufifo1_er", "ufifo1_silent", "write1_er",
                                           "rdreg1_replyOk", "write2_silent", "rdreg2_er"};
    const std::vector<std::pair<std::string, std::string>> faults = {
        {"er", "er"}, {"silent", "silent"}, {"reply=#OK>>:", "replyOk"}};
    std::vector<MatrixRow> rows;
    for (const auto& [word, occurrence] : std::vector<std::pair<std::string, int>>{
             {"ufifo", 1}, {"write", 1}, {"rdreg", 1}, {"write", 2}, {"rdreg", 2}})
        for (const auto& [fault, label] : faults)
            if (full || ciShare.count(word + std::to_string(occurrence) + '_' + label))
                rows.push_back({true, word, occurrence, fault, label, 115200, 3412});
    return rows;
}

std::vector<MatrixRow> matrixRows()
{
    const bool full = qgetenv("FAULT_MATRIX") == "full";
    const std::vector<quint32> rates = full ? std::vector<quint32>{115200, 1500000} : std::vector<quint32>{1500000};
    const std::vector<int> models = full ? std::vector<int>{3412, 3402} : std::vector<int>{3412};
    const std::vector<std::pair<std::string, std::string>> faults = {
        {"er", "er"},     {"silent", "silent"},   {"late", "late"},   {"split", "split"},
        {"cut", "cut"},   {"garbage", "garbage"}, {"nul", "nul"},     {"hangup", "hangup"},
        {"reply=#OK>>:", "replyOk"}, {"reply=by hex mode:\\n", "replyRequest"}};
    std::vector<MatrixRow> rows;
    int cell = 0;
    auto add = [&](const MatrixRow& row) {
        if (full || cell++ % 3 == 0)
            rows.push_back(row);
    };
    for (int model : models)
        for (quint32 rate : rates)
            for (const auto& [word, occurrence] : stationWords(rate, model)) {
                for (const auto& [fault, label] : faults)
                    add({false, word, occurrence, fault, label, rate, model});
                if (word == "image")
                    add({false, word, occurrence, "badsum", "badsum", rate, model});
                if (word == "rdreg")
                    add({false, word, occurrence, "mismatch", "mismatch", rate, model});
                ++cell;  // the next word starts on another fault
            }
    for (const MatrixRow& row : batchRows(full))
        rows.push_back(row);
    return rows;
}

// What one row's run left: its output, its timing and what the chip holds.
struct RowOutcome
{
    int exitCode = -1;
    QStringList out;
    std::string transcript;
    qint64 faultMs = -1;  // when the fault fired, by the chip's clock
    qint64 endedMs = -1;  // when the tool last let go of the port, by the same clock
    bool imageExact = false;
    bool macAndKeyRight = false;
    bool batchWordsRight = false;
    quint32 chipBaud = 0;
};

// The batch job's CSV line and the words it puts in the chip.
const char* const kBatchCsv = "SN,NAME\n5000-0,5010-S\n1234abcd,AB\n";

bool batchWordsInChip(const chipsim::ChipSim& sim)
{
    return sim.word(0x5000) == 0x1234abcdu && sim.word(0x5010) == 0x4241u;
}

const std::vector<mkimage::Segment>& imageSegments()
{
    static const std::vector<mkimage::Segment> segments =
        mkimage::makeSegments({{0x1FFF4800, 0x1800}, {0x1FFF0000, 0x240}}, 11);
    return segments;
}

// The flash addresses of the segments: the first at 9000, each next one page past the last.
bool imageInFlash(const chipsim::ChipSim& sim)
{
    quint32 flash = 0x9000;
    for (const mkimage::Segment& s : imageSegments()) {
        if (sim.flash(flash, s.bytes.size()) != s.bytes)
            return false;
        flash += (quint32(s.bytes.size()) & ~0xFFFu) + 0x1000;
    }
    return true;
}

bool macAndKeyInFlash(const chipsim::ChipSim& sim)
{
    const QByteArray mac = QByteArray::fromHex(kMac);
    const std::vector<uint8_t> macWords = {uint8_t(mac[2]), uint8_t(mac[3]), uint8_t(mac[4]), uint8_t(mac[5]),
                                           uint8_t(mac[0]), uint8_t(mac[1]), 0, 0};
    const QByteArray key = QByteArray::fromHex(kKey);
    return sim.flash(0x4000, 8) == macWords && sim.flash(0x4010, 16) == std::vector<uint8_t>(key.begin(), key.end());
}

// The commands the chip received in order, as its transcript quotes them, and the indexes
// of those it refused with "#ER" (the second model's "#ER" to "rdrev " is its answer).
struct Heard
{
    std::vector<std::string> commands;
    std::vector<size_t> refused;
};

Heard heard(const std::string& transcript)
{
    Heard h;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(' ');
        if (line.compare(at, 3, " < ") == 0)
            h.commands.push_back(line.substr(at + 3));
        else if (line.compare(at, 3, " > ") == 0 && line.find("#ER") != std::string::npos && !h.commands.empty()
                 && h.commands.back() != "\"rdrev \"")
            h.refused.push_back(h.commands.size() - 1);
    }
    return h;
}

// The register word a command belongs to (its address), or the command itself.
std::string stepOf(const std::string& quoted)
{
    const std::string command = quoted.substr(1, quoted.size() - 2);
    if (command.size() < 5)
        return command;
    const std::string word = command.substr(0, 5);
    const QString address = QString::fromStdString(command.substr(5, command.find(' ') - 5));
    if (word == "write" || word == "wrrsd")
        return address.toStdString();
    if (word == "rdreg")
        return QString::number(address.toUInt(nullptr, 16) & ~0x11000000u, 16).toStdString();
    return command;
}

// True when the command at `index` was sent again before the run went on to another step.
bool triedAgain(const Heard& h, size_t index)
{
    for (size_t i = index + 1; i < h.commands.size(); ++i) {
        if (h.commands[i] == h.commands[index])
            return true;
        if (stepOf(h.commands[i]) != stepOf(h.commands[index]))
            return false;
    }
    return false;
}

// Refusals that the tool let stand: all but those of a word it tried again.
int refusals(const std::string& transcript)
{
    const Heard h = heard(transcript);
    return int(std::count_if(h.refused.begin(), h.refused.end(), [&](size_t i) { return !triedAgain(h, i); }));
}

// The index of the command the row's fault hit, or -1.
long faultedCommand(const std::string& transcript, const MatrixRow& row)
{
    std::istringstream in(transcript);
    long commands = 0;
    const std::string fired = " ! fault " + row.word + " #" + std::to_string(row.occurrence) + ' ';
    for (std::string line; std::getline(in, line);) {
        if (line.find(" < ") != std::string::npos)
            ++commands;
        else if (line.find(fired) != std::string::npos)
            return commands - 1;
    }
    return -1;
}

struct Running
{
    MatrixRow row;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<chipsim::ChipSim> sim;
    std::unique_ptr<QProcess> process;
    qint64 startedMs = 0;
};

class FaultMatrix : public ::testing::TestWithParam<MatrixRow>
{
public:
    // Runs every row this process will test before the first one is judged.
    static void SetUpTestSuite()
    {
        ensureApplication();
        std::map<std::string, MatrixRow> byName;
        for (const MatrixRow& r : matrixRows())
            byName[r.name()] = r;
        std::deque<MatrixRow> queue;
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        for (int i = 0; suite && i < suite->total_test_count(); ++i) {
            const ::testing::TestInfo* info = suite->GetTestInfo(i);
            const std::string name = info->name();
            const auto row = byName.find(name.substr(name.find('/') + 1));
            if (info->should_run() && row != byName.end())
                queue.push_back(row->second);
        }
        imageFolder = std::make_unique<QTemporaryDir>();
        imagePath = imageFolder->filePath(QStringLiteral("image.hex"));
        std::ofstream(imagePath.toStdString()) << mkimage::toIntelHex(imageSegments());
        runAll(queue);
    }
    static void TearDownTestSuite()
    {
        std::printf("fault matrix: %d rows, %d false successes\n", rows, falseSuccesses);
        std::fflush(stdout);
        outcomes.clear();
        imageFolder.reset();
    }

protected:
    static void runAll(std::deque<MatrixRow>& queue)
    {
        const int jobs = qMax(1, qEnvironmentVariableIsSet("FAULT_MATRIX_JOBS") ? qEnvironmentVariableIntValue("FAULT_MATRIX_JOBS") : 4);
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<Running>> running;
        while (!queue.empty() || !running.empty()) {
            while (!queue.empty() && int(running.size()) < jobs) {
                running.push_back(start(queue.front(), clock));
                queue.pop_front();
            }
            delay(2);
            for (auto it = running.begin(); it != running.end();) {
                Running& r = **it;
                const bool overdue = clock.elapsed() - r.startedMs > chipsim::kHangMs;
                if (r.process->state() != QProcess::NotRunning && !overdue) {
                    ++it;
                    continue;
                }
                collect(r);
                it = running.erase(it);
            }
        }
    }

    static std::unique_ptr<Running> start(const MatrixRow& row, const QElapsedTimer& clock)
    {
        auto r = std::make_unique<Running>();
        r->row = row;
        r->folder = std::make_unique<QTemporaryDir>();
        r->startedMs = clock.elapsed();
        r->sim = std::make_unique<chipsim::ChipSim>(
            std::vector<std::string>{"--model", std::to_string(row.model), "--fault", row.rule()});
        const QString link = QString::fromStdString(r->sim->link());
        r->process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SLEETWICK_EXTRA_PORTS"), link);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        r->process->setProcessEnvironment(env);
        r->process->setWorkingDirectory(r->folder->path());
        r->process->setProcessChannelMode(QProcess::MergedChannels);
        r->process->setStandardOutputFile(r->folder->filePath(QStringLiteral("out.txt")));
        if (row.batch) {
            const QString csv = r->folder->filePath(QStringLiteral("batch.csv"));
            std::ofstream(csv.toStdString()) << kBatchCsv;
            r->process->start(QStringLiteral(SLEETWICK_BIN),
                              {"-P", link, "-f", csv, "-l", "1", "-R", "1FFF4800", "-w", imagePath});
        } else {
            r->process->start(QStringLiteral(SLEETWICK_BIN),
                              {"-P", link, "-u", QString::number(row.rate), "-R", "1FFF4800", "-m", kMac, "-k", kKey,
                               "-w", imagePath});
        }
        return r;
    }

    static void collect(Running& r)
    {
        RowOutcome o;
        if (r.process->state() != QProcess::NotRunning) {
            r.process->kill();
            r.process->waitForFinished(chipsim::kHangMs);
        } else {
            o.exitCode = r.process->exitStatus() == QProcess::NormalExit ? r.process->exitCode() : -1;
        }
        QFile out(r.folder->filePath(QStringLiteral("out.txt")));
        if (out.open(QIODevice::ReadOnly))
            o.out = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'));
        o.transcript = r.sim->transcript();
        const double fired = r.sim->eventTime(" ! fault ");
        o.faultMs = fired < 0 ? -1 : qint64(fired * 1000);
        const double released = fired < 0 ? -1 : r.sim->releasedAt(fired);
        o.endedMs = released < 0 ? -1 : qint64(released * 1000);
        o.imageExact = imageInFlash(*r.sim);
        o.macAndKeyRight = macAndKeyInFlash(*r.sim);
        o.batchWordsRight = batchWordsInChip(*r.sim);
        o.chipBaud = r.sim->baud();
        outcomes[r.row.name()] = o;
    }

    static std::map<std::string, RowOutcome> outcomes;
    static std::unique_ptr<QTemporaryDir> imageFolder;
    static QString imagePath;
    static int rows;
    static int falseSuccesses;
};

std::map<std::string, RowOutcome> FaultMatrix::outcomes;
std::unique_ptr<QTemporaryDir> FaultMatrix::imageFolder;
QString FaultMatrix::imagePath;
int FaultMatrix::rows = 0;
int FaultMatrix::falseSuccesses = 0;

TEST_P(FaultMatrix, Row)
{
    const MatrixRow& row = GetParam();
    const auto found = outcomes.find(row.name());
    ASSERT_NE(found, outcomes.end());
    const RowOutcome& o = found->second;
    ++rows;
    const std::string context = row.rule() + "\n" + o.out.join(QLatin1Char('\n')).toStdString() + "\n" + o.transcript;
    // The row reaches its word: the fault fired.
    ASSERT_GE(o.faultMs, 0) << context;

    if (row.batch) {
        // The job writes no MAC or key: its register lines decide, and its status with them.
        if (!o.out.contains(QStringLiteral("Write registers successfully!"))) {
            EXPECT_TRUE(o.out.contains(QStringLiteral("Write registers failed!"))) << context;
            EXPECT_NE(o.exitCode, 0) << context;
            return;
        }
        EXPECT_EQ(o.exitCode, 0) << context;
        // A refusal, a silence or a read-back without a value withheld the step: the
        // success line needs it tried again.
        const bool withheld = row.fault != "reply=#OK>>:" || row.word == "rdreg";
        const long faulted = faultedCommand(o.transcript, row);
        const bool earned = refusals(o.transcript) == 0 && o.imageExact && o.batchWordsRight
                            && (!withheld || (faulted >= 0 && triedAgain(heard(o.transcript), size_t(faulted))));
        if (!earned)
            ++falseSuccesses;
        EXPECT_TRUE(earned) << context;
        return;
    }

    const bool succeeded = o.exitCode == 0 && o.out.contains(QStringLiteral("Write mac and key successfully!"));
    if (succeeded) {
        const bool earned = refusals(o.transcript) == 0 && row.fault != "badsum" && o.imageExact && o.macAndKeyRight
                            && o.chipBaud == 115200;
        if (!earned)
            ++falseSuccesses;
        EXPECT_EQ(refusals(o.transcript), 0) << context;
        EXPECT_NE(row.fault, "badsum") << context;
        EXPECT_TRUE(o.imageExact) << context;
        EXPECT_TRUE(o.macAndKeyRight) << context;
        EXPECT_EQ(o.chipBaud, 115200u) << context;
    } else {
        // A failed run says so by its status, and ends soon after the fault (the image's
        // checksum report has twice the time-out).
        EXPECT_NE(o.exitCode, 0) << context;
        const qint64 timeout = row.word == "image" ? 2 * kTimeoutMs : kTimeoutMs;
        ASSERT_GE(o.endedMs, o.faultMs) << context;
        EXPECT_LE(o.endedMs - o.faultMs, timeout + 2000) << context;
        // A refused download step leaves the chip at its prompt: the run still ends at 115200.
        if (row.fault == "er" && (row.word == "cpnum" || row.word == "cpbin" || row.word == "checksum")) {
            EXPECT_EQ(o.chipBaud, 115200u) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Station, FaultMatrix, ::testing::ValuesIn(matrixRows()),
                         [](const ::testing::TestParamInfo<MatrixRow>& info) { return info.param.name(); });

}  // namespace
