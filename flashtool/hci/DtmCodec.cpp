/*
 * Converts between the two-byte words of Direct Test Mode and the text the tool sends or shows.
 * For received bytes, the small bit helpers feed the message builders and pickDtmAnswer, which
 * searches the held bytes for a word's answer and tells the caller how many to remove, leaving the
 * buffer itself untouched. For sending, readRfValues checks the panel texts first, and the line
 * builders then pack the numbers into bit fields and finish in dtmLine. No state is kept between
 * calls.
 */
#include "hci/DtmCodec.h"

#include "core/TextUtils.h"
#include "hci/SysFile.h"

#include <QIODevice>

int dtmValue(quint8 b0, quint8 b1)
{
    return ((b0 & 0x7F) << 8) | b1;
}

bool isReportEvent(quint8 b0)
{
    return (b0 & 0x80) != 0;
}

bool isStatusError(quint8 b0, quint8 b1)
{
    return !isReportEvent(b0) && (b1 & 0x01) != 0;
}

int statusResponse(quint8 b0, quint8 b1)
{
    // dtmValue clears the report bit and the shift drops the error bit: bytes 00 03 give 3, then
    // 1.
    return dtmValue(b0, b1) >> 1;
}

QString dtmEventHex(quint8 b0, quint8 b1)
{
    return QStringLiteral("%1 %2").arg(b0, 2, 16, QLatin1Char('0')).arg(b1, 2, 16, QLatin1Char('0'));
}

QString statusErrorText(quint8 b0, quint8 b1)
{
    return QStringLiteral("Status error: event %1, code 0x%2")
        .arg(dtmEventHex(b0, b1))
        .arg(statusResponse(b0, b1), 4, 16, QLatin1Char('0'));
}

QString testEventMessage(quint8 b0, quint8 b1)
{
    auto line = [](const char* label, const QString& value) {
        return QStringLiteral("%1: %2\n").arg(QLatin1String(label), 25).arg(value);
    };
    QString message = line("Raw_Data", dtmEventHex(b0, b1));
    if (!isReportEvent(b0)) {
        QString bits;
        const int event = (b0 << 8) | b1;
        // The bits are listed lowest first, so bytes 00 02 print a 1 followed by thirteen zeros.
        for (int bit = 1; bit <= 14; ++bit)
            bits += QLatin1Char((event >> bit) & 1 ? '1' : '0') + QStringLiteral(" ");
        message += line("Data_Type", QStringLiteral("Test_Status_Event"));
        message += line("Status", (b1 & 1) ? QStringLiteral("Error") : QStringLiteral("Success"));
        message += line("response", bits);
    } else {
        message += line("Data_Type", QStringLiteral("Packet_Report_Event"));
        message += line("Report", QString::number(dtmValue(b0, b1)));
    }
    return message;
}

bool answersAs(DtmAnswer kind, quint8 b0)
{
    switch (kind) {
    case DtmAnswer::Status: return !isReportEvent(b0);
    case DtmAnswer::Report: return isReportEvent(b0);
    case DtmAnswer::Either: break;
    }
    return true;
}

DtmPick pickDtmAnswer(const QByteArray& held, DtmAnswer expected, bool reportsMayBegin,
                      std::optional<DtmAnswer> late, bool lastLook)
{
    DtmPick pick;
    auto event = [&held](int at) { return dtmEventHex(quint8(held.at(at)), quint8(held.at(at + 1))); };
    int at = 0;
    // Answers come in the order of the words, so only the first event can be the late one.
    if (late && held.size() >= 2 && answersAs(*late, quint8(held.at(0)))) {
        // With fewer than four bytes the late answer and the wanted one cannot be told apart.
        // Nothing is consumed, so the caller can ask again with more bytes; lastLook goes on and
        // lets the lone event be taken.
        if (held.size() < 4 && !lastLook) {
            pick.candidate = true;
            return pick;
        }
        // The first event is given up only if the second suits this word. Otherwise the first
        // stays in place and is judged below as the answer itself.
        if (held.size() >= 4 && answersAs(expected, quint8(held.at(2)))) {
            pick.notes << QStringLiteral("Late answer %1 of an earlier word skipped").arg(event(0));
            at = 2;
        }
    }
    auto skipEvent = [&] {
        pick.notes << QStringLiteral("Event %1 answers no word sent now, skipped").arg(event(at));
        at += 2;
    };
    while (held.size() - at >= 2) {
        const bool report = isReportEvent(quint8(held.at(at)));
        // For an expected report, bytes 00 80 05 lose the stray 00 and then yield 80 05, with
        // consumed at 3. Bytes 00 01 80 05 lose 00 01 as a whole event, with consumed at 4.
        if (expected == DtmAnswer::Report && !report && held.size() - at >= 3) {
            // More bytes than one event: a status event with a whole report behind it is
            // set aside; otherwise the byte that cannot start the report is stray.
            if (held.size() - at >= 4 && isReportEvent(quint8(held.at(at + 2)))) {
                skipEvent();
                continue;
            }
            pick.notes << QStringLiteral("Stray byte %1 dropped").arg(quint8(held.at(at)), 2, 16, QLatin1Char('0'));
            ++at;
            continue;
        }
        if (expected == DtmAnswer::Status && report) {
            // Leaving here without moving the position keeps the report bytes out of consumed, so
            // they remain for whoever reads the reports.
            if (reportsMayBegin) {
                pick.outcome = DtmPick::ReportsBegan;
                break;
            }
            skipEvent();
            continue;
        }
        // A status event with nothing behind it also gets here when a report was expected, so the
        // caller must still check which kind it received.
        pick.outcome = DtmPick::Taken;
        pick.answer = held.mid(at, 2);
        at += 2;
        break;
    }
    // Set for Wait as well: bytes skipped with a note are to be removed even when no answer
    // followed them.
    pick.consumed = at;
    return pick;
}

QString dtmLine(int b0, int b1)
{
    return QStringLiteral("uartf, ") + toHexText(b0 & 0xFF, 1) + QLatin1Char(' ') + toHexText(b1 & 0xFF, 1) +
           QLatin1Char(' ');
}

QString phyModeLine(const QString& phy)
{
    // This code stands for names outside BLE and also for a BLE name with none of the endings
    // below.
    int code = 0x80;
    if (phy.startsWith(QStringLiteral("BLE"))) {
        if (phy.endsWith(QStringLiteral("1M")))
            code = 0x04;
        else if (phy.endsWith(QStringLiteral("2M")))
            code = 0x08;
        else if (phy.endsWith(QStringLiteral("125K")))
            code = 0x0C;
        else if (phy.endsWith(QStringLiteral("500K")))
            code = 0x10;
    }
    return dtmLine(0x02, code);
}

int channelMaximum(const QString& phy)
{
    // 40 channels of 2 MHz for BLE, 16 of 5 MHz for the other radio.
    return phy.startsWith(QStringLiteral("BLE")) ? 39 : 15;
}

namespace {

bool readField(const char* label, const QString& text, int base, int low, int high, int* value, QString* error)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, base);
    if (!ok) {
        *error = QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(label), text);
        return false;
    }
    if (v < low || v > high) {
        const QString range = base == 16 ? QStringLiteral("%1-%2").arg(low, 0, 16).arg(high, 0, 16).toUpper()
                                         : QStringLiteral("%1 to %2").arg(low).arg(high);
        *error = QStringLiteral("%1 %2 is out of range %3").arg(QLatin1String(label), text.trimmed(), range);
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

bool readRfValues(const RfFieldTexts& t, RfValues* v, QString* error)
{
    // The chain stops at the first bad field, so error names that one. Fields before it are
    // already written to v and those after it keep their old values; use v only after true.
    return readField("RF_CHN", t.channel, 10, 0, channelMaximum(t.phy), &v->channel, error) &&
           readField("Length", t.length, 16, 0, 63, &v->length, error) &&
           readField("PKT", t.packetType, 16, 0, 3, &v->packetType, error) &&
           readField("FREQ_OFF", t.freqOffset, 10, -200, 200, &v->freqOffset, error) &&
           readField("TX_Power", t.power, 16, 0, 63, &v->power, error) &&
           readField("TX_TPCAL", t.tpcal, 16, 0, 127, &v->tpcal, error);
}

QString tpcalLine(int tpcal)
{
    // The lowest bit is lost, since six bits are sent: 127 and 126 both become 63, giving the byte
    // FC.
    return dtmLine(0x3B, ((tpcal >> 1) & 0x3F) << 2);
}

QString freqOffsetLine(int kHz)
{
    // Steps of 20 kHz counted from -200: -200 gives 0, 0 gives 10 (byte 28) and 200 gives 20 (byte
    // 50). Values between steps round down, so 19 is sent like 0.
    return dtmLine(0x3A, (((kHz + 200) / 20) & 0x3F) << 2);
}

QString powerLine(int power)
{
    return dtmLine(0x3D, (power & 0x3F) << 2);
}

QString toneLine(int control, int channel)
{
    return dtmLine(control & 0x3F, (channel & 0x3F) << 2);
}

QString testLine(int command, int channel, int length, int packetType)
{
    // Command 2, channel 19, length 37 and type 0 pack into 80 | 13 = 93 and 37 * 4 = 94 in
    // hexadecimal, so the line is "uartf, 93 94 ".
    return dtmLine(((command & 0x03) << 6) | (channel & 0x3F), ((length & 0x3F) << 2) | (packetType & 0x03));
}

int rfReportField(int reportCount)
{
    return reportCount % 4;
}

int rfReportNumber(int field, int value)
{
    // Only fields 1 and 2 are converted: 1 is sent with an offset of 512, so 500 shows as -12, and
    // 2 is sent without its minus sign.
    switch (field) {
    case 1: return value - 512;
    case 2: return -value;
    default: return value;
    }
}

bool isTestSystemFile(QIODevice* file)
{
    bool test = false;
    for (const SysFileStatement& statement : readStatements(file))
        test = test || sectionWord(statement.text).startsWith(QStringLiteral("Test_"));
    // Reading the statements moved the position; going back to the start lets the caller read the
    // same device again.
    file->seek(0);
    return test;
}
