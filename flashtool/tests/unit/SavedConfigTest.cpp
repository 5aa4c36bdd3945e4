/*
 * Checks how page configurations are saved to and loaded from ini files, and how sequence rows
 * become runnable steps. The round-trip tests fill a config struct, pass it through toFile and
 * writeConfigFile, then read it with readConfigFile and convert it back. Other tests use a plain
 * QSettings or hand-written text on one side, so that a mistake made the same way in both
 * directions still shows. Paths are relative, so a test that touches files creates its
 * ScratchFolder before anything else.
 */
#include "app/SavedConfig.h"
#include "app/SequencePlan.h"
#include "core/TextUtils.h"
#include "SleetwickTestSupport.h"
#include "UnwritableFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace savedconfig;

namespace {

// Returns an empty array both for an empty file and for one that cannot be opened, so a caller
// comparing two reads must first make sure that one of them is not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

namespace savedconfig {

// EXPECT_EQ on whole row lists needs these operators. They sit in the rows' own namespace because
// the list's comparison finds them by argument-dependent lookup. A field added to a row type but
// not here would go unchecked in the round-trip tests.
bool operator==(const ImageRow& a, const ImageRow& b)
{
    return a.type == b.type && a.path == b.path && a.size == b.size && a.flaaddr == b.flaaddr && a.runaddr == b.runaddr;
}
bool operator==(const RegisterRow& a, const RegisterRow& b)
{
    return a.type == b.type && a.path == b.path && a.size == b.size && a.addr == b.addr && a.value == b.value;
}
bool operator==(const MultiRow& a, const MultiRow& b)
{
    return a.port == b.port && a.addr0 == b.addr0 && a.val0 == b.val0 && a.addr1 == b.addr1 && a.val1 == b.val1;
}

}  // namespace savedconfig

TEST(SavedConfig, ImageConfigurationsComeBackAsSaved)
{
    ScratchFolder folder;
    // Texts the settings format has to escape survive the round trip.
    const QString awkward[] = {QStringLiteral("C:\\fw\\app one.bin"), QStringLiteral("@start;x=1,\"q\""),
                               QStringLiteral("/tmp/m\u00fcnchen/\u6587\u4ef6.hex"), QString()};
    // Each pass saves under the same name, so from the second pass on the save also has to replace
    // an existing file.
    for (const QString& text : awkward) {
        ImageConfig config;
        config.timeout = QStringLiteral("300");
        config.hexfile = text;
        // The default row stands between two filled ones: comparing the whole list shows that it
        // keeps its place and the row after it does not move up.
        config.images = {ImageRow{1, text, QStringLiteral("1F000"), QStringLiteral("12000"), QStringLiteral("1FFF4000")},
                         ImageRow{}, ImageRow{0, QStringLiteral("b.bin"), QStringLiteral("10"), QStringLiteral("9000"),
                                              QStringLiteral("0")}};
        config.csvfile = text;
        config.cfgnum = QStringLiteral("1-3,5");
        config.isRepeat = true;
        // Here the awkward text goes through an array element as a register value, and the default
        // row comes last, where a reader could easily drop it.
        config.registers = {RegisterRow{3, QString(), QString(), QString(), QStringLiteral("112233445566")},
                            RegisterRow{2, QString(), QString(), QStringLiteral("5100"), text}, RegisterRow{}};
        QString error;
        // An assertion, because after a failed save the comparisons below would run against the
        // file of the previous pass.
        ASSERT_TRUE(writeConfigFile(configPath(QStringLiteral("job"), false), toFile(config), &error))
            << error.toStdString();
        const ImageConfig back = imageConfigFrom(readConfigFile(configPath(QStringLiteral("job"), false)));
        EXPECT_EQ(back.timeout, config.timeout);
        EXPECT_EQ(back.hexfile, config.hexfile);
        EXPECT_EQ(back.images, config.images);
        EXPECT_EQ(back.csvfile, config.csvfile);
        EXPECT_EQ(back.cfgnum, config.cfgnum);
        EXPECT_TRUE(back.isRepeat);
        EXPECT_EQ(back.registers, config.registers);
    }
}

TEST(SavedConfig, FileHoldsTheDocumentedSectionsAndKeys)
{
    ScratchFolder folder;
    SequenceConfig seq;
    seq.timeout = QStringLiteral("4000");
    // Rows count from 0 and file elements from 1, so rows 0 and 2 become elements 1 and 3.
    seq.rows = {SequenceRow{0, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("0")},
                SequenceRow{2, QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("100")}};
    QString error;
    ASSERT_TRUE(writeConfigFile(QStringLiteral("config/quenmar_seq1.ini"), toFile(seq), &error));
    QSettings raw(QStringLiteral("config/quenmar_seq1.ini"), QSettings::IniFormat);
    // QSettings keeps a key without a group in the [General] section and reads it by its bare
    // name, so the bare lookup serves as the fallback for the prefixed one.
    EXPECT_EQ(raw.value(QStringLiteral("General/timeout"), raw.value(QStringLiteral("timeout"))).toString(), "4000");
    // The size is the highest element number, not the number of rows: two rows, the last of them
    // at index 2, give 3.
    EXPECT_EQ(raw.value(QStringLiteral("seqlist/size")).toInt(), 3);
    EXPECT_EQ(raw.value(QStringLiteral("seqlist/1/file")).toString(), "A");
    EXPECT_FALSE(raw.contains(QStringLiteral("seqlist/2/file")));  // the gap of an empty row
    EXPECT_EQ(raw.value(QStringLiteral("seqlist/3/delay")).toString(), "100");
    // The hexfile key of the other pages must not turn up in a sequence file, not even with an
    // empty value.
    EXPECT_FALSE(raw.contains(QStringLiteral("hexfile")));
}

TEST(SavedConfig, SequenceElementsLoadByTheirKeys)
{
    ScratchFolder folder;
    {
        // QSettings writes its changes at the latest when it is destroyed. The inner block ends
        // its life before the file is read below.
        QSettings raw(QStringLiteral("s.ini"), QSettings::IniFormat);
        raw.setValue(QStringLiteral("seqlist/1/file"), QStringLiteral("A"));
        raw.setValue(QStringLiteral("seqlist/1/loop"), QStringLiteral("2"));
        raw.setValue(QStringLiteral("seqlist/1/delay"), QStringLiteral("5"));
        // Element 2 holds all three keys empty: nothing to show.
        raw.setValue(QStringLiteral("seqlist/2/file"), QString());
        raw.setValue(QStringLiteral("seqlist/2/loop"), QString());
        raw.setValue(QStringLiteral("seqlist/2/delay"), QString());
        // Element 3 was never written; element 4 lacks its delay.
        raw.setValue(QStringLiteral("seqlist/4/file"), QStringLiteral("B"));
        raw.setValue(QStringLiteral("seqlist/4/loop"), QStringLiteral("1"));
        raw.setValue(QStringLiteral("seqlist/size"), 4);
    }
    const SequenceConfig seq = sequenceConfigFrom(readConfigFile(QStringLiteral("s.ini")));
    // Of the four elements, only element 2 with its three empty texts is dropped, so elements 1, 3
    // and 4 arrive as rows 0, 2 and 3. The size is asserted because the lines below index into the
    // list.
    ASSERT_EQ(seq.rows.size(), 3);
    EXPECT_EQ(seq.rows[0].row, 0);
    EXPECT_EQ(seq.rows[0].file, "A");
    EXPECT_EQ(seq.rows[1].row, 2);  // the missing element shows as a row without a file
    EXPECT_TRUE(seq.rows[1].file.isEmpty());
    EXPECT_EQ(seq.rows[2].row, 3);
    EXPECT_EQ(seq.rows[2].file, "B");
    EXPECT_TRUE(seq.rows[2].delay.isEmpty());
}

TEST(SavedConfig, SeveralPortsConfigurationsComeBackAsSaved)
{
    ScratchFolder folder;
    MultiConfig config;
    config.timeout = QStringLiteral("1200");
    config.hexfile = QStringLiteral("/images/app.hex");
    // Three different values, so that two of these settings swapped on the way out or back would
    // be noticed.
    config.baudrate = 3;
    config.stopbits = 1;
    config.parity = 2;
    // Row 0 stands for all ports and has no port of its own, so its port is left empty here and no
    // key for it is expected in the file.
    config.rows = {MultiRow{QString(), QStringLiteral("5000"), QStringLiteral("1"), QString(), QString()},
                   MultiRow{QStringLiteral("/tmp/sim/ttySIM0"), QStringLiteral("5100"), QStringLiteral("AB"),
                            QStringLiteral("5200"), QStringLiteral("CD")},
                   MultiRow{}};
    QString error;
    ASSERT_TRUE(writeConfigFile(configPath(QStringLiteral("bench"), true), toFile(config), &error));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("config/bench.multi.ini")));
    const MultiConfig back = multiConfigFrom(readConfigFile(configPath(QStringLiteral("bench"), true)));
    EXPECT_EQ(back.timeout, config.timeout);
    EXPECT_EQ(back.hexfile, config.hexfile);
    EXPECT_EQ(back.baudrate, 3);
    EXPECT_EQ(back.stopbits, 1);
    EXPECT_EQ(back.parity, 2);
    EXPECT_EQ(back.rows, config.rows);
    QSettings raw(QStringLiteral("config/bench.multi.ini"), QSettings::IniFormat);
    EXPECT_FALSE(raw.contains(QStringLiteral("configlist/1/port")));  // row 0 is "ALL"
    EXPECT_TRUE(raw.contains(QStringLiteral("configlist/3/port")));   // an empty later row is still written
}

TEST(SavedConfig, MissingOrOutsizedFilesReadWithinBounds)
{
    ScratchFolder folder;
    // A missing file is no error for the reader: it gives a configuration without keys or arrays.
    const ConfigFile none = readConfigFile(QStringLiteral("config/none.ini"));
    EXPECT_TRUE(none.keys.isEmpty());
    EXPECT_TRUE(none.arrays.isEmpty());

    // An element count far past any table (as a damaged file may hold) reads only the
    // elements a page can show.
    QFile raw(QStringLiteral("big.ini"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // The text is written by hand because the size has to be a number too large for a 32-bit int.
    // In an ini file QSettings spells the group separator inside a key as a backslash, hence
    // 1\file for element 1.
    raw.write("[seqlist]\n1\\file=A\n1\\loop=1\n1\\delay=0\n5000\\file=B\nsize=17777777777777777\n");
    raw.close();
    const ConfigFile big = readConfigFile(QStringLiteral("big.ini"));
    EXPECT_LE(big.array(QStringLiteral("seqlist")).size(), kMaxElements);
    const SequenceConfig seq = sequenceConfigFrom(big);
    // The absurd size must not cost the good data: element 1 still loads.
    ASSERT_FALSE(seq.rows.isEmpty());
    EXPECT_EQ(seq.rows.first().file, "A");
}

TEST(SavedConfig, FailedSaveLeavesTheOldFileByteIdentical)
{
    ScratchFolder folder;
    ImageConfig first;
    first.timeout = QStringLiteral("100");
    first.hexfile = QStringLiteral("old.hex");
    QString error;
    const QString path = configPath(QStringLiteral("job"), false);
    ASSERT_TRUE(writeConfigFile(path, toFile(first), &error));
    const QByteArray before = readAll(path);
    // Without this check, two failed reads would compare as equal below and the test would pass
    // for nothing.
    ASSERT_FALSE(before.isEmpty());

    ImageConfig second = first;
    second.hexfile = QStringLiteral("new.hex");
    {
        // The lock object lives only in this block, so the checks after it and the removal of the
        // scratch folder happen once it is gone.
        UnwritableFolder locked(QStringLiteral("config"));
        // If the folder can still be written, the save would succeed and say nothing about
        // failure, so the test is skipped.
        if (!locked.active())
            GTEST_SKIP() << "this file system lets the test write into a locked folder";
        EXPECT_FALSE(writeConfigFile(path, toFile(second), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(readAll(path), before);
    // Hidden files are listed too, so that a temporary file left behind by the failed save would
    // show even under a dotted name.
    EXPECT_EQ(QDir(QStringLiteral("config")).entryList(QDir::Files | QDir::Hidden), QStringList{"job.ini"});
}

TEST(SavedConfig, NamesAreCheckedBeforeSaving)
{
    // The name "../job" breaks two rules and must be reported for its separator. A plain
    // configuration called "bench.multi" would be saved as bench.multi.ini, the very file the
    // several-ports page uses for "bench".
    const struct {
        const char* name;
        bool multi;
        const char* problem;  // empty: accepted
    } cases[] = {
        {"job", false, ""},
        {"quenmar_seq_nightly", false, ""},
        {"bench", true, ""},
        {"", false, "Save failed: File name is NULL!"},
        {"", true, "Save failed: File name is NULL!"},
        {"../job", false, "Save failed: File name must not contain a path separator!"},
        {"sub\\job", true, "Save failed: File name must not contain a path separator!"},
        {"..", false, "Save failed: File name must not contain \"..\"!"},
        {"a..b", true, "Save failed: File name must not contain \"..\"!"},
        {"bench.multi", false,
         "Save failed: File name must not end with \".multi\", the several-ports page uses it!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameProblem(QString::fromUtf8(c.name), c.multi), QString::fromUtf8(c.problem)) << c.name;
}

TEST(SavedConfig, PagesListTheirOwnFilesByName)
{
    ScratchFolder folder;
    QDir().mkpath(QStringLiteral("config"));
    // Opening for writing creates each file, and the temporary QFile closes it at once. The names
    // are out of order, b before a, so the expected lists also check the sorting.
    for (const char* name : {"b.ini", "a.ini", "bench.multi.ini", "quenmar_seq1.ini", ".hidden.ini", "x.multi.y.multi.ini",
                             "notes.txt"})
        QFile(QStringLiteral("config/") + QLatin1String(name)).open(QIODevice::WriteOnly);
    // The pattern *.ini also matches the *.multi.ini files, so configNames has to leave those out
    // itself.
    const QFileInfoList ini = listFiles(QStringLiteral("config"), {QStringLiteral("*.ini")});
    EXPECT_EQ(configNames(ini), QStringList({".hidden", "a", "b", "quenmar_seq1"}));
    const QFileInfoList multi = listFiles(QStringLiteral("config"), {QStringLiteral("*.multi.ini")});
    // Only the last .multi.ini is cut off: x.multi.y.multi.ini gives x.multi.y.
    EXPECT_EQ(multiConfigNames(multi), QStringList({"bench", "x.multi.y"}));
}

TEST(SequencePlan, RowsBecomeStepsByNameLoopAndDelay)
{
    const QVector<sequence::RowText> rows = {
        {"A", "1", "0"},     {"", "3", "10"},  // no configuration chosen
        {"B", "2", "250"},   {"C", "0", "5"},  // loop count 0
        {"D", "x", "5"},     {"E", "-2", "5"},  // not a number, negative
        {"F", " 2 ", "y"},   {"G", "1", "-7"},  // delay not a number or negative: none
    };
    // A missing name or an unusable loop count drops the row, while an unusable delay only becomes
    // 0. Spaces around a number are accepted, so " 2 " gives two runs.
    const QVector<sequence::Step> steps = sequence::plan(rows);
    ASSERT_EQ(steps.size(), 4);
    const struct {
        const char* name;
        int row;
        qint64 runs;
        // A step remembers the index of its source row, not its own position: B is the second step
        // but keeps row 2.
        int delay;
    } expected[] = {{"A", 0, 1, 0}, {"B", 2, 2, 250}, {"F", 6, 2, 0}, {"G", 7, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[i].name, expected[i].name);
        EXPECT_EQ(steps[i].row, expected[i].row);
        EXPECT_EQ(steps[i].runs, expected[i].runs);
        EXPECT_EQ(steps[i].delayMs, expected[i].delay);
    }
    // The runs add up over the steps: 1 + 2 + 2 + 1 = 6.
    EXPECT_EQ(sequence::runCount(steps), 6);
    // The third argument is the number of steps not run, and at 0 that part of the text is left
    // out.
    EXPECT_EQ(sequence::summary(2, 1, 0), "Sequence finished: 2 step(s) done, 1 failed.");
    EXPECT_EQ(sequence::summary(1, 1, 3), "Sequence finished: 1 step(s) done, 1 failed, 3 not run.");
}
