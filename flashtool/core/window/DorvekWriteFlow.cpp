/*
 * Runs one write job for whichever tab is current, IMG or HEX, and leaves the outcome in
 * operationResult. The IMG page writes its image table and ends there. The HEX page goes through
 * image, register table, then MAC address and key; only a failed image stops it early.
 * endWriteFlow then resets the receive buffer and the two bin indexes for the next job.
 */
#include "app/Dorvek.h"

#include "core/FlashState.h"

#include <QFileInfo>
#include <QTabWidget>

void Dorvek::endWriteFlow()
{
    rxBuffer.clear();
    apBinIndex = 0;
    cpBinIndex = 0;
}

RW_STATUS Dorvek::runWriteFlow()
{
    operationResult = 1;
    imagesWritten = false;
    if (!serialPort.isOpen()) {
        toolHelper.log(ui, QStringLiteral("Device not connect!"));
        return 1;
    }
    const QString page = ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex());
    if (page == QLatin1String("IMG")) {
        if (!checkWriteTables())
            return 1;
        const RW_STATUS images = writeImageTable() == 0 ? 0 : 1;
        if (images == 0)
            toolHelper.logColored(ui, QStringLiteral("Write images successfully!"), colorSuccess);
        else
            toolHelper.logColored(ui, QStringLiteral("Write images failed!"), colorFailure);
        endWriteFlow();
        return operationResult = images;
    }
    if (page != QLatin1String("HEX"))
        return 1;

    const QString path = ui.hexFileLineEdit->text();
    // The suffix is compared case-sensitively and is what follows the last dot: a.b.hexf goes to
    // WriteHexFlash, any other ending to writeHex.
    const RW_STATUS image = QFileInfo(path).suffix() == QLatin1String("hexf") ? WriteHexFlash(path) : writeHex();
    if (image != 0) {
        toolHelper.logColored(ui, QStringLiteral("Write images failed!"), colorFailure);
        endWriteFlow();
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Write images successfully!"), colorSuccess);
    // Stays true even if the registers or the MAC address and key fail afterwards.
    imagesWritten = true;

    const int registers = writeRegisterTable();
    if (registers == 0)
        toolHelper.logColored(ui, QStringLiteral("Write registers successfully!"), colorSuccess);
    else if (registers != kNothingWritten)
        toolHelper.logColored(ui, QStringLiteral("Write registers failed!"), colorFailure);
    // Drops what the register table left behind before the next exchange begins.
    rxBuffer.clear();

    // A job that names neither MAC address nor key has none to fail.
    const bool macWanted = !ui.macLineEdit->text().isEmpty() || !ui.KeyLineEdit->text().isEmpty();
    const int macAndKey = writeMacAndKey();
    if (macAndKey == 0) {
        toolHelper.logColored(ui,
                              QStringLiteral("Write MAC:0x") + ui.macLineEdit->text().rightJustified(8, QLatin1Char('0'))
                                  + QStringLiteral(" successfully!"),
                              colorProgress);
        toolHelper.logColored(ui, QStringLiteral("Write mac and key successfully!"), colorSuccess);
    } else {
        toolHelper.logColored(ui, QStringLiteral("Write mac and key failed!"), colorFailure);
    }
    endWriteFlow();
    // An empty register table does not count against the job. With kNothingWritten, both fields
    // blank and macAndKey at 1, the result is still 0.
    return operationResult = (registers == 0 || registers == kNothingWritten) && (macAndKey == 0 || !macWanted) ? 0 : 1;
}
