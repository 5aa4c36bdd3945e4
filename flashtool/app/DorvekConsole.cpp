// Console helpers: copy one option value into the form and start one operation.
#include "app/Dorvek.h"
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

void Dorvek::consoleSetPort(const QString& port)
{
    const int index = ui.uartPortComboBox->findText(port, Qt::MatchExactly);
    if (index >= 0)
        ui.uartPortComboBox->setCurrentIndex(index);
    DeviceConnect();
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

void Dorvek::consoleReadFlash(const QString& range)
{
    delay(50);
    ClearRxBuffer();
    ui.readAddrLineEdit->setText(range);
    AOP_ReadFlash();
}

void Dorvek::consoleErase(const QString& range)
{
    ui.eraTypeComboBox->setCurrentIndex(1);
    ui.eraAddrLineEdit->setText(range);
    AOP_WriteErase();
}

void Dorvek::consoleBaud(const QString& baud)
{
    ui.baudRateComboBox->setCurrentText(baud);
    AOP_UpdateBaudRate();
}

void Dorvek::consoleCsv(const QString& line, const QString& csvPath)
{
    ui.flashCfgTab->setCurrentIndex(1);
    ui.cfgNumLine->setText(line);
    ui.batchCfgLine->setText(csvPath);
    QMetaObject::invokeMethod(this, "GetFlashCfgPack", Qt::DirectConnection);
}

void Dorvek::consoleWrite(const QString& runAddress, const QString& imagePath, const QString& mac,
                          const QString& key)
{
    ui.baseAddrLineEdit->setText(runAddress);
    ui.macLineEdit->setText(mac);
    ui.KeyLineEdit->setText(key);
    ui.flashTabWidget->setCurrentIndex(1);
    ui.hexFileLineEdit->setText(imagePath);
    AOP_FlashWriteAction();
    ui.baudRateComboBox->setCurrentText(QStringLiteral("115200"));
    AOP_UpdateBaudRate();
}

void Dorvek::consoleSaveLog()
{
    SaveLog();
}
