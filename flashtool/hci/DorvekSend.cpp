#include "Dorvek.h"

void Dorvek::sendAscii(const QString& line, bool logFlag)
{
    // The text between the first and the second double quote (all the rest when
    // there is no second quote).
    const int open = line.indexOf(QLatin1Char('"'));
    QString text;
    if (open >= 0) {
        const int close = line.indexOf(QLatin1Char('"'), open + 1);
        text = close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1);
    }
    const QByteArray bytes = text.toLatin1();
    writeSerial(bytes, bytes.size(), false);
    if (logFlag)
        toolHelper.logColored(ui, QStringLiteral("UART TX ASCII: ") + text, colorSent);
}
