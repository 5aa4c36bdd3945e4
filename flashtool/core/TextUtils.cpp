/*
 * Converts between typed or stored text, numbers and bytes, and adds a few bit, wait, search and
 * file helpers. The hexadecimal readers share hexValue, which checks digits and range, and
 * hexDigitValue, which also decides what isHexText and the pair conversions accept. The writers go
 * through padHex for their width. The functions share no state; a failure comes back as 0, false
 * or an empty result.
 */
#include "core/TextUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QIODevice>
#include <QRegExp>

namespace {

int hexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Digits after trimming and an optional 0x; false when anything else is there.
bool hexValue(const QString& text, quint64 limit, quint64* out)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    // A bare "0x" has no digits left and fails like an empty text.
    if (t.isEmpty())
        return false;
    quint64 v = 0;
    for (QChar c : t) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return false;
        // This cannot overflow: v was at most the limit, which both callers keep within 32 bits,
        // so the product stays far below 64 bits before the test that follows.
        v = v * 16 + quint64(d);
        if (v > limit)
            return false;
    }
    *out = v;
    return true;
}

}  // namespace

quint32 parseHexU32(const QString& text, bool* ok)
{
    quint64 v = 0;
    const bool good = hexValue(text, 0xFFFFFFFFull, &v);
    if (ok)
        *ok = good;
    return good ? quint32(v) : 0;
}

qint32 parseHexS32(const QString& text, bool* ok)
{
    quint64 v = 0;
    const bool good = hexValue(text, 0x7FFFFFFFull, &v);
    if (ok)
        *ok = good;
    return good ? qint32(v) : 0;
}

qint64 parseDecimal(const QString& text, bool* ok)
{
    bool good = false;
    const qint64 v = text.trimmed().toLongLong(&good, 10);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

quint16 parseTimeoutCount(const QString& text)
{
    // The mask keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
    return quint16(quint64(parseDecimal(text)) & 0xFFFF);
}

bool isHexText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (hexDigitValue(c) < 0)
            return false;
    return true;
}

QByteArray padHex(const QByteArray& text, int n)
{
    // n counts bytes, two digits apiece. A longer text is returned whole, so the width is a
    // minimum and nothing is cut off.
    const int width = 2 * n;
    if (text.size() >= width)
        return text;
    return QByteArray(width - text.size(), '0') + text;
}

QString toHexText(int value, int n)
{
    // Widening before the negation keeps the lowest int in range; its positive counterpart does
    // not fit in 32 bits.
    const QString digits = value < 0 ? QStringLiteral("-") + QString::number(-qint64(value), 16)
                                     : QString::number(value, 16);
    return QString::fromLatin1(padHex(digits.toUpper().toLatin1(), n));
}

QString padHexText(const QString& text, int n)
{
    return QString::fromLatin1(padHex(text.toUpper().toLatin1(), n));
}

QString opcodeText(const QString& ocf, const QString& ogf)
{
    // The ogf value goes above the low ten bits: ogf 3 and ocf 3 give 0xC00 | 3, written as
    // "0C03".
    const quint32 code = (parseHexU32(ogf) << 10) | parseHexU32(ocf);
    return toHexText(int(code), 2);
}

QString swapHexWord(const QString& text)
{
    // Short texts are filled with zeros on the left first: "1234" becomes "00001234" and then
    // "34120000". Characters after the eighth are ignored.
    const QString w = text.size() < 8 ? text.rightJustified(8, QLatin1Char('0')) : text;
    return w.mid(6, 2) + w.mid(4, 2) + w.mid(2, 2) + w.mid(0, 2);
}

QString reversePairs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // With an odd length the last character stands alone and comes out first: "123" gives "312".
    for (int i = 0; i < text.size(); i += 2)
        out.prepend(text.mid(i, 2));
    return out;
}

unsigned char hexPairToByte(QChar high, QChar low)
{
    const int h = hexDigitValue(high);
    const int l = hexDigitValue(low);
    return (h < 0 || l < 0) ? 0 : static_cast<unsigned char>(h * 16 + l);
}

QByteArray hexTextToBytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    for (int i = 0; i + 1 < text.size(); i += 2)
        out.append(char(hexPairToByte(text.at(i), text.at(i + 1))));
    return out;
}

QString bytesToHexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray reverseBytes(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        out[i] = bytes.at(bytes.size() - 1 - i);
    return out;
}

int readUint15(const QByteArray& bytes)
{
    // The top bit of the first byte is masked off, so 0x81 0x02 reads as 0x0102 = 258. The casts
    // stop a negative char from spreading its sign. At least two bytes must be present.
    return ((static_cast<unsigned char>(bytes.at(0)) & 0x7F) << 8)
           | static_cast<unsigned char>(bytes.at(1));
}

bool testBit(unsigned char byte, int n)
{
    return (byte >> n) & 1;
}

int alignUp4(int value)
{
    // Adding 3 before clearing the low two bits rounds up but leaves multiples alone: 5 gives 8,
    // and 8 gives 8.
    return (value + 3) & ~3;
}

void waitMicroseconds(int us)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 target = qint64(us) * 1000;
    // Spins without processing events, so the calling thread is held for the whole time.
    while (timer.nsecsElapsed() < target) {
    }
}

bool isEmptyText(const QString& text)
{
    return text.isEmpty();
}

QString captureText(const QString& text, const QString& pattern, int n)
{
    QRegExp rx(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    if (rx.indexIn(text) < 0)
        return QString();
    // Capture 0 is the whole match; higher numbers are the pattern's groups.
    return rx.cap(n).trimmed();
}

QString findLineInFile(QIODevice* device, const QString& key)
{
    if (!device->open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString found;
    while (!device->atEnd()) {
        const QByteArray raw = device->readLine();
        // The text ends at a zero byte if the line has one. Otherwise it keeps the line break that
        // readLine leaves on.
        const QString line = QString::fromUtf8(raw.constData(), qstrnlen(raw.constData(), raw.size()));
        if (line.contains(key)) {
            found = line;
            break;
        }
    }
    device->close();
    return found;
}

QFileInfoList listFiles(const QString& folder, const QStringList& patterns)
{
    return QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                      QDir::Name);
}
