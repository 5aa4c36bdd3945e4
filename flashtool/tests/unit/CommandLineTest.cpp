/*
 * Checks the text parsers behind the command line: hexadecimal input into bytes, a typed line into
 * a kind and its data, and the list of earlier lines. The three parts are tested separately, each
 * mostly by a table of inputs and exact results. Refused hexadecimal input must come with its
 * reason and without any bytes.
 */
#include "hci/CommandLine.h"
#include "hci/HexInput.h"

#include <gtest/gtest.h>

// parseHexNumbers() accepts a lone digit as one byte, so "2" gives 02, while longer words are
// split into pairs. parseHexPairs() insists on an even number of digits in each word, but blanks
// may fall between any two pairs: "0103 0C00" and "01 030C 00" both parse.
TEST(HexInput, NumbersAndPairsGiveExactlyTheTypedBytes)
{
    const struct
    {
        const char* text;
        bool pairs;  // parseHexPairs, else parseHexNumbers
        const char* bytes;
    } table[] = {
        {"01 2 ff", false, "0102ff"},
        {"0102", false, "0102"},  // never the single byte 02
        {"00", false, "00"},
        {"01 030C 00", true, "01030c00"},
        {"0103 0C00", true, "01030c00"},
        {"aB", true, "ab"},
    };
    for (const auto& row : table) {
        const QString text = QString::fromLatin1(row.text);
        const HexInput got = row.pairs ? parseHexPairs(text) : parseHexNumbers(text);
        EXPECT_TRUE(got.ok) << row.text << " " << got.error.toStdString();
        EXPECT_EQ(got.bytes.toHex(), QByteArray(row.bytes)) << row.text;
    }
}

// Bytes must be empty on refusal, even when earlier words were good, as in "01 0x02". "102" fails
// in both notations because its digits cannot be paired, while a lone "1" is refused only as
// pairs.
TEST(HexInput, BadTextIsRefusedWithItsReason)
{
    const struct
    {
        const char* text;
        bool pairs;
        const char* error;
    } table[] = {
        {"", false, "no data"},
        {"", true, "no data"},
        {"zz", false, "\"zz\" is not hexadecimal"},
        {"01 0x02", false, "\"0x02\" is not hexadecimal"},
        {"01  02", false, "two blanks in a row or a blank at an end"},
        {"01 ", true, "two blanks in a row or a blank at an end"},
        {"102", false, "\"102\" has an odd number of digits"},
        {"1 2", true, "\"1\" has an odd number of digits"},
        {"010", true, "\"010\" has an odd number of digits"},
    };
    for (const auto& row : table) {
        const QString text = QString::fromLatin1(row.text);
        const HexInput got = row.pairs ? parseHexPairs(text) : parseHexNumbers(text);
        EXPECT_FALSE(got.ok) << row.text;
        EXPECT_TRUE(got.bytes.isEmpty()) << row.text;
        EXPECT_EQ(got.error, QString::fromLatin1(row.error)) << row.text;
    }
}

// The word before the first comma decides the kind. It may be all upper or all lower case with
// blanks around it, but "Uarth" is Unknown, and Unknown carries no data. Hex data ends at the next
// comma; Ascii data is what the first pair of quotes encloses, or the rest of the line if the
// quote stays open.
TEST(CommandLine, PrefixChoosesTheKindAndTheDataIsCut)
{
    const struct
    {
        const char* line;
        CommandKind kind;
        const char* data;
    } table[] = {
        {"uartf, 01 030C 00 ", CommandKind::Frame, "01 030C 00"},
        {"UARTF,0103 0C00", CommandKind::Frame, "0103 0C00"},
        {" UARTH , 01 2 ff, ignored", CommandKind::Hex, "01 2 ff"},
        {"uarth, 0102", CommandKind::Hex, "0102"},
        {"UARTA, \"ver\" rest, \"x\"", CommandKind::Ascii, "ver"},
        {"uarta, \"open", CommandKind::Ascii, "open"},
        {"CLI, reset->info", CommandKind::Cli, "reset->info"},
        {"cli,a", CommandKind::Cli, "a"},
        {"Uarta, \"ver\"", CommandKind::Unknown, ""},
        {"Uarth, 01", CommandKind::Unknown, ""},
        {"hello", CommandKind::Unknown, ""},
    };
    for (const auto& row : table) {
        const CommandLine got = parseCommandLine(QString::fromLatin1(row.line));
        EXPECT_EQ(got.kind, row.kind) << row.line;
        EXPECT_EQ(got.data, QString::fromLatin1(row.data)) << row.line;
    }
}

// Blank entries and the copy of the current text are left out, and the others keep their order.
TEST(CommandLine, HistoryKeepsTheCurrentTextFirstAndTenEarlierEntries)
{
    EXPECT_EQ(commandHistory("b", {"quit", "", "a", "b"}), QStringList({"b", "quit", "a"}));
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QString::number(i);
    QStringList expected{"new"};
    // Of the twelve entries 0 to 11 only the first ten follow the new one, eleven lines in all.
    for (int i = 0; i < 10; ++i)
        expected << QString::number(i);
    EXPECT_EQ(commandHistory("new", many), expected);
    // An earlier copy of the current text counts among the ten and is dropped.
    EXPECT_EQ(commandHistory("1", many).size(), 10);
}
