#pragma once

#include <QString>

class QSerialPort;

// A port's line settings as the window's boxes show them.
struct PortSettings {
    QString location;  // system location of the port
    qint32 baud = 115200;
    QString stopBits = QStringLiteral("1");  // "1" or "2"; other texts keep the port's own
    QString parity = QStringLiteral("No");   // contains "No", "Even" or "Odd"; others keep the port's own
};

// The one place that puts settings on a port before it opens.
void applyPortSettings(QSerialPort& port, const PortSettings& settings);
