#include "app/Dorvek.h"
#include "core/BootCommands.h"
#include "core/ReceivedText.h"
#include "core/TextUtils.h"
#include "hci/DtmCodec.h"
#include "hci/ReceiveGather.h"

#include <QDebug>
#include <QFile>

void Dorvek::ReceiveMoniter()
{
    receiveBurst(true);
}

void Dorvek::receiveBurst(bool gather)
{
    // The gather's waits can report new data again; a nested call would show a later
    // chunk before this one, so it leaves the bytes to this call or to the next turn.
    if (receiving) {
        queueReceive();
        return;
    }
    // A burst is everything that arrives with gaps under 10 ms, up to the gather caps;
    // what is left comes back here from the event loop. While an operation waits, a
    // burst that ends with a whole boot-loader reply is complete at once.
    receiving = true;
    // Only the port's own signal waits: a wait elsewhere drains the device under a read
    // notice the event loop still holds, and Qt takes the empty read then for a hang-up.
    const QByteArray chunk = gather ? gatherBurst(serialPort, operationBusy ? endsWithBootReply : nullptr)
                                    : serialPort.read(kGatherMaxBytes);
    receiving = false;
    if (serialPort.bytesAvailable() > 0)
        queueReceive();
    if (chunk.isEmpty())
        return;

    // UART debug page first, for every chunk.
    const qint64 feedLength = parseDecimal(ui.uartRxFeedLine->text());
    if (feedLength != 0) {
        rxFeedRing.append(chunk);
        flushRxFeed();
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
        if (rfRxFlag && ui.rfModeComboBox->currentText() == QStringLiteral("RX_AUTO")) {
            feedEvents(chunk, &Dorvek::decodeRfAutoEvent);
        } else {
            rxRing.append(chunk);
            monitorBootReply(chunk);
        }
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
        qDebug("serial port triggered");
        if (testFileSelected())
            feedEvents(chunk, &Dorvek::decodeTestEvent);
        else
            feedHciDecoder(chunk);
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

void Dorvek::queueReceive()
{
    // One pending pass reads all the port holds by then; a pass per report would pile up
    // passes that Qt runs as one batch, holding timers and input for seconds.
    if (receiveQueued)
        return;
    receiveQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            receiveQueued = false;
            receiveBurst(false);
        },
        Qt::QueuedConnection);
}

bool Dorvek::testFileSelected()
{
    // Test-event decoding is chosen by what the chosen system file holds, not by its name.
    QFile file(ui.cfgFileComboBox->currentData().toString());
    return file.open(QIODevice::ReadOnly | QIODevice::Text) && isTestSystemFile(&file);
}

void Dorvek::feedEvents(const QByteArray& chunk, bool (Dorvek::*decode)())
{
    // An odd byte left by the last burst is the first half of an event that this one
    // completes. Never more than the ring has room for, so no byte is pushed out unread.
    for (int at = 0; at < chunk.size();) {
        const int n = qMin(RxRingBuffer::kSlots - 1 - rxRing.count(), chunk.size() - at);
        rxRing.append(chunk.mid(at, n));
        at += n;
        while ((this->*decode)()) {
        }
    }
}
