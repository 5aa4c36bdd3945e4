/*
 * Checks text functions against fixed tables, without a process or a chip: result records as ASCII
 * JSON, names and lines for the log, register answers turned into MAC and key text, and the write
 * timeout. The tests share no state; `u` turns UTF-8 literals into QString, and `received` builds
 * the answer line that the word tests feed to both parsers. Bad input surfaces either as an empty
 * optional or as a thrown StationFailure, and the tests pin which one applies.
 */
#include "BleIsp.h"
#include "FindFunc.h"
#include "Log.h"
#include "StationFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(RecordEscaping, EachCharacterClassHasItsEscape)
{
    struct Case
    {
        QString text;
        const char *escaped;
    };
    const Case cases[] = {
        {u("plain text 0-9 ~!'"), "plain text 0-9 ~!'"},
        {u("back\\slash"), "back\\\\slash"},
        {u("say \"hi\""), "say \\\"hi\\\""},
        {u("a\tb\nc\rd"), "a\\tb\\nc\\rd"},
        {u("\x01\x1f"), "\\u0001\\u001f"},
        {u("\x7f"), "\\u007f"},
        {u("\xc3\xa9\xc3\xbf"), "\\u00e9\\u00ff"},
        {u("\xc4\x80"), "\\u0100"},
        {u("超时"), "\\u8d85\\u65f6"},
        {u("\xef\xbf\xbd"), "\\ufffd"},
        {u("\xf0\x9f\x98\x80"), "\\ud83d\\ude00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapeText(c.text).toLatin1(), QByteArray(c.escaped)) << c.escaped;
}

TEST(RecordEscaping, DocumentedRecordsComeOutByteForByte)
{
    EXPECT_EQ(formatRecord(u("SUCCESS")), QByteArray("{\"result\":\"SUCCESS\"}\n"));
    EXPECT_EQ(formatRecord(u("FAIL"), u("超时")), QByteArray("{\"result\":\"FAIL\",\"reason\":\"\\u8d85\\u65f6\"}\n"));
    EXPECT_EQ(formatRecord(u("FAIL"), u("taskid 异常")),
              QByteArray("{\"result\":\"FAIL\",\"reason\":\"taskid \\u5f02\\u5e38\"}\n"));
    EXPECT_EQ(formatRecord(u("SUCCESS"), std::nullopt, u("MAC"), u("9ABC78563412")),
              QByteArray("{\"result\":\"SUCCESS\",\"extra\":[{\"MAC\":\"9ABC78563412\"}]}\n"));
}

// The reverse direction: a JSON parser must recover reason, title and value. The reasons reach up
// to U+10FFFF and down to a null QString, which still produces a reason key.
TEST(RecordEscaping, AnyReasonReadsBackAsJson)
{
    const QString reasons[] = {
        u("命令不支持:\"quoted\" \\ \t\n\r\x01\x7f\xc2\x80\xc3\xbf\xf0\x9f\x98\x80 end"),
        u("\xf4\x8f\xbf\xbf"),
        QString(),
    };
    for (const QString &reason : reasons) {
        const QByteArray record = formatRecord(u("FAIL"), reason, u("ti\"tle"), u("val\\ue"));
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it
        // is unsigned, they fail the upper one.
        for (char ch : record)
            ASSERT_TRUE(ch > 0 && ch < 0x7f) << "not ASCII: " << record.constData();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(record, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << record.constData();
        const QJsonObject object = doc.object();
        // QJsonObject returns its keys sorted, so this list is alphabetical although the record
        // starts with result.
        EXPECT_EQ(object.keys(), (QStringList{u("extra"), u("reason"), u("result")}));
        EXPECT_EQ(object.value(u("reason")).toString(), reason);
        EXPECT_EQ(object.value(u("extra")).toArray().at(0).toObject().value(u("ti\"tle")).toString(),
                  u("val\\ue"));
    }
}

TEST(LogFile, OnlyPlainNamesMayNameTheLogFile)
{
    for (const char *name : {"7", "line-07_a.b", "..", "ABCxyz019"})
        EXPECT_TRUE(isSafeLineName(u(name))) << name;
    for (const char *name : {"", "a/b", "..\\x", "x/../../evil", "a b", "7\n", "中", "C:x", "*"})
        EXPECT_FALSE(isSafeLineName(u(name))) << name;
}

TEST(LogFile, ListNotationQuotesEveryElement)
{
    EXPECT_EQ(listNotation({}), u("[]"));
    EXPECT_EQ(listNotation({u("20000"), u("isp"), u("COM5")}), u("['20000', 'isp', 'COM5']"));
    EXPECT_EQ(listNotation({u("a\\b"), u("it's"), u("line\r\n"), u("\x01")}),
              u("['a\\\\b', 'it\\'s', 'line\\r\\n', '\\x01']"));
}

// 0.0052196979522705078 carries more digits than needed: 0.005219697952270508 already reads back
// as the same double, so that is the expected text.
TEST(LogFile, ElapsedTimeIsTheShortestTextThatReadsBackTheSameDouble)
{
    const std::pair<double, const char *> table[] = {
        {0.0, "0"},      {0.1, "0.1"}, {1.5, "1.5"}, {0.0052196979522705078, "0.005219697952270508"},
        {12.000001, "12.000001"}, {2.5e-05, "2.5e-05"},
    };
    for (const auto &[seconds, text] : table) {
        EXPECT_EQ(shortestDecimal(seconds), u(text));
        EXPECT_EQ(shortestDecimal(seconds).toDouble(), seconds) << text;
    }
}

QStringList received(const char *first, const char *second)
{
    return {QStringLiteral("UART RX : =0x%1#OK>>:=0x%2#OK>>:\n").arg(u(first), u(second))};
}

// The byte pairs of each word are reversed: 12345678 gives 78563412 and 0000BC9A gives 9ABC0000.
// The key text joins both in order; the MAC takes the first four digits of the reversed second
// word, then the whole reversed first, giving 9ABC78563412. Letter case is kept digit by digit.
TEST(WordAssembly, RegisterAnswersBecomeMacAndKeyText)
{
    struct Case
    {
        const char *first;
        const char *second;
        const char *mac;
        const char *data;
    };
    const Case cases[] = {
        {"12345678", "0000BC9A", "9ABC78563412", "78563412" "9ABC0000"},
        {"ccddeeff", "0000aabb", "bbaaffeeddcc", "ffeeddcc" "bbaa0000"},
        {"FFFFFFFF", "ffffffff", "ffffFFFFFFFF", "FFFFFFFF" "ffffffff"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(get_combin_macaddr(received(c.first, c.second)), std::optional<QString>(u(c.mac)));
        EXPECT_EQ(get_combin_data(received(c.first, c.second)), std::optional<QString>(u(c.data)));
    }
}

TEST(WordAssembly, MalformedLinesGiveNothing)
{
    const QStringList refused[] = {
        {},
        {u("UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:"), u("UART RX : =0x12345678#OK>>:=0x0000BC9A#OK>>:")},
        {u("no answer at all")},
        {u("UART RX : =0x12345678#OK>>:=0x0000BC9A#ER>>:")},
        {u("UART RX : =0x12345678#ER>>:=0x0000BC9A#OK>>:")},
    };
    for (const QStringList &lines : refused) {
        EXPECT_FALSE(get_combin_macaddr(lines).has_value()) << listNotation(lines).toStdString();
        EXPECT_FALSE(get_combin_data(lines).has_value()) << listNotation(lines).toStdString();
    }
}

// 1234567 with 0000BC9A0 adds up to sixteen digits, so the length has to be checked per word, not
// on the sum. The first words with 0x, a sign or a space are eight characters long and fail on
// content alone.
TEST(WordAssembly, AnswerOtherThanEightHexDigitsGivesNothing)
{
    const std::pair<const char *, const char *> refused[] = {
        {"zzzzzzzz", "0000BC9A"}, {"12345678", "0000BC9g"}, {"1234567", "0000BC9A0"}, {"123456789", "0000BC9"},
        {"", "12345678"},         {"12345678", ""},         {"0x123456", "0000BC9A"}, {"1234 678", "0000BC9A"},
        {"+1234567", "0000BC9A"}, {"12345678", "0000BC9A\n"},
    };
    for (const auto &[first, second] : refused) {
        EXPECT_FALSE(get_combin_macaddr(received(first, second)).has_value()) << first << " " << second;
        EXPECT_FALSE(get_combin_data(received(first, second)).has_value()) << first << " " << second;
    }
}

// One good answer followed by filler separates the two parsers: the MAC read returns an empty
// optional, the key read throws.
TEST(WordAssembly, OneAnswerOnlyEndsTheKeyReadButNotTheMacRead)
{
    const QStringList oneAnswer{u("UART RX : =0x12345678#OK>>:xxxxxxxxxxxxxxxxx")};
    EXPECT_FALSE(get_combin_macaddr(oneAnswer).has_value());
    EXPECT_THROW(get_combin_data(oneAnswer), StationFailure);
}

// Negative numbers clamp to 0, even one below the qint64 range, while a positive one above it
// gives an empty optional instead of an error.
TEST(WriteTimeout, WholeNumbersOnly)
{
    const std::pair<const char *, std::optional<qint64>> accepted[] = {
        {"20000", 20000}, {"0", 0}, {"-5", 0},
        {"99999999999999999999999", std::nullopt}, {"-99999999999999999999999", 0},
    };
    for (const auto &[text, ms] : accepted)
        EXPECT_EQ(parseTimeout(u(text)), ms) << text;
    for (const char *bad : {"", "abc", "1.5", "20s", "0x10", "1 0", "--5", " 300", "300 ", "+300"})
        EXPECT_THROW(parseTimeout(u(bad)), StationFailure) << bad;
}

} // namespace
