/*
 * Reads Intel HEX files into hexPackList and turns their parts into summary text. Both loaders go
 * through readHexPack, which replaces that shared list, so later steps work on the file read last.
 * loadHexPack also demands a main program at the base address and empties the list when there is
 * none. The returned text is for display; the list itself tells whether there is something to
 * flash.
 */
#include "app/Dorvek.h"

#include "core/IntelHex.h"
#include "core/TextUtils.h"

#include <QFileInfo>

namespace {

QString modifiedText(const QString& path)
{
    return QStringLiteral("Last modified: ")
           + QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("\n\n");
}

}  // namespace

bool Dorvek::readHexPack(const QString& filePath)
{
    const HexReadResult r = readIntelHexFile(filePath);
    // Assigned before the error test, so the previous file's parts are gone even when the read
    // fails.
    hexPackList = r.pack;
    if (!r.error.isEmpty()) {
        toolHelper.message(3, r.error);
        return false;
    }
    return true;
}

QString Dorvek::loadHexPack(const QString& filePath)
{
    if (filePath.isEmpty())
        return QStringLiteral("filePath is empty");
    readHexPack(filePath);
    QString summary = QStringLiteral("The HEX file has %1 parts.").arg(hexPackList.size()) + QLatin1Char(' ')
                      + modifiedText(filePath);
    if (hexPackList.isEmpty())
        return QStringLiteral("hexPackList is empty");
    const QString base = ui.baseAddrLineEdit->text();
    if (!moveMainProgramFirst(hexPackList, base)) {
        // Emptied so that a caller testing the list, as buildFlashPack does, takes this file as
        // unusable.
        hexPackList.clear();
        summary += QStringLiteral("There is no main program. Base Address is ") + base;
        ui.hexParser->setText(summary);
        return summary;
    }
    // The cast keeps the 32 bits of a negative result: -1 becomes 0xFFFFFFFF.
    summary += hexPackLines(hexPackList, quint32(parseHexS32(ui.startAddrLineEdit->text())));
    return summary;
}

QString Dorvek::GetHexFlashPack(const QString& filePath)
{
    if (filePath.isEmpty())
        return QStringLiteral("filePath is empty");
    readHexPack(filePath);
    QString summary = QStringLiteral("The HEX Flash file has %1 parts.").arg(hexPackList.size())
                      + QLatin1Char(' ') + modifiedText(filePath);
    if (hexPackList.isEmpty())
        return QStringLiteral("hexPackList is empty");
    return summary + hexfPackLines(hexPackList);
}

HexPack Dorvek::logHexPack(const HexPack& pack, qint32 lo, qint32 hi)
{
    const HexPack selected = selectHexPack(pack, lo, hi);
    for (const HexPackItem& item : selected)
        toolHelper.logColored(ui, QStringLiteral("[hexPack]: ") + item.size() + QLatin1Char(' ') + item.address(),
                              colorSuccess);
    return selected;
}
