// Console helpers: copy one option value into the form and start one operation.
#include "app/Dorvek.h"
#include "core/BatchCsv.h"
#include "core/BootCommands.h"
#include "core/FlashState.h"
#include "core/ReceivedText.h"
#include "core/TextUtils.h"

namespace {

// Key words live at 4010 to 401c; their read-back values are masked in the log file.
bool isKeyWordAddress(const QString& address)
{
    const quint32 word = parseHexU32(address) & ~0x11000000u;
    return word >= 0x4010 && word <= 0x401c;
}

}  // namespace

void Dorvek::waitConsoleReply()
{
    // The reply is shown as it comes; the wait ends with the boot loader's prompt.
    pollFor(replyTimeout, [this] { return textForm(idleReply).contains(replyPrompt); },
            [this] { return portLost(); });
}

bool Dorvek::consoleSetPort(const QString& port)
{
    // A name that is not in the list opens nothing: the current item is another station's port.
    const int index = findSerialPort(portList, port);
    if (index < 0 || index >= ui.uartPortComboBox->count())
        return false;
    ui.uartPortComboBox->setCurrentIndex(index);
    DeviceConnect();
    return true;
}

void Dorvek::consoleSend(const QString& address)
{
    ClearRxBuffer();
    idleReply.clear();
    pendingKeyReads << isKeyWordAddress(address);
    if (sendRegisterRead(address))
        waitConsoleReply();
}

void Dorvek::consoleGet(const QString& address)
{
    consoleSend(address);
}

void Dorvek::consoleWriteRegister(const QString& address, const QString& value)
{
    ClearRxBuffer();
    idleReply.clear();
    if (sendPlainRegisterWrite(address, value))
        waitConsoleReply();
}

RW_STATUS Dorvek::consoleReadFlash(const QString& range)
{
    delay(50);
    ClearRxBuffer();
    ui.readAddrLineEdit->setText(range);
    operationResult = 1;  // an operation that does not start has failed
    AOP_ReadFlash();
    return operationResult;
}

RW_STATUS Dorvek::consoleErase(const QString& range)
{
    ui.eraTypeComboBox->setCurrentIndex(1);
    ui.eraAddrLineEdit->setText(range);
    return consoleEraseChip();
}

RW_STATUS Dorvek::consoleEraseChip()
{
    operationResult = 1;
    AOP_WriteErase();
    return operationResult;
}

RW_STATUS Dorvek::consoleBaud(const QString& baud)
{
    ui.baudRateComboBox->setCurrentText(baud);
    operationResult = 1;
    AOP_UpdateBaudRate();
    return operationResult;
}

RW_STATUS Dorvek::consoleCsv(const QString& line, const QString& csvPath)
{
    ui.flashCfgTab->setCurrentIndex(1);
    // A blank -l is no selection. The field keeps the whole value, however long, so the load
    // reads the selection the run was given.
    const QString selection = line.trimmed().isEmpty() ? QString() : line;
    ui.cfgNumLine->setMaxLength(qMax(ui.cfgNumLine->maxLength(), selection.size()));
    ui.cfgNumLine->setText(selection);
    ui.batchCfgLine->setText(csvPath);
    // The load and the selection print their own failure lines.
    if (!loadCsvList() || ::parseLineNumbers(selection, csvEntries.size()).outOfIndex)
        return 1;
    // A selection that names no line (3-1, 1-) would leave the write to the list's first line.
    if (!selection.isEmpty() && csvLineSelection.isEmpty()) {
        toolHelper.logColored(ui, QStringLiteral("Input line number is out of index!"), colorFailure);
        return 1;
    }
    // A run writes one line: the selection's first, or the list's first without one.
    const int position = csvLineSelection.isEmpty() ? 0 : csvLineSelection.first();
    if (position >= csvEntries.size()) {
        toolHelper.logColored(ui, QStringLiteral("No batch CSV line left to write!"), colorFailure);
        return 1;
    }
    // Every word is judged as the batch write and its verified write would judge it.
    for (const CsvEntry& entry : csvEntries.at(position)) {
        bool macInvalid = false;
        const QList<RegisterWord> words = csvEntryWords(entry, &macInvalid);
        if (macInvalid) {
            toolHelper.logColored(ui, QStringLiteral("MAC Address is not valid!"), colorFailure);
            return 1;
        }
        for (const RegisterWord& word : words)
            if (!checkRegisterText(word.first, paddedWord(word.second)))
                return 1;
    }
    return 0;
}

RW_STATUS Dorvek::consoleWrite(const QString& runAddress, const QString& imagePath, const QString& mac,
                               const QString& key)
{
    ui.baseAddrLineEdit->setText(runAddress);
    ui.macLineEdit->setText(mac);
    ui.KeyLineEdit->setText(key);
    ui.flashTabWidget->setCurrentIndex(1);
    ui.hexFileLineEdit->setText(imagePath);
    operationResult = 1;
    AOP_FlashWriteAction();
    const RW_STATUS written = operationResult;
    // The return to 115200 follows a failed download too, once the chip is back at its
    // prompt. Inside a segment it would take the next words for image bytes: that failure
    // ends with its own lines.
    if (!imagesWritten && !chipAtPrompt())
        return 1;
    return consoleBaud(QStringLiteral("115200")) | written;
}

void Dorvek::consoleSaveLog()
{
    SaveLog();
}
