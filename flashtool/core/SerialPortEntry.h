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

// The index of the port that `name` names: by the name the list shows, else by the path it
// is opened by ("/dev/ttyUSB0" for "ttyUSB0"); -1 when it names none.
int findSerialPort(const QList<SerialPortEntry>& ports, const QString& name);
