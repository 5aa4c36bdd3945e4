/*
 * Reads a batch CSV and turns its fields into register writes. parseBatchCsv takes names from the
 * first line and "address-end" cells from the second, and pairs them by column with the fields of
 * each later line. parseLineNumbers picks lines by their position, csvLineText prints one, and
 * csvEntryWords splits an entry into 32-bit words. The end mark, "M", "S" or another text, decides
 * the padding and the order of the words, so the parser and csvEntryWords must agree on it.
 */
#include "core/BatchCsv.h"

#include "core/Constants.h"
#include "core/TextUtils.h"

namespace {

bool isSkippedLine(const QString& line)
{
    // A "//" anywhere in the line skips the whole line, not just one at its start.
    return line.isEmpty() || line.trimmed().contains(QLatin1String("//"));
}

QString registerName(quint32 base, int k)
{
    // Registers are 4 bytes apart: base 0x100 with k = 2 gives "108".
    return QString::number(base + 4u * quint32(k), 16);
}

}  // namespace

CsvLoadResult parseBatchCsv(const QByteArray& content)
{
    CsvLoadResult r;
    // The content ends at the first zero byte, if there is one.
    const int end = int(qstrnlen(content.constData(), content.size()));
    QString text = QString::fromUtf8(content.constData(), end);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2) {
        r.messages << QStringLiteral("csv file line number must larger than 2! ");
        return r;
    }
    const QStringList names = lines.at(0).split(QLatin1Char(','));
    const QStringList cells = lines.at(1).split(QLatin1Char(','));
    if (cells.size() > names.size()) {
        r.messages << QStringLiteral("csv file missing column at line 2");
        return r;
    }
    for (int i = 2; i < lines.size(); ++i) {
        if (isSkippedLine(lines.at(i)))
            continue;
        const QStringList fields = lines.at(i).split(QLatin1Char(','));
        // A field without an address cell has no register to go to: refused like
        // a field without a name.
        if (fields.size() > names.size() || fields.size() > cells.size()) {
            r.messages << QStringLiteral("csv file missing column at line %1").arg(i + 1);
            return r;
        }
        CsvLine line;
        for (int j = 0; j < fields.size(); ++j) {
            CsvEntry e;
            e.name = QString(names.at(j)).remove(QLatin1Char('#'));
            const QStringList parts = cells.at(j).split(QLatin1Char('-'));
            if (parts.size() != 2) {
                r.messages << QStringLiteral("csv file error Address format at col %1").arg(j + 1);
                return r;
            }
            e.addr = parts.at(0);
            e.end = parts.at(1);
            // A misaligned address adds a message but does not stop the reading, so `complete` can
            // be true with messages present.
            if (parseHexU32(e.addr) % 4 != 0)
                r.messages << QStringLiteral("Input flash address is not valid, line number is %1 col is %2")
                                  .arg(i + 1)
                                  .arg(j + 1);
            const QString v = QString(fields.at(j)).remove(QLatin1Char('-'));
            if (e.addr == macRegLow) {
                // Pads to the 12 digits of a MAC. A longer value is not cut, and csvEntryWords
                // refuses it later.
                e.val = v.rightJustified(12, QLatin1Char('0'));
            } else if (v.size() % 8 != 0 && e.end != QLatin1String("S")) {
                // Rounds up to whole 8-digit words. "12345" becomes "12345000" with end mark "M"
                // and "00012345" with others; "S" text is left unpadded.
                const int width = (v.size() / 8 + 1) * 8;
                e.val = e.end == QLatin1String("M") ? v.leftJustified(width, QLatin1Char('0'))
                                                     : v.rightJustified(width, QLatin1Char('0'));
            } else {
                e.val = v;
            }
            line.append(e);
        }
        r.lines.append(line);
    }
    // Set only when every line was read. After an early return `lines` may still hold the lines
    // before the bad one, so callers have to look at this flag.
    r.complete = true;
    return r;
}

// Turns numbers counted from 1 into positions counted from 0: "2,4-6" gives 1, 3, 4, 5. Duplicates
// stay, and a reversed range such as "5-3" adds nothing. The first number out of range sets
// outOfIndex and ends the parsing, with the earlier positions kept.
LineSelection parseLineNumbers(const QString& text, int lineCount)
{
    LineSelection sel;
    if (text.isEmpty())
        return sel;
    auto add = [&](qint64 n) {
        if (n < 1 || n > lineCount) {
            sel.outOfIndex = true;
            return false;
        }
        sel.positions.append(int(n - 1));
        return true;
    };
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (part.contains(QLatin1Char('-'))) {
            const QStringList ab = part.split(QLatin1Char('-'));
            const qint64 a = parseDecimal(ab.at(0));
            const qint64 b = parseDecimal(ab.at(1));
            for (qint64 n = a; n <= b; ++n)
                if (!add(n))
                    return sel;
        } else if (!add(parseDecimal(part))) {
            return sel;
        }
    }
    return sel;
}

QString csvLineText(const CsvLine& line, int lineNumber)
{
    QString out = QStringLiteral("Current line number: %1 \n\n").arg(lineNumber);
    int k = 1;
    for (const CsvEntry& e : line) {
        // Concatenated rather than chained arg(): values may hold '%' signs.
        const QString head = QStringLiteral("NO.") + QString::number(k).rightJustified(2, QLatin1Char(' '))
                             + QStringLiteral("  Name: ") + e.name.rightJustified(10, QLatin1Char(' '))
                             + QStringLiteral(",  Addr: ") + e.addr.toUpper().rightJustified(5, QLatin1Char('0'))
                             + QStringLiteral(",  End: ") + e.end + QStringLiteral(",  Val: ") + e.val;
        if (e.end == QLatin1String("S"))
            out += head + QStringLiteral(",  Hex: ") + bytesToHexText(e.val.toLatin1()) + QLatin1Char('\n');
        else
            out += head + QStringLiteral(" \n");
        ++k;
    }
    return out;
}

QList<RegisterWord> csvEntryWords(const CsvEntry& e, bool* macInvalid)
{
    QList<RegisterWord> words;
    if (macInvalid)
        *macInvalid = false;
    const quint32 a = parseHexU32(e.addr);
    const QString& v = e.val;

    if (e.addr == macRegLow) {
        if (v.size() != 12) {
            if (macInvalid)
                *macInvalid = true;
            return words;
        }
        if (e.end == QLatin1String("M")) {
            // With "M" the low register takes the last eight digits and the high one the first
            // four, each through reversePairs. Otherwise the first eight digits go to the low
            // register as they stand.
            words << RegisterWord(macRegLow, reversePairs(v.mid(4, 8)))
                  << RegisterWord(macRegHigh, reversePairs(v.left(4)));
        } else {
            words << RegisterWord(macRegLow, v.left(8)) << RegisterWord(macRegHigh, v.mid(8, 4));
        }
        return words;
    }

    if (e.end == QLatin1String("S")) {
        const QByteArray bytes = v.toLatin1();
        const int n = bytes.size();
        // The <= adds a word even when the length divides by 4, so the text ends with at least one
        // zero byte: "ABCD" gives two words, the second all zero.
        for (int k = 0; k <= n / 4; ++k) {
            QByteArray word = bytes.mid(4 * k, 4);
            word.append(QByteArray(4 - word.size(), '\0'));
            words << RegisterWord(registerName(a, k), bytesToHexText(reverseBytes(word)));
        }
        return words;
    }

    if (e.end == QLatin1String("M")) {
        // Rounds the digit count up to a multiple of 8: 10 becomes 16 and 8 stays 8. An empty
        // value gives no words.
        const int width = (v.size() + 7) / 8 * 8;
        const QString padded = v.leftJustified(width, QLatin1Char('0'));
        for (int k = 0; k * 8 < padded.size(); ++k)
            words << RegisterWord(registerName(a, k), reversePairs(padded.mid(8 * k, 8)));
        return words;
    }

    const int width = (v.size() + 7) / 8 * 8;
    const QString padded = v.rightJustified(width, QLatin1Char('0'));
    const int groups = padded.size() / 8;
    for (int k = 0; k < groups; ++k)
        words << RegisterWord(registerName(a, k), padded.mid(8 * (groups - 1 - k), 8));
    return words;
}
