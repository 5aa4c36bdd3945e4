/*
 * Checks the two-byte words and events of the direct test mode: decoding events, building command
 * words, validating the form's fields, and finding a word's answer in the bytes received. An event
 * is a report if its top bit is set and a status otherwise, and the other checks build on that
 * split. The last and longest table covers pickDtmAnswer(), which has to cope with stray bytes,
 * late answers and reports that arrive early.
 */
#include "hci/DtmCodec.h"

#include <QBuffer>

#include <gtest/gtest.h>

// The value is the low 15 bits: 82 10 gives 2 * 256 + 16 = 528, and FF FF gives 0x7FFF. Bit 0
// means an error in a status only; in a report it belongs to the count.
TEST(DtmCodec, EventsAreReadAsStatusOrReport)
{
    const struct
    {
        quint8 b0, b1;
        int value;
        bool report, error;
        const char* hex;
    } table[] = {
        {0x80, 0x25, 37, true, false, "80 25"},
        {0x82, 0x10, 528, true, false, "82 10"},
        {0x00, 0x01, 1, false, true, "00 01"},
        {0x00, 0x00, 0, false, false, "00 00"},
        {0x80, 0x01, 1, true, false, "80 01"},  // bit 0 of a report is no error
        {0xFF, 0xFF, 0x7FFF, true, false, "ff ff"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(dtmValue(row.b0, row.b1), row.value) << row.hex;
        EXPECT_EQ(isReportEvent(row.b0), row.report) << row.hex;
        EXPECT_EQ(isStatusError(row.b0, row.b1), row.error) << row.hex;
        EXPECT_EQ(dtmEventHex(row.b0, row.b1), QString::fromLatin1(row.hex));
    }
}

TEST(DtmCodec, TestEventMessagesLabelEachField)
{
    // Labels are right-aligned to 25 columns, so "Raw_Data" with 8 letters gets 17 blanks and
    // "Data_Type" with 9 gets 16.
    const QString pad = QString(25 - 8, QLatin1Char(' '));
    EXPECT_EQ(testEventMessage(0x00, 0x01), pad + "Raw_Data: 00 01\n" + QString(16, ' ') +
                                               "Data_Type: Test_Status_Event\n" + QString(19, ' ') +
                                               "Status: Error\n" + QString(17, ' ') + "response: " +
                                               QString("0 ").repeated(14) + "\n");
    EXPECT_EQ(testEventMessage(0x80, 0x25), pad + "Raw_Data: 80 25\n" + QString(16, ' ') +
                                               "Data_Type: Packet_Report_Event\n" + QString(19, ' ') +
                                               "Report: 37\n");
    // Bits 1 to 14, lowest first: bit 1 is b1's bit 1, bit 8 is b0's bit 0.
    EXPECT_TRUE(testEventMessage(0x01, 0x02).endsWith("response: 1 0 0 0 0 0 0 1 0 0 0 0 0 0 \n"));
}

TEST(DtmCodec, WordsFromTheStartValues)
{
    // Both bytes are printed as two digits with a trailing blank, the form the command line takes.
    EXPECT_EQ(dtmLine(0x00, 0x00), "uartf, 00 00 ");
    EXPECT_EQ(dtmLine(0xC0, 0x00), "uartf, C0 00 ");
    const struct
    {
        const char* phy;
        const char* line;
    } phys[] = {{"BLE 1M", "uartf, 02 04 "},  {"BLE 2M", "uartf, 02 08 "}, {"BLE 125K", "uartf, 02 0C "},
                {"BLE 500K", "uartf, 02 10 "}, {"ZigBee", "uartf, 02 80 "}};
    // The low two bits of the second byte stay clear: 1M to 500K are 1 to 4 shifted left by two,
    // giving 04, 08, 0C and 10.
    for (const auto& row : phys)
        EXPECT_EQ(phyModeLine(row.phy), QString::fromLatin1(row.line)) << row.phy;
    EXPECT_EQ(tpcalLine(0), "uartf, 3B 00 ");
    EXPECT_EQ(tpcalLine(7), "uartf, 3B 0C ");
    // The offset is raised by 200 to make it non-negative. The ends and the middle of the range
    // land on 0, 40 and 80, a fifth of the raised value.
    EXPECT_EQ(freqOffsetLine(-200), "uartf, 3A 00 ");
    EXPECT_EQ(freqOffsetLine(0), "uartf, 3A 28 ");
    EXPECT_EQ(freqOffsetLine(200), "uartf, 3A 50 ");
    // Six bits of power shifted left by two: 0x0A becomes 0x28, and the largest, 0x3F, becomes
    // 0xFC.
    EXPECT_EQ(powerLine(0xA), "uartf, 3D 28 ");
    EXPECT_EQ(powerLine(0x3F), "uartf, 3D FC ");
    EXPECT_EQ(toneLine(0x3F, 12), "uartf, 3F 30 ");
    // The command fills the top two bits and the channel the six below: 2 * 64 + 12 = 0x8C. Length
    // 0x25 shifted left by two is 0x94, with packet type 0 in the low bits.
    EXPECT_EQ(testLine(2, 12, 0x25, 0), "uartf, 8C 94 ");
    EXPECT_EQ(testLine(1, 12, 0x25, 0), "uartf, 4C 94 ");
}

TEST(DtmCodec, FieldsOutsideTheirRangeAreRefusedBeforeAWordIsBuilt)
{
    // Channel and frequency offset are read as decimal, while length and power are hexadecimal, so
    // "25" here means 0x25.
    const RfFieldTexts good{"BLE 1M", "12", "25", "0", "0", "A", "0"};
    RfValues v;
    QString error;
    ASSERT_TRUE(readRfValues(good, &v, &error));
    EXPECT_EQ(v.channel, 12);
    EXPECT_EQ(v.length, 0x25);
    EXPECT_EQ(v.power, 10);

    // Apart from the ZigBee row, each entry spoils one field of the good set. Limits are shown in
    // the field's own base, so length "40" is 64, one above 3F, while channel "40" is one above
    // 39. Channel 16 is refused only because ZigBee stops at 15.
    const struct
    {
        RfFieldTexts texts;
        const char* error;
    } table[] = {
        {{"BLE 1M", "409", "25", "0", "0", "A", "0"}, "RF_CHN 409 is out of range 0 to 39"},
        {{"BLE 1M", "40", "25", "0", "0", "A", "0"}, "RF_CHN 40 is out of range 0 to 39"},
        {{"ZigBee", "16", "25", "0", "0", "A", "0"}, "RF_CHN 16 is out of range 0 to 15"},
        {{"BLE 1M", "-1", "25", "0", "0", "A", "0"}, "RF_CHN -1 is out of range 0 to 39"},
        {{"BLE 1M", "12", "40", "0", "0", "A", "0"}, "Length 40 is out of range 0-3F"},
        {{"BLE 1M", "12", "25", "4", "0", "A", "0"}, "PKT 4 is out of range 0-3"},
        {{"BLE 1M", "12", "25", "0", "220", "A", "0"}, "FREQ_OFF 220 is out of range -200 to 200"},
        {{"BLE 1M", "12", "25", "0", "0", "40", "0"}, "TX_Power 40 is out of range 0-3F"},
        {{"BLE 1M", "12", "25", "0", "0", "A", "80"}, "TX_TPCAL 80 is out of range 0-7F"},
        {{"BLE 1M", "abc", "25", "0", "0", "A", "0"}, "RF_CHN \"abc\" is not a number"},
    };
    for (const auto& row : table) {
        EXPECT_FALSE(readRfValues(row.texts, &v, &error)) << row.error;
        EXPECT_EQ(error, QString::fromLatin1(row.error));
    }
    EXPECT_EQ(channelMaximum("BLE 2M"), 39);
    EXPECT_EQ(channelMaximum("ZigBee"), 15);
}

// The running number picks the field and wraps after four, so the fifth report is a count again.
// In the second field 0x210 shows as 16, without the 0x200 part, and in the third 0x50 shows as
// -80.
TEST(DtmCodec, ReportFieldsTurnRoundCountFoffRssiCarrier)
{
    const int values[] = {0x25, 0x210, 0x50, 7, 3};
    const int fields[] = {0, 1, 2, 3, 0};
    const int shown[] = {37, 16, -80, 7, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rfReportField(i), fields[i]);
        EXPECT_EQ(rfReportNumber(fields[i], values[i]), shown[i]);
    }
}

// Only the first cell of a section header counts. A command with "test" in a cell, an entry called
// Test_Thing, or "Test_Mode Name" further along a row does not make a test file, but a word in
// front of the section name is allowed.
TEST(DtmCodec, ATestFileIsKnownByItsSectionsNotItsName)
{
    const struct
    {
        const char* text;
        bool test;
    } table[] = {
        {"Test_Setup_Command Name,Field;\nReset,x;\n", true},
        {"Command Name,OCF;\nHCI_Reset,le,test,3,3;\n", false},
        {"Event Name,x;\nTest_Thing,y;\n", false},
        {"HCI Test_End_Command Name,x;\nEnd,y;\n", true},
        {"Command Name,OCF;\nHCI_Reset,le,the Test_Mode Name field,3,3;\n", false},
        {"", false},
    };
    for (const auto& row : table) {
        QBuffer buffer;
        // The data has to be set before opening, as QBuffer ignores it on an open device.
        buffer.setData(row.text);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(isTestSystemFile(&buffer), row.test) << row.text;
        // The check must leave the device at its start, so that the caller can read the whole file
        // afterwards.
        EXPECT_EQ(buffer.pos(), 0);
    }
}

TEST(DtmCodec, AnswersAreTakenOnlyByTheWordTheyAnswer)
{
    using A = DtmAnswer;
    const std::optional<A> none;
    // held is what has arrived, late the kind of an earlier word's answer still due, and lastLook
    // says that no more waiting is possible. consumed counts the skipped bytes as well as the
    // answer: 80 25 00 00 yields 00 00 but uses up 4. Wait and ReportsBegan consume nothing, so
    // the same bytes can be looked at again.
    const struct
    {
        const char* what;
        const char* held;
        A expected;
        bool reportsMayBegin;
        std::optional<A> late;
        bool lastLook;
        DtmPick::Outcome outcome;
        const char* answer;
        int consumed;
        const char* note;
    } table[] = {
        {"status answer", "0000", A::Status, false, none, false, DtmPick::Taken, "0000", 2, ""},
        {"nothing yet", "", A::Status, false, none, false, DtmPick::Wait, "", 0, ""},
        {"half an answer", "02", A::Status, false, none, false, DtmPick::Wait, "", 0, ""},
        {"a report is no setup word's answer", "80250000", A::Status, false, none, false, DtmPick::Taken, "0000", 4,
         "Event 80 25 answers no word sent now, skipped"},
        {"a query takes a value with bit 15 set", "8210", A::Either, false, none, false, DtmPick::Taken, "8210", 2,
         ""},
        {"reports in place of the stream start's answer", "80258200", A::Status, true, none, false,
         DtmPick::ReportsBegan, "", 0, ""},
        {"reports behind the stream start's answer stay", "00008025", A::Status, true, none, false, DtmPick::Taken,
         "0000", 2, ""},
        {"a byte in front of the report", "008025", A::Report, false, none, false, DtmPick::Taken, "8025", 3,
         "Stray byte 00 dropped"},
        {"a byte in front of a report whose low byte has bit 7 set", "0085DC", A::Report, false, none, false,
         DtmPick::Taken, "85DC", 3, "Stray byte 00 dropped"},
        {"a status event in front of the report", "01808025", A::Report, false, none, false, DtmPick::Taken, "8025", 4,
         "Event 01 80 answers no word sent now, skipped"},
        {"a byte behind the report stays", "802500", A::Report, false, none, false, DtmPick::Taken, "8025", 2, ""},
        {"a status in place of the report", "0001", A::Report, false, none, false, DtmPick::Taken, "0001", 2, ""},
        {"late answer due: one event may be it", "0200", A::Either, false, A::Either, false, DtmPick::Wait, "", 0,
         ""},
        {"late answer due, none came: the event is the answer", "0200", A::Either, false, A::Either, true,
         DtmPick::Taken, "0200", 2, ""},
        {"late answer due: the first of two is it", "0200003C", A::Either, false, A::Either, false, DtmPick::Taken,
         "003C", 4, "Late answer 02 00 of an earlier word skipped"},
        {"the test end's late report in front of a query's answer", "80250200", A::Either, false, A::Report, false,
         DtmPick::Taken, "0200", 4, "Late answer 80 25 of an earlier word skipped"},
        {"an event of another kind than the late one is the answer", "0200", A::Either, false, A::Report, false,
         DtmPick::Taken, "0200", 2, ""},
        {"a late status in front of the test end's report", "00008025", A::Report, false, A::Status, false,
         DtmPick::Taken, "8025", 4, "Late answer 00 00 of an earlier word skipped"},
        // The stream start answered in time, its reports behind: the status is its own.
        {"reports behind an in-time answer", "000080258000", A::Status, true, A::Status, false, DtmPick::Taken,
         "0000", 2, ""},
    };
    for (const auto& row : table) {
        const DtmPick pick = pickDtmAnswer(QByteArray::fromHex(row.held), row.expected, row.reportsMayBegin,
                                           row.late, row.lastLook);
        // Notes are joined into one string, so a surplus note fails the comparison just as a
        // missing one does.
        EXPECT_EQ(pick.outcome, row.outcome) << row.what;
        EXPECT_EQ(pick.answer.toHex().toUpper(), QByteArray(row.answer)) << row.what;
        EXPECT_EQ(pick.consumed, row.consumed) << row.what;
        EXPECT_EQ(pick.notes.join(QLatin1Char('|')), QString::fromLatin1(row.note)) << row.what;
    }
    // While a late answer is due, a single fitting event is held back but marked as a candidate,
    // which tells this Wait apart from one with nothing usable received.
    EXPECT_TRUE(pickDtmAnswer(QByteArray::fromHex("0200"), A::Status, false, A::Status, false).candidate);
}
