#pragma once

#include "hci/SysFile.h"

#include <QList>
#include <QString>

class RxRingBuffer;

// One piece of log output of the packet decoding, in the order it is written.
struct HciLogOutput
{
    enum Kind {
        Line,    // a log line of its own
        Append,  // text appended to the current log line
    };
    Kind kind = Line;
    QString text;
    bool failure = false;  // failure colour instead of the received colour
};

struct HciDisplayFlags
{
    bool showLeFeature = false;
    bool showDescription = false;
};

// Display line: label right-aligned in 34 characters (41 nested), ": ", value, line feed.
QString displayLine(const QString& label, const QString& value, bool nested);
// Each two-digit pair followed by a blank; a trailing single digit is dropped.
QString spaceHexPairs(const QString& hex);
// The two-digit pairs in reverse order, upper-cased.
QString reverseHexPairs(const QString& hex);
QString formatParamLine(const QString& label, const QString& hex, int digits, bool nested);

// Takes at most one HCI packet (UART framing) from the front of the ring and
// appends its display to out. False when it took nothing (the packet is not
// complete yet). Bytes that start no packet are dropped one by one; a packet
// longer than the ring can hold loses its header with a log line, so decoding
// picks up again at the next packet indicator.
bool takeHciPacket(RxRingBuffer& ring, const SysFileStore& store, const HciDisplayFlags& flags,
                   QList<HciLogOutput>& out);

// The display of one complete known packet given as upper-case hex text.
void decodeKnownPacket(const QString& packetHex, const SysFileRecord& record, const SysFileStore& store,
                       const HciDisplayFlags& flags, QList<HciLogOutput>& out);
