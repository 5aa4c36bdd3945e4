/*
 * Puts the name, baud rate, stop bits and parity on a port, skipping a stop bit or parity text it
 * does not recognise.
 */
#include "core/PortSettings.h"

#include "core/TextUtils.h"

#include <QSerialPort>

void applyPortSettings(QSerialPort& port, const PortSettings& settings)
{
    port.setPortName(settings.location);
    port.setBaudRate(settings.baud);
    const qint64 stopBits = parseDecimal(settings.stopBits);
    if (stopBits == 1)
        port.setStopBits(QSerialPort::OneStop);
    else if (stopBits == 2)
        port.setStopBits(QSerialPort::TwoStop);
    // The match is case-sensitive and the first hit wins; "None" also contains "No" and means no
    // parity.
    if (settings.parity.contains(QStringLiteral("No")))
        port.setParity(QSerialPort::NoParity);
    else if (settings.parity.contains(QStringLiteral("Even")))
        port.setParity(QSerialPort::EvenParity);
    else if (settings.parity.contains(QStringLiteral("Odd")))
        port.setParity(QSerialPort::OddParity);
}
