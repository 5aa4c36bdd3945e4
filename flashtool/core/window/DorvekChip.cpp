#include "app/Dorvek.h"

#include "core/BootCommands.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

namespace {

// Rounds of the reply wait of a baud-rate change.
const quint16 kBaudReplyRounds = 4000;
// Tests of the revision answer.
const int kChipVersionTests = 4001;
// A rate change's answer has ended: the chip moves to the new rate only after its prompt.
const QRegularExpression kWholeAnswer(QStringLiteral("(#OK|#ER)[\\s\\S]*>>:"));

}  // namespace

bool Dorvek::readChipVersion()
{
    if (!serialPort.isOpen())
        return false;
    rxBuffer.clear();
    sendAscii(uartaLine(QStringLiteral("rdrev ")), false);
    const bool answered =
        pollFor(kChipVersionTests - 1, [this] { return replyText().contains(replyAnswer); }, [this] { return portLost(); });
    if (answered && replyText().contains(replyOk)) {
        chipModelFlag = 1;
        toolHelper.log(ui, QStringLiteral(" === TRV3412 === "));
        return true;
    }
    if (answered) {
        chipModelFlag = 0;
        toolHelper.log(ui, QStringLiteral(" === TRV3402 === "));
        return true;
    }
    toolHelper.log(ui, QStringLiteral("check ChipVersion Fail !!! ") + replyText());
    return false;
}

void Dorvek::setPortSummary(const QString& baud)
{
    ui.uartInfoLabel->setText(QStringLiteral("Port: ") + serialPort.portName() + QStringLiteral(", Baudrate: ")
                              + baud + QStringLiteral(", StopBits: ")
                              + QString::number(parseDecimal(ui.stopBitsComboBox->currentText()))
                              + QStringLiteral(", Parity: ") + ui.parityComboBox->currentText());
}

RW_STATUS Dorvek::baudChangeFailed(const QString& reason)
{
    if (!reason.isEmpty())
        toolHelper.log(ui, reason);
    toolHelper.logColored(ui, QStringLiteral("Baud rate modified failed!"), colorFailure);
    toolHelper.log(ui, QStringLiteral("Current baudRate: ") + QString::number(serialPort.baudRate()));
    return operationResult = 1;
}

RW_STATUS Dorvek::UpdateBaudRate()
{
    // Each step is confirmed before the next: a chip that refuses or did not take the
    // rate fails the change, and the port stays where the chip was last heard.
    const qint64 baud = parseDecimal(ui.baudRateComboBox->currentText());
    // A closed port is reported by the failed write below.
    if (!readChipVersion() && serialPort.isOpen())
        return baudChangeFailed(QString());
    rxBuffer.clear();
    if (chipModelFlag == 1 && (baud == 1500000 || baud == 1000000)) {
        rxBuffer.clear();
        sendAscii(uartaLine(QStringLiteral("clock48 ")), false);
        delay(10);
        // Only a refusal fails here; a lost answer is settled by the rate change and the
        // revision read at the new rate, which a chip on its old clock does not pass.
        pollFor(kBaudReplyRounds, [this] { return replyText().contains(kWholeAnswer); }, [this] { return portLost(); });
        if (replyText().contains(replyError))
            return baudChangeFailed(QStringLiteral("Clock switch failed!"));
        rxBuffer.clear();
    }
    const QByteArray command = baudCommand(QString::number(baud)).toLatin1();
    if (writeSerial(command, command.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send update command failed!"), colorProgress);
        return operationResult = 1;
    }
    if (chipModelFlag == 1) {
        // The answer comes at the old rate; a refusal keeps chip and port there. Without
        // an answer the port moves anyway and the revision read at the new rate decides.
        pollFor(kBaudReplyRounds, [this] { return replyText().contains(kWholeAnswer); }, [this] { return portLost(); });
        if (replyText().contains(replyError) && !replyText().contains(replyOk))
            return baudChangeFailed(QStringLiteral("Chip modified failed!"));
        delay(50);
        serialPort.setBaudRate(qint32(baud));
        if (!readChipVersion())
            return baudChangeFailed(QString());
    }
    toolHelper.logColored(ui, QStringLiteral("Send update command successfully!"), colorProgress);

    const bool answered =
        pollFor(kBaudReplyRounds, [this] { return replyText().contains(kWholeAnswer); }, [this] { return portLost(); });
    if (!answered) {
        toolHelper.log(ui, QStringLiteral("Receive #OK or #ER timeout!"));
        return baudChangeFailed(replyText());
    }
    if (replyText().contains(QLatin1String("#OK"))) {
        serialPort.setBaudRate(qint32(baud));
        toolHelper.logColored(ui, QStringLiteral("Baud rate modified successfully!"), colorSuccess);
        toolHelper.log(ui, QStringLiteral("Current baudRate: ") + QString::number(baud));
        setPortSummary(QString::number(baud));
        return operationResult = 0;
    }
    return baudChangeFailed(QStringLiteral("Chip modified failed!"));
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
