/*
 * Turns typed hexadecimal text into bytes, or into a message saying why it was refused. Both
 * public parsers share parsePieces and differ only in whether a lone digit may stand for a byte.
 */
#include "hci/HexInput.h"

#include <QStringList>

namespace {

bool isHexDigits(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

HexInput refused(const QString& error)
{
    // ok stays false and bytes stays empty, so bytes converted from earlier pieces are not handed
    // out with the error.
    HexInput result;
    result.error = error;
    return result;
}

// Splits at single blanks; refuses empty text, blanks at the ends, doubled blanks and
// pieces that are not hexadecimal digits.
HexInput parsePieces(const QString& text, bool singleDigitAllowed)
{
    if (text.isEmpty())
        return refused(QStringLiteral("no data"));
    const QStringList pieces = text.split(QLatin1Char(' '));
    HexInput result;
    for (const QString& piece : pieces) {
        // split keeps empty parts, so a blank at an end or a doubled blank arrives here as an
        // empty piece.
        if (piece.isEmpty())
            return refused(QStringLiteral("two blanks in a row or a blank at an end"));
        if (!isHexDigits(piece))
            return refused(QLatin1Char('"') + piece + QStringLiteral("\" is not hexadecimal"));
        if (piece.size() == 1 && singleDigitAllowed) {
            result.bytes.append(char(piece.toUInt(nullptr, 16)));
            continue;
        }
        if (piece.size() % 2 != 0)
            return refused(QLatin1Char('"') + piece + QStringLiteral("\" has an odd number of digits"));
        // The length is even here, so each step takes a full pair: "0102" gives 01, then 02.
        for (int i = 0; i < piece.size(); i += 2)
            result.bytes.append(char(piece.mid(i, 2).toUInt(nullptr, 16)));
    }
    result.ok = true;
    return result;
}

}  // namespace

HexInput parseHexNumbers(const QString& text)
{
    return parsePieces(text, true);
}

HexInput parseHexPairs(const QString& text)
{
    return parsePieces(text, false);
}
