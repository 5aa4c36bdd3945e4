/*
 * Builds the command texts sent to the boot loader and reads the meaning out of its replies, using
 * nothing but its arguments, so no port or window is needed. Register writes start from a MAC, a
 * key or an "AT" file, which become address and word pairs; the read-back is cut out by replyValue
 * and compared by sameWord. For image download it supplies the headers, the 64 KB cuts and the
 * byte sum to hold against the sum the chip reports. The reply patterns at the end are shared
 * through the header.
 */
#include "core/BootCommands.h"

#include "core/Constants.h"
#include "core/TextUtils.h"

#include <QRegularExpression>
#include <QStringList>

QString uartaLine(const QString& command)
{
    return QStringLiteral("UARTA, \"") + command + QLatin1Char('"');
}

QString registerWriteText(bool firstModel, const QString& address, const QString& value)
{
    return (firstModel ? QStringLiteral("wrrsd") : QStringLiteral("write")) + address
           + QLatin1Char(' ') + value + QLatin1Char(' ');
}

// Address "4000" gives "rdreg11004000 ": the OR adds the base, and an address that already has
// those bits stays the same.
QString registerReadText(const QString& address)
{
    return QStringLiteral("rdreg%1 ").arg(parseHexU32(address) | 0x11000000u, 0, 16);
}

QString replyValue(const QByteArray& reply)
{
    // The text ends at the first zero byte, so what follows one is never searched. From
    // "=0x12345678#OK" the split yields an empty piece, then "12345678", which is returned;
    // without a marker the result is empty.
    const int end = int(qstrnlen(reply.constData(), reply.size()));
    const QString text = QString::fromUtf8(reply.constData(), end);
    static const QRegularExpression marks(QStringLiteral("=0x|#OK"));
    const QStringList pieces = text.split(marks);
    return pieces.size() > 1 ? pieces.at(1) : QString();
}

QString paddedWord(const QString& value)
{
    return value.rightJustified(8, QLatin1Char('0'));
}

bool sameWord(const QString& a, const QString& b)
{
    // A read-back that is no number verifies nothing, not even a word of 0.
    bool okA = false;
    bool okB = false;
    // The comparison stands first because it fills both flags; && then reads them in a settled
    // order. Comparing numbers lets a word match with or without leading zeros.
    return parseHexU32(a, &okA) == parseHexU32(b, &okB) && okA && okB;
}

// MAC "112233445566" gives 4000 <- "66554433" and 4004 <- "2211". The low register comes first in
// the list.
QList<RegisterWord> macWords(const QString& mac)
{
    return {RegisterWord(macRegLow, reversePairs(mac.mid(4, 8))),
            RegisterWord(macRegHigh, reversePairs(mac.left(4)))};
}

QList<RegisterWord> keyWords(const QString& key)
{
    QList<RegisterWord> words;
    for (int g = 0; g < 4; ++g)
        words << RegisterWord(QString::number(0x4010 + 4 * g, 16), reversePairs(key.mid(8 * g, 8)));
    return words;
}

AtFileWords atFileWords(const QByteArray& content, const QString& address)
{
    AtFileWords r;
    bool ok = false;
    // The address is checked before any line is read, since each word's address is counted from
    // it.
    const quint32 base = parseHexU32(address, &ok);
    if (!ok) {
        r.error = QStringLiteral("The address of the AT file is not hexadecimal: ") + address;
        return r;
    }
    QString text = QString::fromLatin1(content);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    // Counts words, not lines, so a skipped '#' line leaves no gap in the addresses. With base
    // 4010 the lines "aa", "#x" and an empty one give 4010 <- "AA" and 4014 <- "00000000".
    int k = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1Char('#')))
            continue;
        const QString value = lines.at(i).trimmed().toUpper();
        if (!value.isEmpty() && !isHexText(value)) {
            // Words gathered so far are dropped, so a refused file can't be written in part. The
            // line number in the message counts skipped lines too, to match a text editor.
            r.words.clear();
            r.error = QStringLiteral("The AT file line %1 is not hexadecimal: ").arg(i + 1) + value;
            return r;
        }
        r.words << RegisterWord(QString::number(base + 4u * quint32(k), 16),
                                value.isEmpty() ? QStringLiteral("00000000") : value);
        ++k;
    }
    return r;
}

QString corePrefix(const QString& type)
{
    if (type == QLatin1String("M0"))
        return QStringLiteral("cp");
    if (type == QLatin1String("M4"))
        return QStringLiteral("ap");
    return QString();
}

QString countCommand(const QString& prefix, const QString& count)
{
    return prefix + QStringLiteral("num ") + count + QLatin1Char(' ');
}

// Unlike the other commands, this text ends without a space after the last field.
QString segmentHeader(const QString& prefix, const QString& index, const QString& flash,
                      const QString& size, const QString& run)
{
    return prefix + QStringLiteral("bin ") + index + QLatin1Char(' ') + flash + QLatin1Char(' ')
           + size + QLatin1Char(' ') + run;
}

quint32 imageSum(const QByteArray& image)
{
    quint32 sum = 0;
    // The cast matters where char is signed: byte 0xFF must add 255, not take away 1. The sum
    // wraps modulo 2^32.
    for (char b : image)
        sum += quint8(b);
    return sum;
}

QString checksumText(quint32 sum)
{
    return QStringLiteral("%1").arg(sum, 8, 16, QLatin1Char('0'));
}

// Without the marker `value` is left untouched, so read it only after a true result.
bool reportedChecksum(const QString& reply, quint32* value)
{
    if (!reply.contains(QLatin1String("checksum is:")))
        return false;
    // The digits right after the marker: bytes the line carries behind them (noise before
    // the chip's "#OK") are not part of the number.
    static const QRegularExpression number(QStringLiteral("checksum is:\\s*(?:0x)?([0-9A-Fa-f]*)"));
    *value = parseHexU32(number.match(reply).captured(1));
    return true;
}

bool endsWithBootReply(const QByteArray& bytes)
{
    if (bytes.endsWith(">>:"))
        return true;
    const int request = bytes.lastIndexOf("by hex mode:");
    // The marker is 12 characters long, so this asks for at least one byte behind it.
    if (request >= 0 && bytes.size() > request + 12)
        return true;
    const int checksum = bytes.lastIndexOf("checksum is:");
    // 13 is the marker's 12 characters plus one: a line end directly after the marker is not yet a
    // report, at least one byte must stand between them.
    return checksum >= 0 && bytes.endsWith('\n') && bytes.size() > checksum + 13;
}

QList<ImagePiece> imagePieces(quint32 flash, quint32 size)
{
    QList<ImagePiece> pieces;
    // Counts the pieces from the offset inside the first 64 KB. Flash 0x1F000 with size 0x3000
    // gives 0x22000 / 0x10000 = 2 pieces: 0x1F000 with 0x1000 bytes and 0x20000 with 0x2000. An
    // end exactly on a boundary adds a last piece of length 0. The 64-bit type keeps the sum from
    // overflowing.
    const quint64 n = (quint64(flash & 0xFFFF) + size + 0x10000) / 0x10000;
    quint64 left = size;
    quint64 at = flash;
    for (quint64 i = 0; i < n; ++i) {
        const quint64 room = 0x10000 - (at & 0xFFFF);
        const quint64 len = qMin(left, room);
        pieces.append({quint32(at), quint32(len)});
        left -= len;
        at += len;
    }
    return pieces;
}

QString baudCommand(const QString& baud)
{
    return QStringLiteral("uarts") + baud + QLatin1Char(' ');
}

QList<int> baudSearchOrder(int itemCount, int current)
{
    QList<int> order;
    // With five items and current 2 the order is 2, 3, 0, 1; with the last item current it starts
    // at 0. One item or none gives an empty list, and the modulo by zero is never reached.
    const int n = itemCount - 1;
    for (int k = 0; k < n; ++k)
        order << (k + current) % n;
    return order;
}

// These constants are visible to other units because the header declares them extern; const alone
// would keep them local to this unit.
const QRegularExpression replyOk(QStringLiteral("#OK"));
const QRegularExpression replyError(QStringLiteral("#ER"));
const QRegularExpression replyPrompt(QStringLiteral(">>:"));
const QRegularExpression replyImageRequest(QStringLiteral("by hex mode:"));
const QRegularExpression replyChecksum(QStringLiteral("checksum is:"));
const QRegularExpression replyBye(QStringLiteral("bye-bye!"));
const QRegularExpression replyAnswer(QStringLiteral("#OK|#ER"));

bool acceptedReply(const QString& text)
{
    return text.contains(replyOk) && !text.contains(replyError);
}
