/*
 * Pins the exact command texts and reply parsing used to talk to a chip's boot loader. The helpers
 * are plain functions called directly, so the cases need no window or serial port and share no
 * state. Spaces, letter case and digit counts are part of what is compared.
 */
#include "core/BootCommands.h"

#include <gtest/gtest.h>

namespace {

// Flattens each word to "address=value", so one comparison covers addresses, values and their
// order.
QStringList pairs(const QList<RegisterWord>& words)
{
    QStringList out;
    for (const RegisterWord& w : words)
        out << w.first + "=" + w.second;
    return out;
}

}  // namespace

TEST(BootCommands, RegisterCommandTexts)
{
    // The trailing space belongs to the command, and the flag changes just the verb.
    EXPECT_EQ(registerWriteText(false, "4000", "00002211"), "write4000 00002211 ");
    EXPECT_EQ(registerWriteText(true, "4000", "00002211"), "wrrsd4000 00002211 ");
    // A short address is an offset from 11000000: 4000 becomes 11004000, while a full address
    // stays as it is. Text that is not hexadecimal reads offset 0.
    const struct {
        const char* address;
        const char* command;
    } reads[] = {{"4000", "rdreg11004000 "}, {"11004000", "rdreg11004000 "}, {"0x401c", "rdreg1100401c "},
                 {"zz", "rdreg11000000 "}};
    for (const auto& r : reads)
        EXPECT_EQ(registerReadText(r.address), r.command) << r.address;
}

TEST(BootCommands, ValueTakenFromAReply)
{
    // The value runs from after "=0x" to the next "#" or zero byte, line ends included. Without
    // "=0x" the result can still be non-empty, as ">>:" shows, so it does not prove that a value
    // arrived.
    const struct {
        QByteArray reply;
        const char* value;
    } cases[] = {
        {"rdreg11004000 =0x12345678#OK>>:", "12345678"},
        {"=0x0000abcd\r\n#OK\r\n>>:", "0000abcd\r\n"},
        {"#OK>>:", ">>:"},
        {"nothing", ""},
        {QByteArray("=0x11\0=0x22#OK", 14), "11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replyValue(c.reply), QString::fromLatin1(c.value)) << c.reply.constData();
}

TEST(BootCommands, WordPaddingAndReadBackComparison)
{
    // Padding fills up to eight digits and never cuts a longer word.
    EXPECT_EQ(paddedWord("1"), "00000001");
    EXPECT_EQ(paddedWord("123456789"), "123456789");
    EXPECT_TRUE(sameWord("00000001", "1"));
    EXPECT_TRUE(sameWord("0000ABCD", "0000abcd"));
    EXPECT_FALSE(sameWord("00000001", "00000002"));
    EXPECT_FALSE(sameWord("zzzzzzzz", "00000000"));  // a garbled read-back never verifies
    EXPECT_FALSE(sameWord("", "0"));
}

TEST(BootCommands, MacAndKeyWords)
{
    // The address is reversed as a whole, so its last four bytes come first. The key on the next
    // line keeps its word order and is reversed within each four-byte word.
    EXPECT_EQ(pairs(macWords("112233445566")), QStringList({"4000=66554433", "4004=2211"}));
    EXPECT_EQ(pairs(keyWords("00112233445566778899aabbccddeeff")),
              QStringList({"4010=33221100", "4014=77665544", "4018=bbaa9988", "401c=ffeeddcc"}));
}

TEST(BootCommands, AtFileWordsSkipCommentsAndTheFinalLineEnd)
{
    // Each word moves the address on by 4 in hexadecimal, so ffc is followed by 1000; comment
    // lines take no address. An error returns no words, even when earlier lines were good.
    const struct {
        const char* name;
        QByteArray content;
        const char* address;
        QStringList words;
        const char* error;
    } cases[] = {
        {"two words around a comment", "11223344\n# note\naabbccdd\n", "5000",
         {"5000=11223344", "5004=AABBCCDD"}, ""},
        {"CR LF line ends", "11223344\r\n# note\r\naabbccdd\r\n", "5000",
         {"5000=11223344", "5004=AABBCCDD"}, ""},
        {"no final line end", "11223344\n  aabb  ", "0x5000", {"5000=11223344", "5004=AABB"}, ""},
        {"an empty middle line is the word 0", "1\n\n2\n", "ffc", {"ffc=1", "1000=00000000", "1004=2"}, ""},
        {"empty file", "", "5000", {"5000=00000000"}, ""},
        {"not hexadecimal", "11223344\n12 34\n", "5000", {}, "The AT file line 2 is not hexadecimal: 12 34"},
        {"bad address", "1\n", "50g0", {}, "The address of the AT file is not hexadecimal: 50g0"},
    };
    for (const auto& c : cases) {
        const AtFileWords r = atFileWords(c.content, c.address);
        EXPECT_EQ(pairs(r.words), c.words) << c.name;
        EXPECT_EQ(r.error, QString::fromLatin1(c.error)) << c.name;
    }
}

TEST(BootCommands, DownloadCommandTexts)
{
    EXPECT_EQ(corePrefix("M0"), "cp");
    EXPECT_EQ(corePrefix("M4"), "ap");
    EXPECT_EQ(corePrefix("m0"), "");
    EXPECT_EQ(countCommand("cp", "3"), "cpnum 3 ");
    EXPECT_EQ(countCommand("", "ffffffff"), "num ffffffff ");
    // Unlike the other commands here, the segment header ends without a space.
    EXPECT_EQ(segmentHeader("cp", "1", "a000", "100", "11002000"), "cpbin 1 a000 100 11002000");
    EXPECT_EQ(checksumText(imageSum(QByteArray("\x01\x02\x03", 3))), "00000006");
    // Bytes add up as unsigned: 4 * 255 = 1020 = 0x3fc. Signed bytes would give fffffffc.
    EXPECT_EQ(checksumText(imageSum(QByteArray(4, '\xff'))), "000003fc");
    EXPECT_EQ(checksumText(0xFFFFFFFFu + 0u), "ffffffff");
}

TEST(BootCommands, ChecksumReportReading)
{
    const struct {
        const char* reply;
        // Says that the report's marker was seen, not that its number was readable: "zz" is found
        // with value 0.
        bool found;
        quint32 value;
    } cases[] = {
        {"checksum is: 0x00001234#OK>>:", true, 0x1234},
        {"checksum is:1234#OK>>:", true, 0x1234},
        {"checksum is: 0x1234\r\n#OK>>:", true, 0x1234},
        {"checksum is: zz#OK>>:", true, 0},
        // Noise between the report's line end and the chip's "#OK" leaves the number alone.
        {"checksum is:0x0000abcd\n\xa5Z?~#OK>>:", true, 0xabcd},
        {"#OK>>:", false, 0},
    };
    for (const auto& c : cases) {
        // The start value differs from each expected one, so a result that was never written
        // fails, even where 0 is expected.
        quint32 v = 0xDEAD;
        EXPECT_EQ(reportedChecksum(c.reply, &v), c.found) << c.reply;
        if (c.found) {
            EXPECT_EQ(v, c.value) << c.reply;
        }
    }
}

TEST(BootCommands, ImageRowsAreCutAtEvery64KBoundary)
{
    // The first row ends at 0x31000: 0xE000 bytes reach 0x20000, then come a full 0x10000 and the
    // last 0x1000. An image ending exactly on a boundary gets a closing piece of length 0.
    const struct {
        quint32 flash;
        quint32 size;
        QList<QPair<quint32, quint32>> pieces;
    } cases[] = {
        {0x12000, 0x1F000, {{0x12000, 0xE000}, {0x20000, 0x10000}, {0x30000, 0x1000}}},
        {0x20000, 0x10000, {{0x20000, 0x10000}, {0x30000, 0}}},
        {0x9000, 0x100, {{0x9000, 0x100}}},
    };
    for (const auto& c : cases) {
        QList<QPair<quint32, quint32>> got;
        for (const ImagePiece& p : imagePieces(c.flash, c.size))
            got << qMakePair(p.flash, p.length);
        EXPECT_EQ(got, c.pieces) << std::hex << c.flash;
    }
}

TEST(BootCommands, BaudSearchOrderSkipsTheLastItem)
{
    // The search starts at the current index, wraps to 0 and leaves out index 8, the last of nine.
    // Starting on that last item begins at 0.
    EXPECT_EQ(baudSearchOrder(9, 4), (QList<int>{4, 5, 6, 7, 0, 1, 2, 3}));
    EXPECT_EQ(baudSearchOrder(9, 8), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(baudSearchOrder(9, 0), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(baudSearchOrder(1, 0).isEmpty());
    EXPECT_EQ(baudCommand("1500000"), "uarts1500000 ");
}

TEST(BootCommands, BurstEndsOnlyAfterAWholeReply)
{
    // Just the end of the bytes counts: a prompt followed by a partial "by hex mo" is not whole. A
    // checksum report needs both digits and its line end.
    const struct {
        QByteArray bytes;
        bool whole;
    } table[] = {
        {"#OK>>:", true},
        {"=0x11223344#OK>>:", true},
        {"#OK>>", false},
        {"by hex mode:\n", true},
        {"by hex mode:", false},  // the byte after the colon is still to come
        {"checksum is:0x0000ab12\n", true},
        {"checksum is:0x0000ab", false},
        {"checksum is:\n", false},
        {"#OK>>:by hex mo", false},
        {"", false},
    };
    for (const auto& row : table)
        EXPECT_EQ(endsWithBootReply(row.bytes), row.whole) << row.bytes.toStdString();
}
