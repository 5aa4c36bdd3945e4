#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One image segment: byte count (lower-case hex), start address text and the
// bytes, all as hexadecimal text.
class HexPackItem
{
public:
    QString size() const { return m_size; }
    QString address() const { return m_address; }
    QString data() const { return m_data; }
    void setSize(const QString& size) { m_size = size; }
    void setAddress(const QString& address) { m_address = address; }
    void setData(const QString& data) { m_data = data; }

private:
    QString m_size;
    QString m_address;
    QString m_data;
};

using HexPack = QList<HexPackItem>;

// {count, address, type, data} fields of one record line, cut by position.
QStringList splitHexRecord(const QString& line);

struct HexReadResult {
    HexPack pack;
    QString error;  // empty when the text was read
};

// Reads Intel HEX text into segments. Every record's checksum is verified; a
// data record that does not continue the previous one opens a new segment at
// its own address; type 04 sets the upper address bits, type 02 a base of its
// value times 16. Any bad record refuses the whole text.
HexReadResult parseIntelHex(const QByteArray& content);
// Opens and reads a file; a file that cannot be opened gives "Cannot open HEX file".
HexReadResult readIntelHexFile(const QString& path);

// Moves the first item whose upper-cased address equals `base` to the front.
// False when no item matches.
bool moveMainProgramFirst(HexPack& pack, const QString& base);
// Flash address of each item of a ".hex" pack laid out from `start`: the next
// item starts one 4 KB page after the previous size with its low 12 bits cleared.
QList<quint32> hexFlashAddresses(const HexPack& pack, quint32 start);
// Summary lines of a ".hex" pack ("NO.1   Size: ...") and of a ".hexf" pack.
QString hexPackLines(const HexPack& pack, quint32 start);
QString hexfPackLines(const HexPack& pack);
// Items whose address lies strictly between lo and hi.
HexPack selectHexPack(const HexPack& pack, qint32 lo, qint32 hi);

// Intel HEX text of a pack: per item one type 04 record and 16-byte data
// records, then the end record. Lines end in "\n".
QByteArray hexPackToText(const HexPack& pack);
// Writes hexPackToText to a file; false when it cannot be written.
bool saveHexPackFile(const QString& path, const HexPack& pack);

// Streaming writer: buffers bytes into data records and emits finished lines.
struct HexLineWriter {
    quint32 address = 0;
    quint16 segment = 0;
    quint8 flags = 0;  // bit 7: an extended linear address record is due
    quint8 lineLength = 16;
    quint8 count = 0;
    quint8 buffer[255] = {};
    std::function<void(const QString&)> output;
};

void hexWriterInit(HexLineWriter& w);
void hexWriterSetLineLength(HexLineWriter& w, quint8 n);
void hexWriterPutByte(HexLineWriter& w, quint8 b);
void hexWriterPutBytes(HexLineWriter& w, const quint8* p, int n);
void hexWriterAtAddress(HexLineWriter& w, quint32 x);
void hexWriterAtSegment(HexLineWriter& w, quint16 s, quint32 x);
void hexWriterFlush(HexLineWriter& w);
void hexWriterEnd(HexLineWriter& w);
