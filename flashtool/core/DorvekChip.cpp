/*
 * Finds out which chip model is connected, changes or searches the baud rate and sends the FCT
 * command. The model flag set by readChipVersion steers the other steps, so they ask for it first,
 * except the baud search, which works without it. Commands follow one pattern: empty the receive
 * buffer, send, then poll the reply text for "#OK" or "#ER". The order matters, because a leftover
 * answer would be taken for the new one.
 */
#include "Dorvek.h"

#include "BootCommands.h"
#include "TextUtils.h"

namespace {

// Rounds of the reply wait of a baud-rate change.
const quint16 kBaudReplyRounds = 4000;
// Tests of the revision answer.
const int kChipVersionTests = 4001;

}  // namespace

// "#OK" sets the model flag to 1 and "#ER" sets it to 0, so both count as an answer. With a closed
// port or no answer the flag keeps its earlier value.
void Dorvek::readChipVersion()
{
    if (!serialPort.isOpen())
        return;
    rxBuffer.clear();
    sendAscii(uartaLine(QStringLiteral("rdrev ")), false);
    for (int i = 0; i < kChipVersionTests; ++i) {
        const QString text = replyText();
        if (text.contains(QLatin1String("#OK"))) {
            chipModelFlag = 1;
            toolHelper.log(ui, QStringLiteral(" === TRV3412 === "));
            return;
        }
        if (text.contains(QLatin1String("#ER"))) {
            chipModelFlag = 0;
            toolHelper.log(ui, QStringLiteral(" === TRV3402 === "));
            return;
        }
        // There is no wait after the last test, since nothing would look at the reply any more.
        if (i + 1 < kChipVersionTests)
            delay(1);
    }
    toolHelper.log(ui, QStringLiteral("check ChipVersion Fail !!! ") + replyText());
}

// The rate comes from the caller, while the other settings are read from the port and the combo
// boxes.
void Dorvek::setPortSummary(const QString& baud)
{
    ui.uartInfoLabel->setText(QStringLiteral("Port: ") + serialPort.portName() + QStringLiteral(", Baudrate: ")
                              + baud + QStringLiteral(", StopBits: ")
                              + QString::number(parseDecimal(ui.stopBitsComboBox->currentText()))
                              + QStringLiteral(", Parity: ") + ui.parityComboBox->currentText());
}

void Dorvek::UpdateBaudRate()
{
    const qint64 baud = parseDecimal(ui.baudRateComboBox->currentText());
    readChipVersion();
    rxBuffer.clear();
    // For these two rates the model with flag 1 is sent "clock48 " before the baud command. Its
    // answer is not examined; the buffer is emptied after the short wait so it can't pass for the
    // baud reply.
    if (chipModelFlag == 1 && (baud == 1500000 || baud == 1000000)) {
        rxBuffer.clear();
        sendAscii(uartaLine(QStringLiteral("clock48 ")), false);
        delay(10);
        rxBuffer.clear();
    }
    const QByteArray command = baudCommand(QString::number(baud)).toLatin1();
    if (writeSerial(command, command.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send update command failed!"), colorProgress);
        return;
    }
    // On this model the port changes rate before any reply is examined. readChipVersion empties
    // the buffer and asks again, so the "#OK" looked for below is the chip answering at the new
    // rate.
    if (chipModelFlag == 1) {
        delay(50);
        serialPort.setBaudRate(qint32(baud));
        readChipVersion();
    }
    // At this point the command has merely been written; whether the chip took it is decided
    // below.
    toolHelper.logColored(ui, QStringLiteral("Send update command successfully!"), colorProgress);

    bool answered = false;
    for (int i = 0; i <= kBaudReplyRounds; ++i) {
        const QString text = replyText();
        if (text.contains(QLatin1String("#OK")) || text.contains(QLatin1String("#ER"))) {
            answered = true;
            break;
        }
        delay(1);
    }
    if (!answered) {
        toolHelper.log(ui, QStringLiteral("Receive #OK or #ER timeout!"));
        toolHelper.log(ui, replyText());
        return;
    }
    if (replyText().contains(QLatin1String("#OK"))) {
        // For the model with flag 0 the port switches here, after the chip has accepted. Switching
        // earlier would lose the answer, which is awaited at the old rate. For flag 1 this sets
        // the same rate again.
        serialPort.setBaudRate(qint32(baud));
        toolHelper.logColored(ui, QStringLiteral("Baud rate modified successfully!"), colorSuccess);
        toolHelper.log(ui, QStringLiteral("Current baudRate: ") + QString::number(baud));
        setPortSummary(QString::number(baud));
        return;
    }
    toolHelper.log(ui, QStringLiteral("Chip modified failed!"));
    toolHelper.logColored(ui, QStringLiteral("Baud rate modified failed!"), colorFailure);
    // Shows the rate the port really has, not the one chosen in the box.
    toolHelper.log(ui, QStringLiteral("Current baudRate: ") + QString::number(serialPort.baudRate()));
}

// Each candidate rate is set on the port and then named in the command sent at that rate, so a
// match leaves both sides where they were. The order starts at the current item and leaves out the
// last one. The list is built once, before the loop, so changing the selection inside does not
// disturb it.
void Dorvek::CheckBaudRate()
{
    rxBuffer.clear();
    for (int i : baudSearchOrder(ui.baudRateComboBox->count(), ui.baudRateComboBox->currentIndex())) {
        const QString rate = ui.baudRateComboBox->itemText(i);
        serialPort.setBaudRate(qint32(quint32(parseDecimal(rate))));
        const QByteArray command = baudCommand(rate).toLatin1();
        if (writeSerial(command, command.size(), false) != 0) {
            toolHelper.logColored(ui, QStringLiteral("Send check command failed!"), colorProgress);
            return;
        }
        toolHelper.logColored(ui, QStringLiteral("Check baudRate ") + rate, colorProgress);
        delay(500);
        // '#' begins both "#OK" and "#ER", and either one shows that the two sides understand each
        // other.
        if (replyText().contains(QLatin1Char('#'))) {
            ui.baudRateComboBox->setCurrentIndex(i);
            toolHelper.log(ui, QStringLiteral("Current baudRate: ") + rate);
            setPortSummary(rate);
            return;
        }
        // Bytes received at a wrong rate may be garbage, and a stray '#' among them must not count
        // for the next rate.
        rxBuffer.clear();
    }
}

// The command goes out just for model flag 1; otherwise failure is reported without sending it.
void Dorvek::ChangeFctMode()
{
    readChipVersion();
    rxBuffer.clear();
    if (chipModelFlag == 1) {
        rxBuffer.clear();
        sendAscii(uartaLine(QStringLiteral("write11002800 0 ")), false);
        if (waitReply(replyTimeout, replyOk, QStringLiteral("Receive #OK")) != 0)
            toolHelper.logColored(ui, QStringLiteral("Send fct cmd failed!"), colorFailure);
        else
            toolHelper.logColored(ui, QStringLiteral("Send fct cmd successfully!"), colorSuccess);
        rxBuffer.clear();
        return;
    }
    toolHelper.logColored(ui, QStringLiteral("Send fct cmd failed!"), colorFailure);
    rxBuffer.clear();
}
