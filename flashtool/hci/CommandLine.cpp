/*
 * Sorts a typed line into a command kind and its data, and builds the list of recent lines.
 * parseCommandLine cuts the line at commas, but hands a UARTA line uncut to quotedText, so commas
 * inside the quotes stay in the data.
 */
#include "hci/CommandLine.h"

QString quotedText(const QString& line)
{
    const int open = line.indexOf(QLatin1Char('"'));
    if (open < 0)
        return QString();
    const int close = line.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1);
}

CommandLine parseCommandLine(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char(','));
    const QString prefix = fields.value(0).trimmed();
    CommandLine result;
    // The words match only in all upper or all lower case; "Uarth" stays Unknown, and its data
    // stays empty.
    if (prefix == QLatin1String("UARTH") || prefix == QLatin1String("uarth"))
        result.kind = CommandKind::Hex;
    else if (prefix == QLatin1String("UARTA") || prefix == QLatin1String("uarta"))
        result.kind = CommandKind::Ascii;
    else if (prefix == QLatin1String("UARTF") || prefix == QLatin1String("uartf"))
        result.kind = CommandKind::Frame;
    else if (prefix == QLatin1String("CLI") || prefix == QLatin1String("cli"))
        result.kind = CommandKind::Cli;
    if (result.kind == CommandKind::Ascii)
        result.data = quotedText(line);
    else if (result.kind != CommandKind::Unknown)
        result.data = fields.value(1).trimmed();
    return result;
}

QStringList commandHistory(const QString& current, const QStringList& items)
{
    QStringList earlier;
    for (const QString& item : items)
        if (!item.isEmpty())
            earlier << item;
    QStringList out{current};
    // The limit counts entries looked at, so one equal to the current text uses a place too.
    for (int i = 0; i < earlier.size() && i < 10; ++i)
        if (earlier[i] != current)
            out << earlier[i];
    return out;
}
