/*
 * Downloads image files and HEX packs to the chip over the serial port. A download announces a
 * count, then for each segment waits for the prompt, sends a header, and passes the bytes to
 * sendImage, which also settles the checksum. writeImageTable, writeHex and sendHexfPack run that
 * sequence in one go, while the count, bin and file steps do one stage per call and rely on being
 * called in that order. Replies collect in the shared rxBuffer, so what is cleared, and when,
 * decides which answer a check sees. A result of 0 means success, and the first failing stage ends
 * the run.
 */
#include "app/Dorvek.h"

#include "core/BootCommands.h"
#include "core/FlashState.h"
#include "core/IntelHex.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>

// Segment numbers for the single-step headers. sendApBin and sendCpBin read them without advancing
// them.
quint16 apBinIndex = 0;
quint16 cpBinIndex = 0;

namespace {

const QColor kHexNoticeColor(3, 35, 154);

enum ImageColumn { kType = 0, kPath = 1, kSize = 2, kFlashAddr = 3, kRunAddr = 4 };

QString cellText(QTableWidget* table, int row, int column)
{
    return itemText(table->item(row, column));
}

}  // namespace

// Sends the bytes of one segment whose header the chip has already answered with an image request.
// Four stages follow one another: the image goes out, the chip reports its checksum, the sum
// computed here is sent, and the closing answer is judged.
RW_STATUS Dorvek::sendImage(const QByteArray& image)
{
    // The hex trace of a segment takes longer than the segment on the wire: it is built
    // only while the debug page is on screen.
    if (writeSerial(image, image.size(), true, ui.debugger->isVisible()) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send image failed!"), colorFailure);
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Send image successful! Waiting to receive checksum..."), colorProgress);
    // This stage waits twice the usual time; the largest 16-bit setting, 65535, becomes 131070,
    // which fits in an int.
    if (waitReply(2 * int(replyTimeout), replyChecksum, QStringLiteral("Receive checksum timeout!")) != 0)
        return 1;
    // The checksum is judged by the report and what follows it: a prompt that came with the
    // image request must not pass it.
    rxBuffer.remove(0, rxBuffer.lastIndexOf("checksum is:"));
    // Computed from the same bytes that were written, so it can be compared with the chip's report
    // further down.
    const quint32 sum = imageSum(image);
    const QByteArray text = checksumText(sum).toLatin1();
    if (writeSerial(text, text.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send checksum failed!"), colorProgress);
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Send checksum successfully!"), colorProgress);
    if (waitReply(replyTimeout, replyPrompt, QStringLiteral("Receive #OK or #ER timeout!")) != 0)
        return 1;
    segmentOpen = false;  // the checksum's answer ends the segment, taken or refused
    quint32 reported = 0;
    const QString reply = replyText();
    // An "#OK" does not count if the chip's reported sum differs from the one computed here.
    // Clearing the buffer removes that "#OK" before checkReply judges what is left.
    if (reportedChecksum(reply, &reported) && reported != sum && reply.contains(QLatin1String("#OK")))
        rxBuffer.clear();
    return checkReply();
}

QList<int> Dorvek::usedTableRows(QTableWidget* table)
{
    // An image row is in use once it has a path, a register row once its type box has left the
    // first choice. For other tables the list stays empty.
    QList<int> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table == ui.imgWriteTable) {
            if (!isItemEmpty(table->item(r, kPath)))
                rows << r;
        } else if (table == ui.regWriteTable) {
            auto* type = qobject_cast<QComboBox*>(table->cellWidget(r, 0));
            if (type && type->currentIndex() != 0)
                rows << r;
        }
    }
    return rows;
}

bool Dorvek::checkWriteTables()
{
    // Tests just for blank addresses, and just in rows with a path. Whether the text is
    // hexadecimal is decided later, when the row is sent.
    for (int r : usedTableRows(ui.imgWriteTable)) {
        if (cellText(ui.imgWriteTable, r, kFlashAddr).isEmpty() || cellText(ui.imgWriteTable, r, kRunAddr).isEmpty()) {
            toolHelper.message(3, QStringLiteral("Please input flash address"));
            return false;
        }
    }
    return true;
}

void Dorvek::updateImageSize(int row)
{
    // The size goes into the cell in hexadecimal, the form in which it is read back for the
    // headers: 4096 bytes show as "1000". A missing file shows as 0.
    const QFileInfo info(cellText(ui.imgWriteTable, row, kPath));
    setTableCell(ui.imgWriteTable, row, kSize, info.exists() ? QString::number(info.size(), 16) : QStringLiteral("0"),
                 Qt::AlignCenter);
}

QString Dorvek::imageRowType(int row)
{
    // The type may sit in a combo box or be plain text in the cell, so both are handled.
    auto* box = qobject_cast<QComboBox*>(ui.imgWriteTable->cellWidget(row, kType));
    return box ? box->currentText() : cellText(ui.imgWriteTable, row, kType);
}

// On success the file is left open for the caller, whose QFile object closes it at the latest when
// it goes out of scope.
RW_STATUS Dorvek::openImageFile(QFile& file)
{
    if (!file.exists()) {
        toolHelper.log(ui, QStringLiteral("File does not exist!"));
        return 1;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        toolHelper.log(ui, QStringLiteral("Can not open image file!"));
        return 1;
    }
    return 0;
}

RW_STATUS Dorvek::writeImageTable()
{
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    const QList<int> rows = usedTableRows(ui.imgWriteTable);
    // Runs on across the rows while the count is announced per row: with 2 pieces in the first row
    // and 3 in the second, the headers carry 0, 1 and then 2, 3, 4.
    int piece = 0;
    for (int row : rows) {
        // Must come before the size is parsed below, so that the pieces are cut from the file's
        // present length and not from an older cell text.
        updateImageSize(row);
        const QString prefix = corePrefix(imageRowType(row));
        QFile file(cellText(ui.imgWriteTable, row, kPath));
        if (openImageFile(file) != 0)
            return 1;
        bool okFlash = false;
        bool okSize = false;
        bool okRun = false;
        const quint32 flash = parseHexU32(cellText(ui.imgWriteTable, row, kFlashAddr), &okFlash);
        const quint32 size = parseHexU32(cellText(ui.imgWriteTable, row, kSize), &okSize);
        // Read as a signed value, so a run address above 7FFFFFFF is refused, while the flash
        // address may use the full 32 bits.
        const qint32 run = parseHexS32(cellText(ui.imgWriteTable, row, kRunAddr), &okRun);
        if (!okFlash || !okSize || !okRun) {
            toolHelper.logColored(ui, QStringLiteral("Image row %1: flash or run address is not hexadecimal").arg(row + 1),
                                  colorFailure);
            return 1;
        }
        const QList<ImagePiece> pieces = imagePieces(flash, size);
        qDebug() << QString::number(flash, 16) << (flash & 0xFFFF) << pieces.size();
        qDebug() << "-----------------";
        rxBuffer.clear();
        const QByteArray count = countCommand(prefix, QString::number(pieces.size())).toLatin1();
        if (sendBootCommand(count.constData(), prefix + QStringLiteral("num")) != 0)
            return 1;
        for (const ImagePiece& p : pieces) {
            // The chip has to be back at its prompt before it gets the next header.
            if (checkPrompt() != 0)
                return 1;
            if ((p.flash & 0xFFFF) == 0) {
                qDebug() << QString::number(p.flash, 16);
                qDebug() << "-----------------";
            }
            const QByteArray header = segmentHeader(prefix, QString::number(piece), QString::number(p.flash, 16),
                                                    QString::number(p.length, 16), QString::number(run, 16))
                                          .toLatin1();
            qDebug() << QString::fromLatin1(header);
            qDebug() << "-----------------";
            // Each read continues where the previous piece ended, so the pieces have to be sent in
            // file order.
            const QByteArray bytes = file.read(p.length);
            // Drops the prompt just checked, so the header is judged by its own reply.
            rxBuffer.clear();
            if (sendBootCommand(header.constData(), prefix + QStringLiteral("bin")) != 0)
                return 1;
            ++piece;
            if (sendImage(bytes) != 0)
                return 1;
        }
    }
    return 0;
}

RW_STATUS Dorvek::writeHex()
{
    const QString summary = loadHexPack(ui.hexFileLineEdit->text());
    ui.hexParser->setText(summary);
    // The list is judged after loading, and the summary is shown either way, so the user can see
    // what the loader reported.
    if (hexPackList.isEmpty()) {
        // Nothing valid to flash is a failed download, never a written image.
        toolHelper.logColored(ui, QStringLiteral("The HEX file is not valid."), kHexNoticeColor);
        return 1;
    }
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    const QString prefix = corePrefix(ui.hexTypeBox->currentText());
    const QByteArray count = countCommand(prefix, QString::number(hexPackList.size())).toLatin1();
    if (sendBootCommand(count.constData(), prefix + QStringLiteral("num")) != 0)
        return 1;
    // The loop reads this list and hexPackList with the same index, so it must hold a flash
    // address for each item.
    const QList<quint32> flash = hexFlashAddresses(hexPackList, quint32(parseHexS32(ui.startAddrLineEdit->text())));
    for (int i = 0; i < hexPackList.size(); ++i) {
        if (checkPrompt() != 0)
            return 1;
        const HexPackItem& item = hexPackList.at(i);
        const QByteArray header = segmentHeader(prefix, QString::number(i), QString::number(flash.at(i), 16),
                                                item.size(), item.address())
                                      .toLatin1();
        if (sendBootCommand(header.constData(), prefix + QStringLiteral("bin")) != 0)
            return 1;
        // The item's data is hexadecimal text and is turned into bytes here; the checksum is
        // therefore taken over the bytes and not over the text.
        if (sendImage(hexTextToBytes(item.data())) != 0)
            return 1;
    }
    return 0;
}

RW_STATUS Dorvek::WriteHexFlash(const QString& filePath)
{
    // Fills the same hexPackList that writeHex uses, so loading one kind of file replaces the
    // items of the other.
    const QString summary = GetHexFlashPack(filePath);
    ui.hexParser->setText(summary);
    if (hexPackList.isEmpty()) {
        toolHelper.logColored(ui, QStringLiteral("The HEXF file is not valid."), kHexNoticeColor);
        return 1;
    }
    return sendHexfPack();
}

RW_STATUS Dorvek::sendHexfPack()
{
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    const QString prefix = corePrefix(ui.hexTypeBox->currentText());
    rxBuffer.clear();
    // The count field carries a fixed text here instead of the number of items, unlike in
    // writeHex.
    const QByteArray count = countCommand(prefix, QStringLiteral("ffffffff")).toLatin1();
    if (sendBootCommand(count.constData(), prefix + QStringLiteral("num")) != 0)
        return 1;
    const int n = hexPackList.size();
    for (int i = 0; i < n; ++i) {
        if (checkPrompt() != 0)
            return 1;
        // Both numbers are padded to two digits, so the third of twelve items shows as [03/12].
        toolHelper.logColored(ui,
                              QStringLiteral("\n ============Write hexf File [%1/%2]============")
                                  .arg(i + 1, 2, 10, QLatin1Char('0'))
                                  .arg(n, 2, 10, QLatin1Char('0')),
                              colorProgress);
        const HexPackItem& item = hexPackList.at(i);
        // The header differs from writeHex in two fields. The segment number starts at 0xC0 and is
        // written in hexadecimal, so item 0 gives "c0" and item 16 gives "d0". The flash field is
        // the last six digits of the item's address: "01012000" gives "012000".
        const QByteArray header = segmentHeader(prefix, QString::number(i + 0xC0, 16), item.address().right(6),
                                                item.size(), item.address())
                                      .toLatin1();
        rxBuffer.clear();
        if (sendBootCommand(header.constData(), prefix + QStringLiteral("bin")) != 0)
            return 1;
        if (sendImage(hexTextToBytes(item.data())) != 0)
            return 1;
    }
    return 0;
}

// Sends the count as a step of its own and returns when the chip has answered with its prompt. A
// reply that arrives is still judged by checkReply, since the prompt alone does not mean success.
RW_STATUS Dorvek::sendCountStep(const QString& prefix, int n)
{
    const QString name = prefix + QStringLiteral("num");
    const QByteArray command = countCommand(prefix, QString::number(n)).toLatin1();
    rxBuffer.clear();  // judged by its own reply
    if (writeSerial(command, command.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send ") + name + QStringLiteral(" failed!"), colorProgress);
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Send ") + name + QStringLiteral(" successfully!"), colorProgress);
    if (waitReply(replyTimeout, replyPrompt, QStringLiteral("Receive #OK or #ER timeout!")) != 0)
        return 1;
    return checkReply();
}

RW_STATUS Dorvek::sendApNum(int n)
{
    return sendCountStep(QStringLiteral("ap"), n);
}

RW_STATUS Dorvek::sendCpNum(int n)
{
    const RW_STATUS r = sendCountStep(QStringLiteral("cp"), n);
    if (r == 0)
        toolHelper.logColored(ui, QStringLiteral("Cpnum successfully!"), colorSuccess);
    else
        toolHelper.logColored(ui, QStringLiteral("Cpnum failed!"), colorFailure);
    return r;
}

// Opens one segment for a table row and returns 0 once the chip has asked for the image.
// sendImageFile has to follow with the bytes of the same row.
RW_STATUS Dorvek::sendBinStep(const QString& prefix, quint16 index, int row)
{
    const QString name = prefix + QStringLiteral("bin");
    // The three texts are used as they stand in the cells. A "0x1000" that parseHexU32 accepts in
    // writeImageTable is refused here, because isHexText allows no prefix. The size is not
    // measured again either, so the cell must already match the file.
    const QString flash = cellText(ui.imgWriteTable, row, kFlashAddr);
    const QString size = cellText(ui.imgWriteTable, row, kSize);
    const QString run = cellText(ui.imgWriteTable, row, kRunAddr);
    // Typed texts go into the command as they are: only hexadecimal digits pass.
    if (!isHexText(flash) || !isHexText(size) || !isHexText(run)) {
        toolHelper.logColored(ui, QStringLiteral("Image row %1: flash, size or run address is not hexadecimal").arg(row + 1),
                              colorFailure);
        return 1;
    }
    const QByteArray command = segmentHeader(prefix, QString::number(index), flash, size, run).toLatin1();
    rxBuffer.clear();  // judged by its own reply
    // Set before the write, so the segment counts as open even if the write or the wait fails.
    // sendImage resets it once the checksum has been answered.
    segmentOpen = true;
    if (writeSerial(command, command.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send ") + name + QStringLiteral(" failed!"), colorProgress);
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Send ") + name + QStringLiteral(" successfully!"), colorProgress);
    if (prefix == QLatin1String("cp"))
        rxBuffer.clear();
    // Waiting ends with the image request; checkImageRequest then gives the verdict that the
    // caller sees.
    if (waitReply(replyTimeout, replyImageRequest, QStringLiteral("Receive feedback timeout!")) != 0)
        return 1;
    return checkImageRequest();
}

RW_STATUS Dorvek::sendApBin(int row)
{
    return sendBinStep(QStringLiteral("ap"), apBinIndex, row);
}

RW_STATUS Dorvek::sendCpBin(int row)
{
    return sendBinStep(QStringLiteral("cp"), cpBinIndex, row);
}

RW_STATUS Dorvek::sendImageFile(int row)
{
    QFile file(cellText(ui.imgWriteTable, row, kPath));
    if (openImageFile(file) != 0)
        return 1;
    // The whole file goes out as one segment here, whereas writeImageTable cuts it into pieces
    // with a header for each.
    const QByteArray bytes = file.readAll();
    file.close();
    return sendImage(bytes);
}
