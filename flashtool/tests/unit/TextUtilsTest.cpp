/*
 * Checks the helpers for numbers, hex text, bytes, table cells and files. The pure functions run
 * through tables of inputs and expected results, with failing inputs beside good ones. The table
 * and file tests go step by step on one widget or folder, so each step relies on what the earlier
 * ones left there.
 */
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

#include "SleetwickTestSupport.h"

#include <QBuffer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>


// One text with the results of both the unsigned and the signed parser. The flags are separate
// because values from 80000000 to FFFFFFFF fit only the unsigned one. A failed parse must give 0.
struct HexCase {
    const char* text;
    quint32 u32;
    bool u32Ok;
    qint32 s32;
    bool s32Ok;
};

TEST(LenientNumbers, HexTextsParseWithBlanksAndPrefixAndFailToZero)
{
    const HexCase cases[] = {
        {"4000", 0x4000, true, 0x4000, true},
        {"  1ffF4000 ", 0x1FFF4000, true, 0x1FFF4000, true},
        {"0x9000", 0x9000, true, 0x9000, true},
        {" 0X2000", 0x2000, true, 0x2000, true},
        {"FFFFFFFF", 0xFFFFFFFF, true, 0, false},
        {"80000000", 0x80000000, true, 0, false},
        {"7FFFFFFF", 0x7FFFFFFF, true, 0x7FFFFFFF, true},
        {"100000000", 0, false, 0, false},
        {"00000000000a", 0xA, true, 0xA, true},
        {"", 0, false, 0, false},
        {"  ", 0, false, 0, false},
        {"0x", 0, false, 0, false},
        {"12 34", 0, false, 0, false},
        {"12g", 0, false, 0, false},
        {"-5", 0, false, 0, false},
    };
    for (const HexCase& c : cases) {
        // Starts as true, so a parser that leaves the flag alone on bad input fails the check.
        bool ok = true;
        EXPECT_EQ(parseHexU32(QString::fromLatin1(c.text), &ok), c.u32) << c.text;
        EXPECT_EQ(ok, c.u32Ok) << c.text;
        EXPECT_EQ(parseHexS32(QString::fromLatin1(c.text), &ok), c.s32) << c.text;
        EXPECT_EQ(ok, c.s32Ok) << c.text;
    }
}

TEST(LenientNumbers, DecimalAndTimeoutFields)
{
    // The timeout keeps the low 16 bits of the decimal value: 65536 becomes 0 and 65537 becomes 1.
    // Text that is not a number gives 0 in both functions.
    const struct {
        const char* text;
        qint64 value;
        quint16 timeout;
    } cases[] = {
        {"4000", 4000, 4000}, {" 25 ", 25, 25},     {"65536", 65536, 0}, {"65537", 65537, 1},
        {"abc", 0, 0},        {"", 0, 0},           {"12x", 0, 0},       {"0", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDecimal(QString::fromLatin1(c.text)), c.value) << c.text;
        EXPECT_EQ(parseTimeoutCount(QString::fromLatin1(c.text)), c.timeout) << c.text;
    }
}

TEST(LenientNumbers, StrictHexCheckRefusesBlanksPrefixesAndOtherCharacters)
{
    for (const char* good : {"0", "4000", "abcDEF09", "1FFF4000"})
        EXPECT_TRUE(isHexText(QString::fromLatin1(good))) << good;
    // Blanks and the 0x prefix are refused here although parseHexU32 takes them. "4000\n" is
    // listed because a pattern that merely ends in $ would let a final line end pass.
    for (const char* bad : {"", " 4000", "4000 ", "0x4000", "40 00", "400g", "4000\n", "-1"})
        EXPECT_FALSE(isHexText(QString::fromLatin1(bad))) << bad;
}

TEST(HexText, FormattingAndPadding)
{
    // The second argument counts bytes, so 2 means at least four digits; longer values are not
    // cut.
    EXPECT_EQ(toHexText(0x1A, 1), "1A");
    EXPECT_EQ(toHexText(0x123, 1), "123");
    EXPECT_EQ(toHexText(0xA, 2), "000A");
    // The zeros go before the sign: "-1A" has three characters and is filled up to four.
    EXPECT_EQ(toHexText(-0x1A, 2), "0-1A");
    EXPECT_EQ(padHexText("a", 2), "000A");
    EXPECT_EQ(padHexText("abcdef", 2), "ABCDEF");
    EXPECT_EQ(padHex("ab", 2), QByteArray("00ab"));
    EXPECT_EQ(padHex("abcde", 2), QByteArray("abcde"));
    // The second text times 0x400 plus the first gives the opcode: 8 and 3 make 2003. Text that is
    // not hex counts as 0, so "zz" and "1" make 0400.
    EXPECT_EQ(opcodeText("3", "8"), "2003");
    EXPECT_EQ(opcodeText("zz", "1"), "0400");
}

TEST(HexText, WordAndPairReversal)
{
    // swapHexWord works on exactly eight digits: "ABC" is filled to 00000ABC and turned into
    // BC0A0000, and digits after the eighth are dropped. reversePairs keeps the length and cuts
    // pairs from the left, so "ABC" is AB and C and becomes "CAB".
    const struct {
        const char* in;
        const char* swapped;
        const char* reversed;
    } cases[] = {
        {"12345678", "78563412", "78563412"},
        {"ABC", "BC0A0000", "C" "AB"},
        {"1234567890", "78563412", "9078563412"},
        {"", "00000000", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(swapHexWord(QString::fromLatin1(c.in)), QString::fromLatin1(c.swapped)) << c.in;
        EXPECT_EQ(reversePairs(QString::fromLatin1(c.in)), QString::fromLatin1(c.reversed)) << c.in;
    }
}

TEST(HexText, PairsToBytesDropAnOddTailAndReadBadPairsAsZero)
{
    EXPECT_EQ(hexPairToByte('a', 'F'), 0xAF);
    EXPECT_EQ(hexPairToByte('g', '1'), 0);
    EXPECT_EQ(hexTextToBytes("0102ff"), QByteArray("\x01\x02\xff", 3));
    EXPECT_EQ(hexTextToBytes("0102f"), QByteArray("\x01\x02", 2));
    // The bad pair becomes a zero byte and 41 is the letter A; the length is given because the
    // expected text starts with a NUL.
    EXPECT_EQ(hexTextToBytes("zz41"), QByteArray("\0A", 2));
    EXPECT_EQ(bytesToHexText(QByteArray("\x0a\xbc", 2)), "0ABC");
}

TEST(ByteHelpers, ReverseBitsAlignAndFifteenBitWord)
{
    EXPECT_EQ(reverseBytes("abc"), QByteArray("cba"));
    EXPECT_TRUE(reverseBytes(QByteArray()).isEmpty());
    // The first byte is the high one and the top bit is dropped: FF01 becomes 7F01.
    EXPECT_EQ(readUint15(QByteArray("\xff\x01", 2)), 0x7F01);
    EXPECT_TRUE(testBit(0x80, 7));
    EXPECT_FALSE(testBit(0x80, 6));
    const int aligned[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {7, 8}};
    for (auto& a : aligned)
        EXPECT_EQ(alignUp4(a[0]), a[1]);
}

TEST(TableHelpers, CellsItemsAndRowRemoval)
{
    ensureApplication();
    QTableWidget table(5, 3);
    // A new table has no items, so item() returns null, which both helpers must treat as empty.
    EXPECT_TRUE(isItemEmpty(table.item(0, 0)));
    EXPECT_EQ(itemText(table.item(0, 0)), "");
    setTableCell(&table, 1, 1, "abc", Qt::AlignCenter);
    EXPECT_FALSE(isItemEmpty(table.item(1, 1)));
    EXPECT_EQ(table.item(1, 1)->textAlignment(), int(Qt::AlignCenter));

    // The table takes ownership of the widget. The hex text of the cell is read from it without
    // colons and blanks.
    auto* edit = new QLineEdit("11:22 33:44:55:66");
    table.setCellWidget(2, 2, edit);
    EXPECT_EQ(cellHexText(&table, 2, 2), "112233445566");
    EXPECT_EQ(cellHexText(&table, 0, 0), "");

    // Switching editing off also clears the text of the cell.
    setCellEditable(&table, 1, 1, false);
    EXPECT_EQ(table.item(1, 1)->text(), "");
    EXPECT_FALSE(table.item(1, 1)->flags() & Qt::ItemIsEditable);
    // This cell had no item yet, so the helper has to create one.
    setCellEditable(&table, 3, 0, true);
    EXPECT_TRUE(table.item(3, 0)->flags() & Qt::ItemIsEditable);

    // The end row is not included: 3 to 3 removes nothing, and 1 to 4 removes rows 1, 2 and 3.
    removeTableRows(&table, 3, 3);
    EXPECT_EQ(table.rowCount(), 5);
    removeTableRows(&table, 1, 4);
    EXPECT_EQ(table.rowCount(), 2);
}

TEST(TextAndFiles, CaptureFindLineAndListFiles)
{
    // The group also matches the blank before 0x12, so the result shows that captures are trimmed.
    // A group the pattern lacks gives an empty text.
    EXPECT_EQ(captureText("rev = 0x12 ;", "rev =(\\s*0x\\w+)", 1), "0x12");
    EXPECT_EQ(captureText("rev = 0x12", "rev = (\\w+)", 2), "");
    EXPECT_EQ(captureText("nothing", "rev", 0), "");

    QByteArray data("first line\nkey=1\nkey=2\n");
    QBuffer buffer(&data);
    // Only the first matching line is returned, with its line end. The helper opens and closes the
    // device itself, so the same buffer can be searched again.
    EXPECT_EQ(findLineInFile(&buffer, "key"), "key=1\n");
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_EQ(findLineInFile(&buffer, "absent"), "");

    QTemporaryDir dir;
    for (const char* name : {"b.txt", "a.txt", ".h.txt", "c.csv"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder and a link whose names match the pattern must both be left out, while the hidden
    // file is listed.
    QDir(dir.path()).mkdir("d.txt");
    QFile::link(dir.filePath("a.txt"), dir.filePath("l.txt"));
    QStringList names;
    for (const QFileInfo& fi : listFiles(dir.path(), {"*.txt"}))
        names << fi.fileName();
    EXPECT_EQ(names, QStringList({".h.txt", "a.txt", "b.txt"}));
}
