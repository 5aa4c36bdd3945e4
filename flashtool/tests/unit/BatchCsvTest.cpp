/*
 * Feeds small CSV texts to the batch loader and compares the lines, messages and complete flag it
 * returns, then turns single entries into register address and value pairs. The loader's lines are
 * what csvLineText prints and csvEntryWords splits, while the line selection parser is checked
 * alone, as it needs only a text and a count. The error, selection and word tests walk tables of
 * cases, and their loops stream the case so that a failure names its row.
 */
#include "core/BatchCsv.h"

#include <gtest/gtest.h>

namespace {

// Joins each pair as "address=value", so all words of an entry compare as one string list, order
// included.
QStringList words(const CsvEntry& e)
{
    QStringList out;
    for (const RegisterWord& w : csvEntryWords(e))
        out << w.first + "=" + w.second;
    return out;
}

}  // namespace

TEST(BatchCsv, WorkedExampleLoadsDisplaysAndGivesItsWords)
{
    const CsvLoadResult r = parseBatchCsv("SN,MAC,#NAME\n4010-0,4000-M,4020-S\n1234,11-22-33-44-55-66,AB\n");
    ASSERT_TRUE(r.complete);
    EXPECT_TRUE(r.messages.isEmpty());
    ASSERT_EQ(r.lines.size(), 1);
    const CsvLine& line = r.lines.at(0);
    ASSERT_EQ(line.size(), 3);
    EXPECT_EQ(line.at(0).val, "00001234");
    EXPECT_EQ(line.at(1).val, "112233445566");
    EXPECT_EQ(line.at(2).name, "NAME");
    EXPECT_EQ(line.at(2).val, "AB");
    EXPECT_EQ(words(line.at(0)), QStringList({"4010=00001234"}));
    EXPECT_EQ(words(line.at(1)), QStringList({"4000=66554433", "4004=2211"}));
    // The first character takes the lowest byte: "AB" is 41 42 in hex, which gives 00004241.
    EXPECT_EQ(words(line.at(2)), QStringList({"4020=00004241"}));
    EXPECT_EQ(csvLineText(line, 1),
              "Current line number: 1 \n\n"
              "NO. 1  Name:         SN,  Addr: 04010,  End: 0,  Val: 00001234 \n"
              "NO. 2  Name:        MAC,  Addr: 04000,  End: M,  Val: 112233445566 \n"
              "NO. 3  Name:       NAME,  Addr: 04020,  End: S,  Val: AB,  Hex: 4142\n");
}

TEST(BatchCsv, LoadingSkipsCommentsAndEmptyLinesAndPadsValues)
{
    // "x,//y" yields no line although its slashes start in the second cell, and neither does the
    // comment with leading blanks.
    const CsvLoadResult r = parseBatchCsv(
        "A,B,C\r\n4010-0,4100-M,4000-x\r\n123456789,ABC,1122334455\r\n  // comment\r\nx,//y\r\n"
        "\r\n   \r\n");
    ASSERT_TRUE(r.complete);
    ASSERT_EQ(r.lines.size(), 2);  // the blank-only line is a data line of one field
    // Nine digits grow on the left to sixteen, two full words. The M value ABC is filled on the
    // right instead, to ABC00000.
    EXPECT_EQ(r.lines.at(0).at(0).val, "0000000123456789");
    EXPECT_EQ(r.lines.at(0).at(1).val, "ABC00000");
    EXPECT_EQ(r.lines.at(0).at(2).val, "001122334455");
    EXPECT_EQ(r.lines.at(1).size(), 1);
    EXPECT_EQ(r.lines.at(1).at(0).val, "00000   ");
}

TEST(BatchCsv, FormatErrorsStopLoadingAndKeepEarlierLines)
{
    const struct {
        const char* name;
        QByteArray text;
        int lines;
        QStringList messages;
        bool complete;
    } cases[] = {
        {"one line", "A,B", 0, {"csv file line number must larger than 2! "}, false},
        {"more cells than names", "A\n4010-0,4014-0\n1", 0, {"csv file missing column at line 2"}, false},
        {"more fields than names", "A,B\n4010-0,4014-0\n1,2\n// c\n1,2,3\n4,5\n", 1,
         {"csv file missing column at line 5"}, false},
        {"field without an address cell", "A,B\n4010-0\n1\n1,2\n", 1, {"csv file missing column at line 4"}, false},
        {"address cell without a dash", "A,B\n4010-0,4014\n1\n1,2\n", 1,
         {"csv file error Address format at col 2"}, false},
        {"address cell with two dashes", "A\n40-10-0\n1\n", 0, {"csv file error Address format at col 1"}, false},
        {"unaligned address is only a warning", "A,B\n4010-0,4011-0\n1,2\n3,4\n", 2,
         {"Input flash address is not valid, line number is 3 col is 2",
          "Input flash address is not valid, line number is 4 col is 2"},
         true},
        {"names and addresses only", "A\n4010-0\n", 0, {}, true},
    };
    for (const auto& c : cases) {
        const CsvLoadResult r = parseBatchCsv(c.text);
        EXPECT_EQ(r.lines.size(), c.lines) << c.name;
        EXPECT_EQ(r.messages, c.messages) << c.name;
        EXPECT_EQ(r.complete, c.complete) << c.name;
    }
}

TEST(BatchCsv, LineSelectionParsing)
{
    // Positions count from zero and keep the typed order and repeats. An empty part ends the
    // parsing, so "1,,2" gives position 0 only, while "2-4" of three lines keeps 1 and 2 and sets
    // the flag.
    const struct {
        const char* text;
        int count;
        QList<int> positions;
        bool outOfIndex;
    } cases[] = {
        {"1-5, 8", 10, {0, 1, 2, 3, 4, 7}, false},
        {"3,1,3", 3, {2, 0, 2}, false},
        {"5-3", 10, {}, false},
        {"2-4", 3, {1, 2}, true},
        {"1,,2", 3, {0}, true},
        {"1,", 3, {0}, true},
        {"", 3, {}, false},
        {" 2 ", 3, {1}, false},
        {"0", 3, {}, true},
    };
    for (const auto& c : cases) {
        const LineSelection s = parseLineNumbers(c.text, c.count);
        EXPECT_EQ(s.positions, c.positions) << c.text;
        EXPECT_EQ(s.outOfIndex, c.outOfIndex) << c.text;
    }
}

TEST(BatchCsv, RegisterWordsByColumnKind)
{
    // The "0" column takes its low word from the right end: 0000000123456789 puts 23456789 at 4040
    // and 00000001 at 4044. Four S characters are followed by a zero word, three or fewer are not.
    const struct {
        CsvEntry entry;
        QStringList words;
    } cases[] = {
        {{"", "4000", "M", "112233445566"}, {"4000=66554433", "4004=2211"}},
        {{"", "4000", "", "112233445566"}, {"4000=11223344", "4004=5566"}},
        {{"", "4020", "S", "ABCD"}, {"4020=44434241", "4024=00000000"}},
        {{"", "4020", "S", "ABCDE"}, {"4020=44434241", "4024=00000045"}},
        {{"", "4020", "S", ""}, {"4020=00000000"}},
        {{"", "4030", "M", "1122334455667788"}, {"4030=44332211", "4034=88776655"}},
        {{"", "4030", "M", ""}, {}},
        {{"", "4040", "0", "0000000123456789"}, {"4040=23456789", "4044=00000001"}},
        {{"", "4040", "0", ""}, {}},
        {{"", "fffc", "0", "1111111122222222"}, {"fffc=22222222", "10000=11111111"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(c.entry), c.words) << c.entry.addr.toStdString() << " " << c.entry.val.toStdString();

    // Starts as false, so the check below proves that the call set it for the seven-byte value.
    bool macInvalid = false;
    EXPECT_TRUE(csvEntryWords({"", "4000", "M", "11223344556677"}, &macInvalid).isEmpty());
    EXPECT_TRUE(macInvalid);
}
