#pragma once

#include <QByteArray>

class QSerialPort;

// Caps of one receive gather: a chip that never pauses cannot hold the window.
constexpr int kGatherMaxBytes = 4096;
constexpr int kGatherMaxMs = 50;

// Reads a burst from the port: everything that arrives with gaps under 10 ms, up to the
// caps. Bytes beyond a cap stay in the port for the next gather. When given, complete
// ends the burst as soon as the gathered bytes satisfy it.
QByteArray gatherBurst(QSerialPort& port, bool (*complete)(const QByteArray&) = nullptr);
