/*
 * Turns hex segments and register pairs into the texts and bytes a worker sends. makeFlashPack()
 * leaves the register commands empty, so a caller adds the result of registerCommands() through
 * setRegCmds().
 */
#include "core/FlashPack.h"

#include "core/BootCommands.h"
#include "core/TextUtils.h"

FlashPack makeFlashPack(const HexPack& segments, const QString& prefix, quint32 firstFlash)
{
    FlashPack pack;
    pack.setNumCmd(countCommand(prefix, QString::number(segments.size())).toLatin1());
    // One address per segment in the same order, so flash.at(i) is in range throughout the loop
    // below.
    const QList<quint32> flash = hexFlashAddresses(segments, firstFlash);
    QList<FlashPackEntry> entries;
    for (int i = 0; i < segments.size(); ++i) {
        const HexPackItem& item = segments.at(i);
        FlashPackEntry entry;
        // The segment index is passed in decimal, the flash address in hex without a 0x.
        entry.binCmd = segmentHeader(prefix, QString::number(i), QString::number(flash.at(i), 16), item.size(),
                                     item.address())
                           .toLatin1();
        entry.image = hexTextToBytes(item.data());
        // Unlike the single-port download, the workers send the sum without leading zeros.
        entry.chkCmd = QByteArray::number(imageSum(entry.image), 16);
        entries.append(entry);
    }
    pack.setEntries(entries);
    return pack;
}

QList<QByteArray> registerCommands(const QList<QPair<QString, QString>>& pairs)
{
    QList<QByteArray> commands;
    for (const auto& pair : pairs) {
        if (!pair.first.isEmpty() && !pair.second.isEmpty())
            commands.append(registerWriteText(false, pair.first, pair.second).toLatin1());
    }
    return commands;
}
