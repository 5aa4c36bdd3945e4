/*
 * Holds the parts of the UART debug page that need no window: splitting a send into batches,
 * reading a debug command file and cutting received bytes into blocks. A command file is accepted
 * as a whole or not at all.
 */
#include "hci/UartDebugUnits.h"

#include "hci/HexInput.h"

#include <QIODevice>
#include <QRegularExpression>

QList<Batch> batchPlan(int length, int size)
{
    if (size <= 0)
        return {{0, length}};
    // For length 10 and size 4 the batches are 0+4, 4+4 and 8+2. A length of 0 gives an empty plan
    // here.
    QList<Batch> plan;
    for (int offset = 0; offset < length; offset += size)
        plan.append({offset, qMin(size, length - offset)});
    return plan;
}

namespace {

// A command line: quoted text or hex pairs, then ":" and the wait in ms.
bool parseCommand(const QString& line, DebugCommand* command)
{
    static const QRegularExpression shape(
        QStringLiteral("^(\\\".+\\\"|([0-9a-fA-F]{2}\\s)*([0-9a-fA-F]{2})*)\\:\\d+$"));
    if (!shape.match(line).hasMatch())
        return false;
    // The last colon is the separator, since quoted text may contain colons itself.
    const int colon = line.lastIndexOf(QLatin1Char(':'));
    bool waitOk = false;
    command->waitMs = line.mid(colon + 1).trimmed().toInt(&waitOk);
    // The pattern allows any number of digits, so a wait too large for an int is refused here.
    if (!waitOk)
        return false;
    const QString data = line.left(colon).trimmed();
    if (!data.contains(QLatin1Char('"'))) {
        // The pattern also lets empty data through; a line ":100" is refused by this call.
        const HexInput hex = parseHexNumbers(data);
        if (!hex.ok)
            return false;
        command->bytes = hex.bytes;
        command->hexLog = true;
        return true;
    }
    const int open = data.indexOf(QLatin1Char('"'));
    const int close = data.indexOf(QLatin1Char('"'), open + 1);
    command->bytes = data.mid(open + 1, close - open - 1).toLatin1();
    command->hexLog = false;
    return true;
}

}  // namespace

DebugCommandFile parseDebugCommandFile(QIODevice* file)
{
    static const QRegularExpression comment(QStringLiteral("\\/{2}"));
    DebugCommandFile result;
    int lineNumber = 0;
    while (!file->atEnd()) {
        ++lineNumber;
        QByteArray raw = file->readLine().trimmed();
        const int zero = raw.indexOf('\0');
        if (zero >= 0)
            raw.truncate(zero);
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.contains(comment))
            continue;
        DebugCommand command;
        if (!parseCommand(line, &command)) {
            result.commands.clear();
            result.errorLine = lineNumber;
            return result;
        }
        result.commands.append(command);
    }
    return result;
}

QList<QByteArray> RxFeed::takeBlocks(int length)
{
    QList<QByteArray> blocks;
    // Exactly one block's worth stays held: with length 4, 4 bytes give nothing, while 9 give two
    // blocks and leave one byte. takeAll fetches what remains.
    if (length <= 0 || held.size() <= length)
        return blocks;
    const int n = held.size() / length;
    for (int i = 0; i < n; ++i)
        blocks.append(held.mid(i * length, length));
    held.remove(0, n * length);
    return blocks;
}

QByteArray RxFeed::takeAll()
{
    QByteArray all = held;
    held.clear();
    return all;
}
