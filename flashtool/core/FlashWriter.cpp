/*
 * Runs one board's download as a fixed sequence: segment count, then header, image and checksum
 * for each segment, then a UART command and the register writes. Replies collect in the inherited
 * buffer during the waits, so the places where it is cleared decide which answers a check can see.
 * The first failed step reports and returns, which keeps the run to one report.
 */
#include "core/FlashWriter.h"

#include <QDebug>

FlashWriter::FlashWriter(QObject* parent) : FlashWorker(parent) {}

// Callers must return at once on false, because the failure has already been reported.
bool FlashWriter::step(int result, const char* failure)
{
    if (result == 0)
        return true;
    report(false, QString::fromLatin1(failure));
    return false;
}

void FlashWriter::dialogue()
{
    using R = WorkerReplyBuffer;
    const int t = timeout;
    qDebug() << "start";
    qDebug() << "numCmd before";
    const QByteArray numCmd = pack.numCmd();
    if (!step(sendBytes(numCmd, numCmd.size()), ": num cmd send failed"))
        return;
    qDebug() << "numCmd Delay before";
    // The result of this wait is not used: checkOk() decides on whatever has arrived, also after a
    // time-out.
    waitFor(t, R::Prompt);
    if (!step(replies.checkOk(), ": num cmd receive failed"))
        return;

    const QList<FlashPackEntry> entries = pack.entries();
    for (int i = 0; i < entries.size(); ++i) {
        const FlashPackEntry& e = entries.at(i);
        qDebug() << QStringLiteral("binCmd %1 before").arg(i);
        const QByteArray bin = commandBytes(e.binCmd);
        if (!step(sendBytes(bin, bin.size()), ": bin cmd send failed"))
            return;
        qDebug() << "binCmd Delay before";
        waitFor(t, R::ImageRequest);
        if (!step(replies.checkImageRequest(), ": bin cmd receive failed"))
            return;
        qDebug() << "binImgCmd before";
        // The image skips commandBytes(), since a zero byte is valid data here and must not end
        // it.
        if (!step(sendBytes(e.image, e.image.size()), ": img send failed"))
            return;
        qDebug() << "binImgCmd Delay before";
        if (!step(waitFor(2 * t, R::Checksum), ": img receive failed"))
            return;
        qDebug() << "binChkCmd before";
        const QByteArray chk = commandBytes(e.chkCmd);
        // The judgement reads only what the chip answers to the checksum text: a prompt
        // left over from the image request must not pass it.
        replies.clear();
        if (!step(sendBytes(chk, chk.size()), ": chksum send failed"))
            return;
        qDebug() << "binChkCmd Delay before";
        if (!step(waitFor(t, R::Prompt), ": chksum receive failed"))
            return;
        qDebug() << "Judge before";
        if (!step(replies.checkOk(), ": chksum error failed"))
            return;
    }
    qDebug() << "loop after";

    replies.clear();
    // 7 counts the closing blank too. The send result is not checked, so a failed send can first
    // show up in the wait below.
    sendBytes(QByteArrayLiteral("ufifo3 "), 7);
    if (!step(waitFor(t, R::Ok), ": uart setting receive failed"))
        return;
    replies.clear();
    for (const QByteArray& command : pack.regCmds()) {
        const QByteArray bytes = commandBytes(command);
        if (!step(sendBytes(bytes, bytes.size()), ": reg config send failed"))
            return;
        if (!step(waitFor(t, R::Prompt), ": reg config receive failed"))
            return;
        // A refused register write fails the board, not just a missing prompt.
        if (!step(replies.checkOk(), ": reg config error failed"))
            return;
        // Without this, the prompt of this command would satisfy the wait of the next one.
        replies.clear();
    }
    report(true, QStringLiteral(": write success"));
}
