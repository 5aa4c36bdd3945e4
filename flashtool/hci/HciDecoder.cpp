/*
 * Cuts HCI packets out of the receive ring and turns them into labelled text. takeHciPacket is the
 * entry: it peeks at the type and length bytes, returns false while the packet is incomplete, and
 * otherwise removes bytes and returns true, so a caller can repeat it until false. Commands and
 * events are looked up in the store and shown by showPacket, either as raw fields or through
 * decodeKnownPacket, which works on hex digits and eats them from the front. Results collect in
 * out, where a true last member marks an error text.
 */
#include "hci/HciDecoder.h"

#include "core/RxRingBuffer.h"
#include "core/TextUtils.h"

namespace {

constexpr int kLabelWidth = 34;
constexpr int kNestedLabelWidth = 41;
constexpr char kCommand = 0x01;
constexpr char kAcl = 0x02;
constexpr char kEvent = 0x04;

QString byteHex(char b)
{
    return QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper();
}

int hexByte(const QString& text)
{
    // Only the first two digits are read, so callers can pass the whole remaining text; nothing is
    // removed from it.
    return int(parseHexU32(text.left(2)));
}

QString headerBlock(const SysFileRecord& r, const HciDisplayFlags& flags)
{
    QString block = displayLine(QStringLiteral("Data_Type"), r.type(), false) +
                    displayLine(QStringLiteral("Data_Name"), r.name(), false);
    if (flags.showLeFeature)
        block += displayLine(QStringLiteral("LE_Feature"), r.leFeature(), false);
    if (flags.showDescription)
        block += displayLine(QStringLiteral("Description"), r.description(), false);
    block += displayLine(QStringLiteral("Data_Code"), r.code(), false);
    return block;
}

// The "Status" line naming the error code at the front of hex; empty after
// logging a lookup failure.
QString statusLine(const QString& hex, bool nested, const SysFileStore& store, QList<HciLogOutput>& out)
{
    // The digits stay in hex, so the caller has to drop them. A failure entry goes to out at once
    // and therefore stands before the parameter text, which decodeKnownPacket adds at its end.
    const SysFileRecord* error = store.findErrorCode(hex.left(2));
    if (error)
        return displayLine(QStringLiteral("Status"), error->name(), nested);
    out.append({HciLogOutput::Append,
                QStringLiteral("ErrorCode has error!\nCan not find the corresponding error type!\n"), true});
    return QString();
}

QString unknownBlock(const QString& kind, const QString& codeLabel, const QString& code, int length,
                     const QByteArray& params)
{
    QString block = displayLine(QStringLiteral("Date_Type"), kind, false) +
                    displayLine(codeLabel, code, false) +
                    displayLine(QStringLiteral("Length"), QString::number(length), false);
    block += QStringLiteral("Parameter").rightJustified(kLabelWidth, QLatin1Char(' ')) + QStringLiteral(":  ");
    for (char b : params)
        block += byteHex(b) + QLatin1Char(' ');
    return block + QLatin1Char('\n');
}

// A taken packet: field by field when no record describes it, the record's header
// alone when it lists no parameters, else decoded.
template <typename UnknownBlock>
void showPacket(const QByteArray& packet, const SysFileRecord* record, const SysFileStore& store,
                const HciDisplayFlags& flags, QList<HciLogOutput>& out, UnknownBlock unknown)
{
    // The callback runs only in this branch, so the raw block is built just for packets the store
    // does not describe.
    if (!record)
        out.append({HciLogOutput::Line, unknown(), false});
    else if (record->params().isEmpty())
        out.append({HciLogOutput::Line, headerBlock(*record, flags), false});
    else
        decodeKnownPacket(bytesToHexText(packet), *record, store, flags, out);
}

// Appends the lines of n array elements to t, taking their digits from rest; stops
// at the first field the packet has no bytes left for. Returns the elements begun.
int showArrayElements(const SysFileRecord& record, int n, QString& rest, QString& t)
{
    const QList<SysFileParam> element = arrayElementParams(record);
    // Index of the field that gives the length of the one behind it, or -1 when the element has
    // none.
    const int v = lengthParamIndex(element);
    for (int k = 0; k < n; ++k) {
        int varLength = 0;
        for (int j = 0; j < element.size(); ++j) {
            // Digits are two per byte. If the length field holds 03, the field after it takes 6
            // digits whatever size its record states.
            int digits = 2 * element[j].size;
            if (j == v)
                varLength = hexByte(rest);
            else if (v != -1 && j == v + 1)
                digits = 2 * varLength;
            // A field of zero digits still gets its line at the end of the packet, because it
            // needs no bytes. Running out at the first field means element k was not begun;
            // running out later means it was, hence k + 1.
            if (digits > 0 && rest.isEmpty())
                return j == 0 ? k : k + 1;
            // The replacement works on a copy, so the record's own name keeps "[i]" for the next
            // element.
            const QString label = QString(element[j].name).replace(QLatin1String("[i]"), QStringLiteral("[%1]").arg(k));
            t += formatParamLine(label, rest, digits, false);
            rest.remove(0, qMax(0, digits));
        }
    }
    return n;
}

}  // namespace

QString displayLine(const QString& label, const QString& value, bool nested)
{
    return label.rightJustified(nested ? kNestedLabelWidth : kLabelWidth, QLatin1Char(' ')) +
           QStringLiteral(": ") + value + QLatin1Char('\n');
}

QString spaceHexPairs(const QString& hex)
{
    // The bound leaves out a single digit at the end: "0A1" gives "0A ".
    QString spaced;
    for (int i = 0; i + 1 < hex.size(); i += 2)
        spaced += hex.mid(i, 2) + QLatin1Char(' ');
    return spaced;
}

QString reverseHexPairs(const QString& hex)
{
    // Turns the byte order of the wire into that of the store's codes: "030C" becomes "0C03".
    QString reversed;
    for (int i = hex.size() - 2; i >= 0; i -= 2)
        reversed += hex.mid(i, 2);
    return reversed.toUpper();
}

QString formatParamLine(const QString& label, const QString& hex, int digits, bool nested)
{
    return displayLine(label, spaceHexPairs(hex.left(qMax(0, digits))), nested);
}

void decodeKnownPacket(const QString& packetHex, const SysFileRecord& record, const SysFileStore& store,
                       const HciDisplayFlags& flags, QList<HciLogOutput>& out)
{
    out.append({HciLogOutput::Line, headerBlock(record, flags), false});
    QString rest = packetHex;
    QString t;
    QString errorText;
    auto drop = [&rest](int digits) { rest.remove(0, qMax(0, digits)); };

    if (rest.startsWith(QLatin1String("01"))) {
        // Skips the type byte and the two opcode bytes, which the header block already covers.
        drop(6);
        t += formatParamLine(QStringLiteral("Data_Length"), rest, 2, false);
        drop(2);
        for (const SysFileParam& p : record.params()) {
            t += formatParamLine(p.name, rest, 2 * p.size, false);
            drop(2 * p.size);
        }
    } else if (rest.startsWith(QLatin1String("04"))) {
        // Skips the type byte and the event code; the length byte is next and is read before it is
        // dropped, as the return parameters below depend on it.
        drop(4);
        const int e = hexByte(rest);
        t += formatParamLine(QStringLiteral("Data_Length"), rest, 2, false);
        drop(2);
        const int a = arrayCountIndex(record);
        const QList<SysFileParam>& params = record.params();
        QString answeredOpcode;
        // Without a count before them, "[i]" fields are plain fields of one element.
        for (int i = 0; i < params.size(); ++i) {
            const SysFileParam& p = params[i];
            if (i == a) {
                // The array ends the walk: parameters after it are not shown.
                t += formatParamLine(p.name, rest, 2 * p.size, false);
                // The count is read after its own line is formatted and before its digits go, so
                // the elements start right behind it.
                const int n = hexByte(rest);
                drop(2);
                const int shown = showArrayElements(record, n, rest, t);
                if (shown < n)
                    errorText += QStringLiteral("%1 %2 is more than the packet holds: %3 shown\n")
                                     .arg(p.name)
                                     .arg(n)
                                     .arg(shown);
                break;
            }
            if (p.name == QLatin1String("Status")) {
                t += statusLine(rest, false, store, out);
            } else {
                t += formatParamLine(p.name, rest, 2 * p.size, false);
                // The opcode has to be copied before the drop below; it is still low byte first
                // here.
                if (p.name == QLatin1String("Command_Opcode"))
                    answeredOpcode = rest.left(2 * p.size);
            }
            drop(2 * p.size);
        }
        // 0E is Command Complete. What follows the opcode depends on the command answered, so its
        // layout comes from that command's record. In 04 0E 04 01 03 0C 00 the opcode 03 0C is
        // looked up as "0C03", and the last 00 is the status.
        if (record.code() == QLatin1String("0E")) {
            const SysFileRecord* command = store.findByCode(reverseHexPairs(answeredOpcode));
            if (!command) {
                errorText += QStringLiteral("OpCode has error!\nCan not find the corresponding command!\n");
            } else if (e <= 4) {
                // Four bytes are used up by the packet count, the opcode and one status byte, so
                // there are no further return parameters to walk through.
                t += statusLine(rest, true, store, out);
            } else {
                for (const SysFileParam& p : command->returnParams()) {
                    if (p.name == QLatin1String("Status"))
                        t += statusLine(rest, true, store, out);
                    else
                        t += formatParamLine(p.name, rest, 2 * p.size, true);
                    drop(2 * p.size);
                }
            }
        }
    }
    // Added after the walk, so the header comes first, then the parameters, then the collected
    // errors as an entry of their own.
    out.append({HciLogOutput::Append, t, false});
    if (!errorText.isEmpty())
        out.append({HciLogOutput::Append, errorText, true});
}

bool takeHciPacket(RxRingBuffer& ring, const SysFileStore& store, const HciDisplayFlags& flags,
                   QList<HciLogOutput>& out)
{
    const int held = ring.count();
    // Three bytes are enough to reach an event's length; the other types ask for more below.
    if (held < 3)
        return false;
    const char indicator = ring.peekAt(0);

    if (indicator == kCommand) {
        if (held < 4)
            return false;
        // The cast matters: a plain char can be signed, and a length above 127 would turn negative
        // and pass the check below.
        const int n = quint8(ring.peekAt(3));
        if (held < 4 + n)
            return false;
        // Reversed for the lookup only; the block for an unknown command prints the two bytes in
        // the order received.
        const QString opcode = reverseHexPairs(byteHex(ring.peekAt(1)) + byteHex(ring.peekAt(2)));
        const QByteArray packet = ring.take(4 + n);
        showPacket(packet, store.findByCode(opcode), store, flags, out, [&] {
            return unknownBlock(QStringLiteral("UNKNOW COMMAND"), QStringLiteral("OPCODE"),
                                byteHex(packet[1]) + byteHex(packet[2]), n, packet.mid(4));
        });
        return true;
    }

    if (indicator == kEvent) {
        const int n = quint8(ring.peekAt(2));
        if (held < 3 + n)
            return false;
        const QByteArray packet = ring.take(3 + n);
        // The sub-code is the first parameter byte, when the packet has one.
        const QString subCode = n > 0 ? byteHex(packet[3]) : QString();
        showPacket(packet, store.findEvent(byteHex(packet[1]), subCode), store, flags, out, [&] {
            return unknownBlock(QStringLiteral("UNKNOW EVENT"), QStringLiteral("EVENT_CODE"), byteHex(packet[1]), n,
                                packet.mid(3));
        });
        return true;
    }

    if (indicator == kAcl) {
        if (held < 5)
            return false;
        const int b1 = quint8(ring.peekAt(1));
        const int b2 = quint8(ring.peekAt(2));
        // The handle is the low 12 bits and the two flags share the top four. Bytes 40 20 give
        // handle 64, PB flag 2 and BC flag 0.
        const int handle = (b1 | b2 << 8) & 0xFFF;
        const int pb = (b2 >> 4) & 3;
        const int bc = b2 >> 6;
        const int length = quint8(ring.peekAt(3)) | quint8(ring.peekAt(4)) << 8;
        // Without this check, a length beyond the ring's limit would make the function answer
        // false on each call, and decoding would stand still behind this header.
        if (5 + length > RxRingBuffer::kSlots - 1) {
            ring.take(5);
            out.append({HciLogOutput::Line,
                        QStringLiteral("HCI ACL DATA PACKET of %1 bytes is longer than the receive buffer; dropped")
                            .arg(5 + length),
                        true});
            return true;
        }
        if (held < 5 + length)
            return false;
        const QByteArray data = ring.take(5 + length).mid(5);
        QString block = displayLine(QStringLiteral("Date_Type"), QStringLiteral("HCI ACL DATA PACKET"), false) +
                        displayLine(QStringLiteral("Handel"), QString::number(handle), false) +
                        displayLine(QStringLiteral("Data_Length"), QString::number(length), false) +
                        displayLine(QStringLiteral("PB_Flag"), QString::number(pb), false) +
                        displayLine(QStringLiteral("BC_Flag"), QString::number(bc), false) + QLatin1Char(':');
        for (char b : data)
            block += byteHex(b) + QLatin1Char(' ');
        out.append({HciLogOutput::Line, block + QLatin1Char('\n'), false});
        return true;
    }

    // An unknown type byte is dropped alone, and true makes the caller try again at the next byte,
    // so decoding finds its way back to a packet start.
    ring.take(1);
    return true;
}
