#pragma once

#include <QList>
#include <QString>

// One serial port of the port list: the name shown (and compared) and the path
// the port is opened by.
struct SerialPortEntry
{
    QString portName;
    QString systemLocation;
};

// Ports are the same when their names are; other properties are not compared.
inline bool operator==(const SerialPortEntry& a, const SerialPortEntry& b)
{
    return a.portName == b.portName;
}

// Qt's enumeration followed by every path of SLEETWICK_EXTRA_PORTS (':'-separated).
QList<SerialPortEntry> enumerateSerialPorts();
