// The Direct Test Mode RF panel: its slots, the start and end of a test, the
// send-and-wait step and the decoding of test events.
#include "app/Dorvek.h"
#include "hci/CommandLine.h"
#include "hci/DtmCodec.h"
#include "hci/HexInput.h"

#include <QDebug>
#include <QTime>

namespace {

const QColor colorRf(3, 35, 154);

}  // namespace

// Sends one command and looks for its answer in the ring at once and then after each 100 ms wait,
// up to ten waits. Returns the answer bytes, or an empty array when the line is refused, the write
// fails, automatic receive is on, reports began or the time ran out. It can leave operationBusy
// set, so the calling slot has to clear it after its last command.
QByteArray Dorvek::sendDtmCommand(const QString& line)
{
    const HexInput sent = parseHexPairs(parseCommandLine(line).data);
    const bool testEnd = sent.bytes == QByteArray::fromHex("C000");
    const bool startsReports = sent.bytes == QByteArray::fromHex("FF10");
    // Queries (first byte FF) answer values; every other word answers a status, except
    // the test end, which answers a packet report.
    const bool query = sent.bytes.startsWith(char(0xFF));
    // C000 expects a report, FF04 either kind, and FF10 a status although it begins with FF,
    // because it starts the report stream.
    const DtmAnswer expected = testEnd                     ? DtmAnswer::Report
                               : query && !startsReports ? DtmAnswer::Either
                                                         : DtmAnswer::Status;
    // A byte left over from an earlier answer must not be read as part of this one;
    // a whole event among them may have been the late answer.
    if (!rfRxFlag) {
        if (rxRing.count() >= 2)
            dtmLateAnswer.reset();
        rxRing.clear();
    }
    // During automatic receive the bytes go to decodeRfAutoEvent, so there is no answer to wait
    // for here.
    if (!sendHexFrame(line) || rfRxFlag)
        return QByteArray();

    const std::optional<DtmAnswer> late = dtmLateAnswer;
    dtmLateAnswer.reset();
    DtmPick pick;
    int candidateStep = -1;
    for (int step = 0;; ++step) {
        // Once a candidate has been seen, one more wait is allowed before deciding: a candidate at
        // step 2 makes step 3 the first last look. Without one, step 10 is the last, after about a
        // second.
        const bool lastLook = step == 10 || (candidateStep >= 0 && step > candidateStep);
        pick = pickDtmAnswer(rxRing.mid(0, rxRing.count()), expected, startsReports, late, lastLook);
        rxRing.take(pick.consumed);
        for (const QString& note : pick.notes)
            toolHelper.logColored(ui, note, colorFailure);
        if (pick.outcome != DtmPick::Wait || step == 10)
            break;
        if (pick.candidate && candidateStep < 0)
            candidateStep = step;
        // While this flag is set receiveBurst puts new bytes into rxRing; without it they would go
        // to the log or to another decoder during the wait.
        operationBusy = true;
        delay(100);
    }
    if (pick.outcome == DtmPick::ReportsBegan) {
        toolHelper.logColored(ui, QStringLiteral("Reports began without an answer to ") + line.trimmed(),
                              colorFailure);
        return QByteArray();
    }
    if (pick.outcome != DtmPick::Taken) {
        // Remembered so that the next command can tell a late answer to this one from its own.
        dtmLateAnswer = expected;
        toolHelper.logColored(ui,
                              QStringLiteral("Wait response timeout %1")
                                  .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))),
                              colorRf);
        return QByteArray();
    }
    const QByteArray answer = pick.answer;
    const quint8 b0 = quint8(answer.at(0)), b1 = quint8(answer.at(1));
    toolHelper.logColored(ui, QStringLiteral("response: %1").arg(dtmEventHex(b0, b1)), colorRf);

    if (testEnd) {
        if (!isReportEvent(b0))
            toolHelper.logColored(
                ui, QStringLiteral("Test end answered without a packet report: event %1").arg(dtmEventHex(b0, b1)),
                colorFailure);
    } else if (!query && isStatusError(b0, b1)) {
        toolHelper.logColored(ui, statusErrorText(b0, b1), colorFailure);
    }
    // An error status is returned like other answers, so a non-empty result does not mean that the
    // command succeeded.
    return answer;
}

// Checks the field texts before the first byte goes out, so a bad value sends nothing. Except for
// automatic receive, every way out clears operationBusy, which the command waits have set.
void Dorvek::QuickRFStart()
{
    const QString phy = ui.phyComboBox->currentText();
    const QString mode = ui.rfModeComboBox->currentText();
    const bool transmit = mode.startsWith(QStringLiteral("TX"));
    const bool receive = mode.startsWith(QStringLiteral("RX"));
    RfValues v;
    QString error;
    const RfFieldTexts texts{phy,
                             ui.rfFreqLineEdit->text(),
                             ui.rfLenLineEdit->text(),
                             ui.rfPktLineEdit->text(),
                             ui.rfFreqOffLineEdit->text(),
                             ui.rfPowerLineEdit->text(),
                             ui.rfTpCalLineEdit->text()};
    if ((transmit || receive) && !readRfValues(texts, &v, &error)) {
        toolHelper.logColored(ui, error + QStringLiteral(", nothing sent"), colorFailure);
        operationBusy = false;
        return;
    }
    const QString phyLine = phyModeLine(phy);
    if (transmit) {
        ui.tpcalLineEdit->setText(QString());
        QString test;
        if (mode.endsWith(QStringLiteral("BURST_TEST")))
            test = testLine(testCmdMap.value(QStringLiteral("[Test_Transmitter_Command]")).toInt(nullptr, 2), v.channel,
                            v.length, v.packetType);
        else if (mode.endsWith(QStringLiteral("Single Tone")))
            test = toneLine(0x3F, v.channel);
        else if (mode.endsWith(QStringLiteral("Modulation")))
            test = toneLine(0x3E, v.channel);
        // The settings go out before the test line, which has to be last because it starts the
        // test. A mode with none of the three endings leaves that line empty, and empty lines are
        // skipped.
        for (const QString& line : {dtmLine(0x00, 0x00), dtmLine(0xC0, 0x00), phyLine, tpcalLine(v.tpcal),
                                    freqOffsetLine(v.freqOffset), powerLine(v.power), test}) {
            if (!line.isEmpty())
                sendDtmCommand(line);
        }
    } else if (receive) {
        // Old reports and an old count would put the first new number into the wrong field, as
        // decodeRfAutoEvent picks the field from rfEventCount.
        rxRing.clear();
        rfEventCount = 0;
        for (QLineEdit* field : {ui.countLineEdit, ui.foffLineEdit, ui.rssiLineEdit, ui.carrSensLineEdit})
            field->setText(QString());
        const QString receiverLine = testLine(1, v.channel, v.length, v.packetType);
        sendDtmCommand(phyLine);
        if (mode.endsWith(QStringLiteral("BURST_TEST"))) {
            sendDtmCommand(freqOffsetLine(v.freqOffset));
            sendDtmCommand(receiverLine);
        } else if (mode.endsWith(QStringLiteral("AUTO"))) {
            sendDtmCommand(freqOffsetLine(v.freqOffset));
            sendDtmCommand(receiverLine);
            sendDtmCommand(dtmLine(0xFF, 0x10));
            // The reports now stream to the automatic receive decoding (receive monitor),
            // which the busy flag keeps them routed to until the end; those that came
            // with the answer are decoded at once.
            rfRxFlag = true;
            // sendDtmCommand may have returned without waiting, so the flag is set here in any
            // case; receiveBurst needs it together with rfRxFlag and the RX_AUTO mode text to pick
            // decodeRfAutoEvent.
            operationBusy = true;
            while (decodeRfAutoEvent()) {
            }
            return;
        }
    }
    operationBusy = false;
}

// Ends the test according to the mode the box shows now, so the box must still show the mode the
// test was started with. A query without an answer leaves its field as it was.
void Dorvek::QuickRFEnd()
{
    const QString mode = ui.rfModeComboBox->currentText();
    auto numberOf = [](const QByteArray& answer) { return dtmValue(quint8(answer.at(0)), quint8(answer.at(1))); };
    if (mode.startsWith(QStringLiteral("TX"))) {
        sendDtmCommand(dtmLine(0xC0, 0x00));
        const QByteArray answer = sendDtmCommand(dtmLine(0xFF, 0x04));
        if (!answer.isEmpty()) {
            toolHelper.logSeparator(ui);
            toolHelper.logColored(ui, QStringLiteral("TPCAL: %1 ").arg(numberOf(answer)), colorRf);
            ui.tpcalLineEdit->setText(QString::number(numberOf(answer)));
        }
    } else if (mode.startsWith(QStringLiteral("RX"))) {
        if (mode.endsWith(QStringLiteral("BURST_TEST"))) {
            QString summary;
            const QByteArray end = sendDtmCommand(dtmLine(0xC0, 0x00));
            // The packet count comes only from a report; a status answer carries none.
            if (!end.isEmpty() && isReportEvent(quint8(end.at(0)))) {
                ui.countLineEdit->setText(QString::number(numberOf(end)));
                summary += QStringLiteral("COUNT: %1 ").arg(numberOf(end));
            }
            const struct
            {
                int query;
                // Same numbering as the field list in decodeRfAutoEvent, where 0 is the packet
                // count; rfReportNumber depends on it.
                int field;
                QLineEdit* edit;
                const char* label;
            } queries[] = {{0x00, 1, ui.foffLineEdit, "FOFF"},
                           {0x08, 2, ui.rssiLineEdit, "RSSI"},
                           {0x0C, 3, ui.carrSensLineEdit, "CARR_SENS"}};
            for (const auto& q : queries) {
                const QByteArray answer = sendDtmCommand(dtmLine(0xFF, q.query));
                if (answer.isEmpty())
                    continue;
                const int number = rfReportNumber(q.field, numberOf(answer));
                q.edit->setText(QString::number(number));
                summary += QStringLiteral("%1: %2 ").arg(QLatin1String(q.label)).arg(number);
            }
            toolHelper.logSeparator(ui);
            toolHelper.logColored(ui, summary, colorRf);
        } else if (mode.endsWith(QStringLiteral("AUTO"))) {
            // Cleared before the test end is sent: with the flag up sendDtmCommand would neither
            // empty the ring nor wait, and receiveBurst would decode the answer as one more
            // report.
            rfRxFlag = false;
            sendDtmCommand(dtmLine(0xC0, 0x00));
        }
        rxRing.clear();
        rfEventCount = 0;
    }
    operationBusy = false;
}

// Takes one two-byte event from the ring and returns true, so callers repeat it until it returns
// false. A single byte stays in the ring as the first half of the next event.
bool Dorvek::decodeRfAutoEvent()
{
    if (rxRing.count() < 2)
        return false;
    const quint8 b0 = quint8(rxRing.peekAt(0)), b1 = quint8(rxRing.peekAt(1));
    toolHelper.logColored(ui, QStringLiteral("response: %1").arg(dtmEventHex(b0, b1)), colorRf);
    rxRing.take(2);
    // Events that are not reports leave rfEventCount alone, so the next report still lands in its
    // proper field.
    if (!isReportEvent(b0)) {
        if (isStatusError(b0, b1))
            toolHelper.logColored(ui, statusErrorText(b0, b1), colorFailure);
        return true;
    }
    QLineEdit* const fields[] = {ui.countLineEdit, ui.foffLineEdit, ui.rssiLineEdit, ui.carrSensLineEdit};
    const int field = rfReportField(rfEventCount);
    fields[field]->setText(QString::number(rfReportNumber(field, dtmValue(b0, b1))));
    ++rfEventCount;
    return true;
}

bool Dorvek::decodeTestEvent()
{
    qDebug("circle begin!");
    if (rxRing.count() < 2)
        return false;
    const quint8 b0 = quint8(rxRing.peekAt(0)), b1 = quint8(rxRing.peekAt(1));
    toolHelper.logColored(ui, testEventMessage(b0, b1), colorReceived);
    rxRing.take(2);
    return true;
}

// ---- Field and slider coupling --------------------------------------------------------

namespace {

QString upperHex(int value)
{
    return QString::number(value, 16).toUpper();
}

}  // namespace

void Dorvek::SetTxFreqText(int value)
{
    ui.rfFreqLineEdit->setText(QString::number(value));
    // Slider value 12 stands for 2426 MHz with a BLE PHY and for 2465 MHz otherwise.
    const int mhz = ui.phyComboBox->currentText().startsWith(QStringLiteral("BLE")) ? 2402 + 2 * value : 2405 + 5 * value;
    ui.chnFreqLabel->setText(QStringLiteral("(") + QString::number(mhz) + QStringLiteral("MHz)"));
}

void Dorvek::SetTxLenText(int value)
{
    ui.rfLenLineEdit->setText(upperHex(value));
}

void Dorvek::SetTxPktText(int value)
{
    ui.rfPktLineEdit->setText(upperHex(value));
}

void Dorvek::SetTxPowerText(int value)
{
    ui.rfPowerSlider->setMaximum(31);
    ui.rfPowerLineEdit->setText(upperHex(value));
}

void Dorvek::SetTxTpCalText(int value)
{
    // The text is twice the slider value in hex: 5 shows as A. Going back, SetTxTpCalValue halves
    // and drops the remainder, so B also gives 5.
    ui.rfTpCalLineEdit->setText(upperHex(2 * value));
}

void Dorvek::SetFreqOffText(int value)
{
    ui.rfFreqOffLineEdit->setText(QString::number(20 * value - 200));
}

void Dorvek::SetTxFreqValue(const QString& text)
{
    ui.rfFreqSlider->setValue(text.toInt(nullptr, 10));
}

void Dorvek::SetTxLenValue(const QString& text)
{
    ui.rfLenSlider->setValue(text.toInt(nullptr, 16));
}

void Dorvek::SetTxPktValue(const QString& text)
{
    ui.rfPktSlider->setValue(text.toInt(nullptr, 16));
}

void Dorvek::SetTxPowerValue(const QString& text)
{
    ui.rfPowerSlider->setValue(text.toInt(nullptr, 16));
}

void Dorvek::SetTxTpCalValue(const QString& text)
{
    ui.rfTpCalSlider->setValue(text.toInt(nullptr, 16) / 2);
}

void Dorvek::SetFreqOffValue(const QString& text)
{
    // The division drops the remainder: 50 gives 250 / 20 = 12, which SetFreqOffText shows as 40.
    ui.rfFreqOffSlider->setValue((text.toInt(nullptr, 10) + 200) / 20);
}

void Dorvek::PhyModeChanged(const QString& text)
{
    ui.rfFreqSlider->setMinimum(0);
    // The range comes before the value, because a slider cuts a value to the range it has at that
    // moment.
    ui.rfFreqSlider->setMaximum(channelMaximum(text));
    if (text.startsWith(QStringLiteral("BLE"))) {
        ui.rfFreqSlider->setValue(12);
        ui.rfLenSlider->setValue(37);
    } else {
        ui.rfFreqSlider->setValue(0);
        ui.rfLenSlider->setValue(20);
    }
    // Called directly because a slider whose value does not change sends no signal, while the MHz
    // label also depends on the PHY.
    SetTxFreqText(ui.rfFreqSlider->value());
}

// Picks a hex power text by position, so index 4 writes 17. Index 0 and indexes past the table
// change nothing.
void Dorvek::FreqOffChanged(int index)
{
    static const char* const presets[] = {nullptr, "3F", "1F", "0", "17", "A", "5", "3", "2", "1"};
    if (index <= 0 || index >= int(sizeof(presets) / sizeof(presets[0])))
        return;
    if (index == 1)
        ui.rfPowerSlider->setMaximum(63);
    ui.rfPowerLineEdit->setText(QLatin1String(presets[index]));
}

void Dorvek::EnableSetTpcal(int state)
{
    const bool manual = state == Qt::Checked;
    ui.rfTpCalSlider->setEnabled(manual);
    ui.rfTpCalLineEdit->setEnabled(manual);
    if (!manual)
        ui.rfTpCalLineEdit->setText(QStringLiteral("0"));
}
