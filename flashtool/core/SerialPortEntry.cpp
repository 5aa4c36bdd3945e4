/*
 * Lists the serial ports on offer and finds one in such a list by text.
 */
#include "core/SerialPortEntry.h"

#include <QSerialPortInfo>

QList<SerialPortEntry> enumerateSerialPorts()
{
    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.systemLocation()});
    const QString extra = QString::fromLocal8Bit(qgetenv("SLEETWICK_EXTRA_PORTS"));
    // The path serves as name and location alike, so the first pass of findSerialPort already
    // matches it.
    for (const QString& path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        ports.append({path, path});
    return ports;
}

int findSerialPort(const QList<SerialPortEntry>& ports, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].portName == name)
            return i;
    // A separate pass, so that a name match further down the list wins over a path match above it.
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].systemLocation == name)
            return i;
    return -1;
}
