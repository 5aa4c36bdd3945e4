/*
 * Runs one erase exchange on the worker's thread: send, wait for the prompt, then judge the reply.
 * The first step that fails reports and ends it.
 */
#include "core/FlashEraser.h"

#include <QDebug>

FlashEraser::FlashEraser(QObject* parent) : FlashWorker(parent)
{
    traceReceived = true;
}

void FlashEraser::dialogue()
{
    replies.clear();
    const QByteArray bytes = commandBytes(command.toLatin1());
    qDebug() << "erase before";
    if (sendBytes(bytes, bytes.size()) != 0)
        return report(false, QStringLiteral(": cmd send failed"));
    qDebug() << "erase Delay before";
    if (waitFor(timeout, WorkerReplyBuffer::Prompt) != 0)
        return report(false, QStringLiteral(": cmd receive failed"));
    qDebug() << "erase Delay after";
    // The prompt only ends the wait; the gathered reply must still pass this check.
    if (replies.checkOk() != 0)
        return report(false, QStringLiteral(": operate failed"));
    report(true, QStringLiteral(": erase success"));
}
