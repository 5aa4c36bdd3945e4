#include "BootCommands.h"
#include "Dorvek.h"
#include "ReceivedText.h"
#include "TextUtils.h"

void Dorvek::ReceiveMoniter()
{
    // A burst is everything that arrives with gaps under 10 ms; while an operation waits,
    // a burst that ends with a whole boot-loader reply is complete at once.
    QByteArray chunk = serialPort.readAll();
    while (!(operationBusy && endsWithBootReply(chunk))
           && (serialPort.bytesAvailable() > 0 || serialPort.waitForReadyRead(10)))
        chunk.append(serialPort.readAll());

    // UART debug page first, for every chunk.
    const qint64 feedLength = parseDecimal(ui.uartRxFeedLine->text());
    if (feedLength != 0) {
        rxFeedRing.append(chunk);
    } else {
        const QString filter = ui.dbgFilterComboBox_debug->currentText();
        const QString shown = filter == QStringLiteral("HEX")     ? hexForm(chunk)
                              : filter == QStringLiteral("ASCII") ? textForm(chunk)
                                                                  : QString();
        const QDateTime now = QDateTime::currentDateTime();
        const bool newBlock = rxDebugDeadline.isNull() || rxDebugDeadline < now || newTxFlag;
        toolHelper.normalizeLineBreaks(ui, shown, QStringLiteral("[Rx]"), newBlock);
        newTxFlag = false;
        rxDebugDeadline = now.addSecs(1);
    }

    if (operationBusy) {
        rxRing.append(chunk);
        // In the RF test's automatic receive mode the chunk stays in rxRing for the
        // RF test's own decoding.
        if (!(rfRxFlag && ui.rfModeComboBox->currentText() == QStringLiteral("RX_AUTO")))
            monitorBootReply(chunk);
        return;
    }
    if (cliStream) {
        ui.logger->insertPlainText(textForm(chunk));
        QTextCursor cursor = ui.logger->textCursor();
        cursor.movePosition(QTextCursor::End);
        ui.logger->setTextCursor(cursor);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (rxLogDeadline.isNull() || rxLogDeadline < now)
        toolHelper.logRaw(ui, QStringLiteral("UART RX : "), colorReceived);
    rxLogDeadline = now.addSecs(1);
    idleReply = (idleReply + chunk).right(1000);
    if (ui.dbgMonitorCheckBox->isChecked()) {
        // Kept for the packet decoders.
        rxRing.append(chunk);
    } else if (ui.dbgFilterComboBox->currentText() == QStringLiteral("HEX")) {
        toolHelper.appendLogLine(ui, hexForm(chunk), colorReceived);
    } else if (ui.dbgFilterComboBox->currentText() == QStringLiteral("ASCII")) {
        QByteArray noBlanks = chunk;
        noBlanks.replace(' ', QByteArray());
        const QString text = textForm(noBlanks);
        if (!pendingKeyReads.isEmpty()) {
            pendingReplyText += text;
            secretWords << takeKeyReplies(pendingReplyText, pendingKeyReads);
        }
        toolHelper.logRaw(ui, text, colorReceived);
    }
}
