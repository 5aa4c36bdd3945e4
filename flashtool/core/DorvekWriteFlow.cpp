/*
 * Runs the write job for the selected tab. "IMG" checks its tables and writes them; "HEX" writes
 * the image, then the registers, then MAC and key. A failed image ends the job, while a failed
 * register step is reported and the next one still runs.
 */
#include "Dorvek.h"

#include "FlashState.h"

#include <QFileInfo>
#include <QTabWidget>

// Resets the reply buffer and both image indexes, so the next run starts from the beginning.
void Dorvek::endWriteFlow()
{
    rxBuffer.clear();
    apBinIndex = 0;
    cpBinIndex = 0;
}

void Dorvek::runWriteFlow()
{
    if (!serialPort.isOpen()) {
        toolHelper.log(ui, QStringLiteral("Device not connect!"));
        return;
    }
    // The tab's visible text selects the job, so renaming a tab without changing these comparisons
    // makes it do nothing.
    const QString page = ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex());
    if (page == QLatin1String("IMG")) {
        if (!checkWriteTables())
            return;
        if (writeImageTable() == 0)
            toolHelper.logColored(ui, QStringLiteral("Write images successfully!"), colorSuccess);
        else
            toolHelper.logColored(ui, QStringLiteral("Write images failed!"), colorFailure);
        endWriteFlow();
        return;
    }
    if (page != QLatin1String("HEX"))
        return;

    const QString path = ui.hexFileLineEdit->text();
    // The suffix test is case-sensitive: "hexf" goes to WriteHexFlash, anything else to writeHex.
    const RW_STATUS image = QFileInfo(path).suffix() == QLatin1String("hexf") ? WriteHexFlash(path) : writeHex();
    if (image != 0) {
        toolHelper.logColored(ui, QStringLiteral("Write images failed!"), colorFailure);
        endWriteFlow();
        return;
    }
    toolHelper.logColored(ui, QStringLiteral("Write images successfully!"), colorSuccess);

    if (writeRegisterTable() == 0)
        toolHelper.logColored(ui, QStringLiteral("Write registers successfully!"), colorSuccess);
    else
        toolHelper.logColored(ui, QStringLiteral("Write registers failed!"), colorFailure);
    // Register replies must not be left for the MAC and key step to read.
    rxBuffer.clear();

    if (writeMacAndKey() == 0) {
        toolHelper.logColored(ui,
                              QStringLiteral("Write MAC:0x") + ui.macLineEdit->text().rightJustified(8, QLatin1Char('0'))
                                  + QStringLiteral(" successfully!"),
                              colorProgress);
        toolHelper.logColored(ui, QStringLiteral("Write mac and key successfully!"), colorSuccess);
    } else {
        toolHelper.logColored(ui, QStringLiteral("Write mac and key failed!"), colorFailure);
    }
    endWriteFlow();
}
