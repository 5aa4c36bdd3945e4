/*
 * Collects one burst from a serial port until silence, a cap or the caller's test ends it.
 */
#include "hci/ReceiveGather.h"

#include <QElapsedTimer>
#include <QSerialPort>

QByteArray gatherBurst(QSerialPort& port, bool (*complete)(const QByteArray&))
{
    QElapsedTimer clock;
    clock.start();
    QByteArray chunk = port.read(kGatherMaxBytes);
    // Bytes already buffered are tested first, so they are read without waiting.
    while (!(complete && complete(chunk)) && chunk.size() < kGatherMaxBytes && clock.elapsed() < kGatherMaxMs &&
           (port.bytesAvailable() > 0 || port.waitForReadyRead(10)))
        chunk.append(port.read(kGatherMaxBytes - chunk.size()));
    return chunk;
}
