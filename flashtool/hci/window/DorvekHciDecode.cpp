/*
 * Feeds received bytes into the ring in portions that fit and takes packets out until no more can
 * be taken, logging their output in the failure or the received colour.
 */
#include "app/Dorvek.h"
#include "hci/HciDecoder.h"

#include <QDebug>

bool Dorvek::decodeNextPacket()
{
    qDebug() << "circle begin!";
    QList<HciLogOutput> out;
    const bool took = takeHciPacket(rxRing, toolHelper.sysRecords, {showLeFeature, showDescription}, out);
    for (const HciLogOutput& o : out) {
        const QColor& color = o.failure ? colorFailure : colorReceived;
        if (o.kind == HciLogOutput::Line)
            toolHelper.logColored(ui, o.text, color);
        else
            toolHelper.appendLogLine(ui, o.text, color);
    }
    return took;
}

void Dorvek::feedHciDecoder(const QByteArray& chunk)
{
    // Never more than the ring has room for, so no byte is pushed out unread.
    int at = 0;
    while (at < chunk.size()) {
        const int room = RxRingBuffer::kSlots - 1 - rxRing.count();
        // With no room left the whole rest goes in at once, since a step of zero bytes would keep
        // this loop running for ever.
        const int n = room > 0 ? qMin(room, chunk.size() - at) : chunk.size() - at;
        rxRing.append(chunk.mid(at, n));
        at += n;
        while (decodeNextPacket()) {
        }
    }
}
