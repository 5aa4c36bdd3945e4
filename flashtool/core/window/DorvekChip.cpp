#include "app/Dorvek.h"

#include "core/BootCommands.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

namespace {

// Rounds of the reply wait of a baud-rate change.
const quint16 kBaudReplyRounds = 4000;
// Tests of the revision answer.
const int kChipVersionTests = 4001;

}  // namespace

void Dorvek::readChipVersion()
{
    if (!serialPort.isOpen())
        return;
    rxBuffer.clear();
    sendAscii(uartaLine(QStringLiteral("rdrev ")), false);
    const bool answered = pollFor(
        kChipVersionTests - 1, [this] { return replyText().contains(replyOk) || replyText().contains(replyError); },
        [this] { return portLost(); });
    if (answered && replyText().contains(replyOk)) {
        chipModelFlag = 1;
        toolHelper.log(ui, QStringLiteral(" === TRV3412 === "));
        return;
    }
    if (answered) {
        chipModelFlag = 0;
        toolHelper.log(ui, QStringLiteral(" === TRV3402 === "));
        return;
    }
    toolHelper.log(ui, QStringLiteral("check ChipVersion Fail !!! ") + replyText());
}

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
    if (chipModelFlag == 1 && (baud == 1500000 || baud == 1000000)) {
        rxBuffer.clear();
        sendAscii(uartaLine(QStringLiteral("clock48 ")), false);
        delay(10);
        // Its answer must not be taken for the answer to the rate command below.
        pollFor(kBaudReplyRounds, [this] { return replyText().contains(replyPrompt); }, [this] { return portLost(); });
        rxBuffer.clear();
    }
    const QByteArray command = baudCommand(QString::number(baud)).toLatin1();
    if (writeSerial(command, command.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send update command failed!"), colorProgress);
        return;
    }
    if (chipModelFlag == 1) {
        delay(50);
        // The port moves only once the chip has answered the command at the old rate: a
        // move while the command is still unread garbles it, and a busy machine can take
        // longer than the fixed pause to deliver it.
        pollFor(kBaudReplyRounds, [] { return !rxBuffer.isEmpty(); }, [this] { return portLost(); });
        serialPort.setBaudRate(qint32(baud));
        readChipVersion();
    }
    toolHelper.logColored(ui, QStringLiteral("Send update command successfully!"), colorProgress);

    const bool answered = pollFor(
        kBaudReplyRounds, [this] { return replyText().contains(replyOk) || replyText().contains(replyError); },
        [this] { return portLost(); });
    if (!answered) {
        toolHelper.log(ui, QStringLiteral("Receive #OK or #ER timeout!"));
        toolHelper.log(ui, replyText());
        return;
    }
    if (replyText().contains(QLatin1String("#OK"))) {
        serialPort.setBaudRate(qint32(baud));
        toolHelper.logColored(ui, QStringLiteral("Baud rate modified successfully!"), colorSuccess);
        toolHelper.log(ui, QStringLiteral("Current baudRate: ") + QString::number(baud));
        setPortSummary(QString::number(baud));
        return;
    }
    toolHelper.log(ui, QStringLiteral("Chip modified failed!"));
    toolHelper.logColored(ui, QStringLiteral("Baud rate modified failed!"), colorFailure);
    toolHelper.log(ui, QStringLiteral("Current baudRate: ") + QString::number(serialPort.baudRate()));
}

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
        if (replyText().contains(QLatin1Char('#'))) {
            ui.baudRateComboBox->setCurrentIndex(i);
            toolHelper.log(ui, QStringLiteral("Current baudRate: ") + rate);
            setPortSummary(rate);
            return;
        }
        rxBuffer.clear();
    }
}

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
