/*
 * Converts between Intel HEX text and segments held as hex text, and works out flash layouts from
 * them. Reading passes each line through parseRecord() to parseIntelHex(), which joins data
 * records that follow on from each other. Writing has two ways: hexPackToText() formats a whole
 * pack, while the hexWriter functions take bytes as they come, keep their position in a
 * HexLineWriter and hand finished lines to its output. A streamed text must finish with
 * hexWriterEnd(), which sends the buffered rest and the end record.
 */
#include "core/IntelHex.h"

#include "core/TextUtils.h"

#include <QFile>

// Cuts without checking anything; the count field decides how much data is taken.
// ":0300300002337A1E" gives "03", "0030", "00" and "02337A", leaving out the checksum.
QStringList splitHexRecord(const QString& line)
{
    const QString count = line.mid(1, 2);
    const int n = int(parseHexU32(count));
    return {count, line.mid(3, 4), line.mid(7, 2), line.mid(9, 2 * n)};
}

namespace {

struct Record {
    int type = 0;
    quint32 offset = 0;
    QString dataText;  // as in the file, letter case kept
    QByteArray bytes;
};

// Parses one record line strictly; returns an error text or an empty text.
QString parseRecord(const QString& line, Record* rec)
{
    if (!line.startsWith(QLatin1Char(':')))
        return QStringLiteral("no start code");
    const QString body = line.mid(1);
    // Ten digits are the shortest record: one count byte, two offset bytes, a type and a checksum.
    // The digit check comes before the conversion to bytes.
    if (body.size() < 10 || body.size() % 2 != 0 || !isHexText(body))
        return QStringLiteral("not a record");
    const QByteArray raw = hexTextToBytes(body);
    const int n = quint8(raw.at(0));
    if (raw.size() != n + 5)
        return QStringLiteral("wrong length");
    quint8 sum = 0;
    for (char b : raw)
        sum = quint8(sum + quint8(b));
    // The checksum is the two's complement of the other bytes, so an intact record adds up to 0 in
    // the low 8 bits.
    if (sum != 0)
        return QStringLiteral("checksum mismatch");
    rec->offset = (quint32(quint8(raw.at(1))) << 8) | quint8(raw.at(2));
    rec->type = quint8(raw.at(3));
    // Data begins at digit 8, after count (2), offset (4) and type (2).
    rec->dataText = body.mid(8, 2 * n);
    rec->bytes = raw.mid(4, n);
    return QString();
}

QString hex8(quint32 v)
{
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

HexReadResult parseIntelHex(const QByteArray& content)
{
    HexReadResult result;
    // Text from the first zero byte on is ignored.
    const int end = int(qstrnlen(content.constData(), content.size()));
    const QStringList lines = QString::fromLatin1(content.constData(), end).split(QLatin1Char('\n'));

    quint32 base = 0;
    quint32 segStart = 0;
    quint32 next = 0;  // address the next continuing byte would have
    QString data;
    bool open = false;
    bool ended = false;

    // Stores the collected segment and resets the collector. A segment opened by a data record
    // without bytes has no data and is dropped here.
    auto close = [&]() {
        if (open && !data.isEmpty()) {
            HexPackItem item;
            // Two digits make one byte: 8192 digits give the size text "1000".
            item.setSize(QString::number(data.size() / 2, 16));
            item.setAddress(hex8(segStart));
            item.setData(data);
            result.pack.append(item);
        }
        data.clear();
        open = false;
    };

    for (int j = 0; j < lines.size() && !ended; ++j) {
        // Trimming also removes the carriage return of CRLF line ends, which parseRecord() would
        // refuse.
        const QString line = lines.at(j).trimmed();
        if (line.isEmpty())
            continue;
        Record rec;
        const QString why = parseRecord(line, &rec);
        if (!why.isEmpty()) {
            result.pack.clear();
            result.error = QStringLiteral("Bad HEX record at line %1: %2").arg(j + 1).arg(why);
            return result;
        }
        switch (rec.type) {
        case 0x00: {
            const quint32 at = base + rec.offset;
            // After 16 bytes at 0x1000, next is 0x1010: a record there extends the segment, while
            // one at 0x1020 starts a new one.
            if (!open || at != next) {
                close();
                segStart = at;
                open = true;
            }
            data += rec.dataText;
            next = at + quint32(rec.bytes.size());
            break;
        }
        case 0x01:
            ended = true;
            break;
        case 0x02:
        case 0x04: {
            if (rec.bytes.size() != 2) {
                result.pack.clear();
                result.error = QStringLiteral("Bad HEX record at line %1: wrong length").arg(j + 1);
                return result;
            }
            const quint32 value = (quint32(quint8(rec.bytes.at(0))) << 8) | quint8(rec.bytes.at(1));
            // Type 04 with value 0x0800 gives base 0x08000000; type 02 with value 0x1000 gives
            // 0x10000.
            base = rec.type == 0x04 ? value << 16 : value * 16;
            // Each extended-address block is its own segment.
            close();
            break;
        }
        // Start address records hold no image bytes, so they are accepted and skipped.
        case 0x03:
        case 0x05:
            break;
        default:
            result.pack.clear();
            result.error = QStringLiteral("Bad HEX record at line %1: unknown type").arg(j + 1);
            return result;
        }
    }
    // Without an end record the text may have been cut short, so the segments read so far are
    // discarded.
    if (!ended) {
        result.pack.clear();
        result.error = QStringLiteral("HEX file has no end record");
        return result;
    }
    // The last segment has no later record to close it.
    close();
    return result;
}

HexReadResult readIntelHexFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        HexReadResult r;
        r.error = QStringLiteral("Cannot open HEX file");
        return r;
    }
    return parseIntelHex(file.readAll());
}

// Only the pack's addresses are upper-cased, so `base` must be passed in upper case. The other
// items keep their order.
bool moveMainProgramFirst(HexPack& pack, const QString& base)
{
    for (int k = 0; k < pack.size(); ++k) {
        if (pack.at(k).address().toUpper() == base) {
            pack.move(k, 0);
            return true;
        }
    }
    return false;
}

QList<quint32> hexFlashAddresses(const HexPack& pack, quint32 start)
{
    QList<quint32> out;
    quint32 flash = start;
    for (int k = 0; k < pack.size(); ++k) {
        // With start 0x11000 and a first size of 0x1234, the step is 0x1000 + 0x1000 and the
        // second item lands at 0x13000. An exact size of 0x1000 also advances by 0x2000.
        if (k > 0)
            flash += (parseHexU32(pack.at(k - 1).size()) & 0xFFFFF000u) + 0x1000u;
        out.append(flash);
    }
    return out;
}

QString hexPackLines(const HexPack& pack, quint32 start)
{
    const QList<quint32> flash = hexFlashAddresses(pack, start);
    QString out;
    for (int k = 0; k < pack.size(); ++k) {
        out += QStringLiteral("NO.%1   Size: %2, Flash Address: %3, Run Address: %4 \n")
                   .arg(QString::number(k + 1, 16))
                   .arg(pack.at(k).size().toUpper().rightJustified(5, QLatin1Char('0')))
                   .arg(QString::number(flash.at(k), 16).toUpper())
                   .arg(pack.at(k).address().toUpper());
    }
    return out;
}

// Prints each item's own address as its flash address, where hexPackLines() computes one from the
// layout.
QString hexfPackLines(const HexPack& pack)
{
    QString out;
    for (int k = 0; k < pack.size(); ++k) {
        out += QStringLiteral("NO.%1   Flash_Addr: 0x%2, Size: %3 \n")
                   .arg(QString::number(k + 1, 16))
                   .arg(pack.at(k).address().toUpper().rightJustified(6, QLatin1Char('0')))
                   .arg(pack.at(k).size().toUpper().rightJustified(5, QLatin1Char('0')));
    }
    return out;
}

HexPack selectHexPack(const HexPack& pack, qint32 lo, qint32 hi)
{
    HexPack out;
    for (const HexPackItem& item : pack) {
        const qint32 a = parseHexS32(item.address());
        // Both bounds are excluded, so a range meant to include address 0 needs lo = -1.
        if (lo < a && a < hi)
            out.append(item);
    }
    return out;
}

namespace {

QByteArray recordLine(quint8 type, quint16 offset, const QByteArray& data)
{
    QByteArray raw;
    raw.append(char(data.size()));
    raw.append(char(offset >> 8));
    raw.append(char(offset & 0xFF));
    raw.append(char(type));
    raw.append(data);
    quint8 sum = 0;
    for (char b : raw)
        sum = quint8(sum + quint8(b));
    // Negating the sum makes the finished record add up to 0 modulo 256, the condition
    // parseRecord() tests.
    raw.append(char(quint8(-sum)));
    return ':' + raw.toHex().toUpper() + '\n';
}

}  // namespace

QByteArray hexPackToText(const HexPack& pack)
{
    QByteArray out;
    for (const HexPackItem& item : pack) {
        const quint32 a = quint32(parseHexS32(item.address()));
        const QByteArray bytes = hexTextToBytes(item.data());
        QByteArray upper;
        upper.append(char(a >> 24));
        upper.append(char((a >> 16) & 0xFF));
        out += recordLine(0x04, 0, upper);
        for (int r = 0; r * 16 < bytes.size(); ++r)
            out += recordLine(0x00, quint16((a + 16u * quint32(r)) & 0xFFFF), bytes.mid(16 * r, 16));
    }
    out += ":00000001FF\n";
    return out;
}

bool saveHexPackFile(const QString& path, const HexPack& pack)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray text = hexPackToText(pack);
    return file.write(text) == text.size();
}

// ---- Streaming writer ------------------------------------------------------

namespace {

void emitRecord(HexLineWriter& w, quint8 type, quint16 offset, const quint8* data, int n)
{
    const QByteArray line = recordLine(type, offset, QByteArray(reinterpret_cast<const char*>(data), n));
    // With no output set the line is dropped, while the writer's address and count still move on.
    if (w.output)
        w.output(QString::fromLatin1(line));
}

}  // namespace

// Leaves `output` untouched, so it may be set before or after this call.
void hexWriterInit(HexLineWriter& w)
{
    w.address = 0;
    w.segment = 0;
    w.flags = 0;
    w.lineLength = 16;
    w.count = 0;
}

void hexWriterSetLineLength(HexLineWriter& w, quint8 n)
{
    // 0 selects the default of 16; every other quint8 value fits the 255-byte buffer.
    w.lineLength = n == 0 ? 16 : n;
}

void hexWriterFlush(HexLineWriter& w)
{
    if (w.count == 0)
        return;
    // A due type 04 record has to go out before the data, because it sets the upper address half
    // for the records after it.
    if (w.flags & 0x80) {
        const quint8 upper[2] = {quint8(w.address >> 24), quint8(w.address >> 16)};
        emitRecord(w, 0x04, 0, upper, 2);
        w.flags &= quint8(~0x80);
    }
    emitRecord(w, 0x00, quint16(w.address & 0xFFFF), w.buffer, w.count);
    const quint32 before = w.address;
    w.address += w.count;
    w.count = 0;
    // A smaller low half means the address has entered the next 64 KB block: 0xFFF0 plus 16 gives
    // 0x10000, so the next flush announces the new upper half.
    if ((w.address & 0xFFFF) < (before & 0xFFFF))
        w.flags |= 0x80;
}

void hexWriterPutByte(HexLineWriter& w, quint8 b)
{
    // Flushing a full line before storing keeps the index inside the buffer.
    if (w.count >= w.lineLength)
        hexWriterFlush(w);
    w.buffer[w.count++] = b;
}

void hexWriterPutBytes(HexLineWriter& w, const quint8* p, int n)
{
    for (int i = 0; i < n; ++i)
        hexWriterPutByte(w, p[i]);
    // Sends a line that the last byte has just filled; a shorter remainder stays buffered for the
    // next call.
    if (w.count >= w.lineLength)
        hexWriterFlush(w);
}

void hexWriterAtAddress(HexLineWriter& w, quint32 x)
{
    // The buffered bytes belong to the old address and must leave before it changes.
    hexWriterFlush(w);
    if ((w.address >> 16) != (x >> 16))
        w.flags |= 0x80;
    else if (w.address != (x & 0xFFFF0000u))
        w.flags &= quint8(~0x80);
    w.address = x;
    if (w.lineLength == 0)
        w.lineLength = 16;
}

void hexWriterAtSegment(HexLineWriter& w, quint16 s, quint32 x)
{
    hexWriterAtAddress(w, x);
    // The old segment's bytes were flushed by the call above, so the type 02 record comes after
    // them.
    if (s != w.segment) {
        w.segment = s;
        const quint8 value[2] = {quint8(s >> 8), quint8(s & 0xFF)};
        emitRecord(w, 0x02, 0, value, 2);
    }
}

void hexWriterEnd(HexLineWriter& w)
{
    // The last partial line must precede the end record, where a reader such as parseIntelHex()
    // stops.
    hexWriterFlush(w);
    if (w.output)
        w.output(QStringLiteral(":00000001FF\n"));
}
