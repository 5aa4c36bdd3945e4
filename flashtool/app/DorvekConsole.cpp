// Console helpers: copy one option value into the form and start one operation.
#include "Dorvek.h"
#include "TextUtils.h"


void Dorvek::consoleSetPort(const QString& port)
{
    const int index = ui.uartPortComboBox->findText(port, Qt::MatchExactly);
    if (index >= 0)
        ui.uartPortComboBox->setCurrentIndex(index);
    DeviceConnect();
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

void Dorvek::consoleSaveLog()
{
    SaveLog();
}
