// The UART debug page: sending, the receive feed and saving the view.
#include "app/Dorvek.h"
#include "core/TextUtils.h"
#include "hci/HexInput.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

void Dorvek::reportDebug(const QString& text)
{
    toolHelper.normalizeLineBreaks(ui, text, QStringLiteral("[IN]"), true);
}

// Writes the bytes in the batches batchPlan makes and stops at the first failed write, returning
// false so the caller ends its loop. The pause follows each batch, the last one too, and is left
// out when the batch size is not above 0.
bool Dorvek::sendDebugBatches(const QByteArray& bytes, bool hexLog)
{
    const int gap = ui.uartTxBatchGap->text().toInt();
    const int size = ui.uartTxBatchSize->text().toInt();
    for (const Batch& batch : batchPlan(bytes.size(), size)) {
        const QByteArray part = bytes.mid(batch.offset, batch.length);
        if (writeSerial(part, part.size(), hexLog) != 0) {
            reportDebug(QStringLiteral("Send failed!"));
            return false;
        }
        // A negative gap is raised to 0, as the unsigned conversion would turn -1 into a wait of
        // 4294967295.
        if (size > 0)
            delay(quint32(qMax(gap, 0)));
    }
    return true;
}

// The wait handles events, which gives the user the chance to untick the loop box before the
// caller reads it again.
void Dorvek::endDebugPass(int* count, int waitMs)
{
    ++*count;
    reportDebug(QStringLiteral("Count: ") + QString::number(*count));
    delay(quint32(qMax(waitMs, 0)));
}

void Dorvek::runDebugCommandFile(const QString& path, int passWaitMs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportDebug(QStringLiteral("Can not open image file!"));
        return;
    }
    // The whole file is parsed before the first write, so a format error in any line sends
    // nothing, not even the good lines above it.
    const DebugCommandFile parsed = parseDebugCommandFile(&file);
    file.close();
    if (parsed.errorLine != 0) {
        reportDebug(QStringLiteral("Format Error! ") + QStringLiteral("Line: ") + QString::number(parsed.errorLine));
        return;
    }
    int count = 0;
    do {
        for (const DebugCommand& command : parsed.commands) {
            if (writeSerial(command.bytes, command.bytes.size(), command.hexLog) != 0) {
                reportDebug(QStringLiteral("Send failed!"));
                return;
            }
            delay(quint32(command.waitMs));
        }
        endDebugPass(&count, passWaitMs);
    } while (ui.uartTxLoopCkBox->isChecked());
}

// Sends the typed text or the file it names, once or until the loop box is unticked. A failed
// write or a format error ends it at once.
void Dorvek::UartDebugSend()
{
    const QString text = ui.uartTxLineEdit->text().trimmed();
    if (text.isEmpty()) {
        toolHelper.message(3, QStringLiteral("Please input content!"));
        return;
    }
    // The waits process events, so a click could start a second send inside this one.
    if (uartDebugSending) {
        reportDebug(QStringLiteral("A send is running, Send refused!"));
        return;
    }
    // Every way out below has to clear this flag, or later sends would be refused.
    uartDebugSending = true;
    const QString mode = ui.uartTxBox->currentText();
    if (mode.startsWith(QStringLiteral("FILE"))) {
        const int passWaitMs = ui.uartTxLoopLine->text().toInt();
        const QString path = ui.uartTxLineEdit->text();
        QFile file(path);
        if (!QFileInfo(path).isFile()) {
            reportDebug(QStringLiteral("File does not exist!"));
        } else if (mode.endsWith(QStringLiteral("(CMD)"))) {
            runDebugCommandFile(path, passWaitMs);
        } else if (!file.open(QIODevice::ReadOnly)) {
            reportDebug(QStringLiteral("Can not open image file!"));
        } else {
            // Read once, so all passes send the same bytes even if the file changes meanwhile.
            const QByteArray bytes = file.readAll();
            file.close();
            const bool hexLog = mode.endsWith(QStringLiteral("(HEX)"));
            int count = 0;
            do {
                if (!sendDebugBatches(bytes, hexLog))
                    break;
                endDebugPass(&count, passWaitMs);
            } while (ui.uartTxLoopCkBox->isChecked());
        }
        uartDebugSending = false;
        return;
    }
    int count = 0;
    do {
        // The mode is read again on each pass, so a change made during the waits takes effect on
        // the next one, while the text stays as it was at the start.
        const bool hexLog = ui.uartTxBox->currentText().endsWith(QStringLiteral("HEX"));
        QByteArray bytes;
        if (hexLog) {
            const HexInput hex = parseHexNumbers(text);
            if (!hex.ok) {
                reportDebug(QStringLiteral("Format Error! ") + hex.error);
                break;
            }
            bytes = hex.bytes;
        } else {
            bytes = text.toLatin1();
        }
        if (!sendDebugBatches(bytes, hexLog))
            break;
        endDebugPass(&count, ui.uartTxLoopLine->text().toInt());
    } while (ui.uartTxLoopCkBox->isChecked());
    uartDebugSending = false;
}

namespace {

bool debugHexDisplay(const Ui::MainWindow& ui)
{
    return ui.dbgFilterComboBox_debug->currentText() == QStringLiteral("HEX");
}

}  // namespace

// Logs the blocks that takeBlocks gives for the feed length; bytes left in the ring wait for
// PrintRxDebugInfo. The timer starts afresh with each chunk, so its time counts from the latest
// bytes.
void Dorvek::flushRxFeed()
{
    const int timeout = ui.uartRxTimeout->text().toInt();
    const int length = ui.uartRxFeedLine->text().toInt();
    const bool hexLog = debugHexDisplay(ui);
    for (const QByteArray& block : rxFeedRing.takeBlocks(length))
        logTxData(block, QStringLiteral("[Rx]"), hexLog);
    rxFeedTimer->stop();
    rxFeedTimer->setInterval(timeout);
    rxFeedTimer->start();
}

void Dorvek::PrintRxDebugInfo()
{
    rxFeedTimer->stop();
    if (rxFeedRing.count() > 0)
        logTxData(rxFeedRing.takeAll(), QStringLiteral("[Rx]"), debugHexDisplay(ui));
}

void Dorvek::SaveDebugLog()
{
    QFile file(appDir + QStringLiteral("/zDorvek.debuglog"));
    // Append keeps earlier saves; each save adds the whole text of the view.
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (saved) {
        const QByteArray bytes = ui.debugger->toPlainText().toLocal8Bit() + '\n';
        // QFile buffers writes, so a full byte count alone does not show that the system took
        // them; the flush does.
        saved = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        saved = saved && file.error() == QFileDevice::NoError;
    }
    if (saved)
        toolHelper.log(ui, QStringLiteral("Save log file successfully!"));
    else
        toolHelper.logColored(ui, QStringLiteral("Save log file failed! ") + file.errorString(), colorFailure);
}
