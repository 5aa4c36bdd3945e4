#include "Dorvek.h"

namespace {

// Operations the dispatcher may start. Every one leaves the busy flag clear, the RF test
// too: its automatic receive mode is routed by the RF receive flag, and a flag left set
// would keep received bytes from the log view.
const char* const kOperations[] = {
    "WriteErase",     "WritePreErase", "FlashWriteAction", "ChangeFctMode", "UpdateBaudRate",
    "CheckBaudRate",  "ReadFlash",     "QuickRFStart",     "QuickRFEnd",
};

// The erase and write entries need an open port and a time-out; says which is missing.
bool readyToWrite(Dorvek& window)
{
    if (!window.serialPort.isOpen()) {
        window.toolHelper.message(3, QStringLiteral("Device not connected"));
        return false;
    }
    if (window.ui.timeoutLineEdit->text().isEmpty()) {
        window.toolHelper.message(3, QStringLiteral("Please fill out the timeout value"));
        return false;
    }
    return true;
}

}  // namespace

void Dorvek::AOP_Control(QString funcName)
{
    // Waits process events, so a button could start a second operation inside the
    // first one; refuse it instead of interleaving two dialogues with the chip.
    if (automationRunning) {
        toolHelper.logColored(ui, QStringLiteral("Another operation is running!"), colorFailure);
        return;
    }
    operationBusy = true;
    rfRxFlag = false;
    for (const char* name : kOperations) {
        if (funcName != QLatin1String(name))
            continue;
        const QByteArray signature = QByteArray(name) + "()";
        if (metaObject()->indexOfMethod(signature.constData()) >= 0) {
            automationRunning = true;
            QMetaObject::invokeMethod(this, name, Qt::DirectConnection);
            automationRunning = false;
        }
        operationBusy = false;
        return;
    }
}

void Dorvek::AOP_WriteErase()
{
    if (!readyToWrite(*this))
        return;
    AOP_Control(ui.eraTypeComboBox->currentIndex() == 1 ? QStringLiteral("WritePreErase")
                                                        : QStringLiteral("WriteErase"));
}

void Dorvek::AOP_FlashWriteAction()
{
    if (!readyToWrite(*this))
        return;
    AOP_Control(QStringLiteral("FlashWriteAction"));
}

void Dorvek::AOP_UpdateBaudRate()
{
    AOP_Control(QStringLiteral("UpdateBaudRate"));
}

void Dorvek::AOP_CheckBaudRate()
{
    AOP_Control(QStringLiteral("CheckBaudRate"));
}

void Dorvek::AOP_ChangeFctMode()
{
    AOP_Control(QStringLiteral("ChangeFctMode"));
}

void Dorvek::AOP_ReadFlash()
{
    AOP_Control(QStringLiteral("ReadFlash"));
}

void Dorvek::AOP_QuickRFStart()
{
    AOP_Control(QStringLiteral("QuickRFStart"));
}

void Dorvek::AOP_QuickRFEnd()
{
    AOP_Control(QStringLiteral("QuickRFEnd"));
}

void Dorvek::FlashWriteAction()
{
    // The sequence page runs its saved configurations with the saved-configuration
    // loader; until that lands only the image page's single write flow runs.
    if (ui.stackedWidget->currentIndex() != 1)
        runWriteFlow();
}
