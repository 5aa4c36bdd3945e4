#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

#include "core/BatchCsv.h"

// Command texts and reply readings of the boot-loader operations, kept apart
// from the window so they can be checked without a port.

// A command text as a command line of the "UARTA" kind: UARTA, "text".
QString uartaLine(const QString& command);

// ---- Registers -------------------------------------------------------------
// "write<addr> <value> " ("wrrsd" on the first chip model).
QString registerWriteText(bool firstModel, const QString& address, const QString& value);
// "rdreg<addr | 0x11000000> ", the address read leniently.
QString registerReadText(const QString& address);
// The part of a reply between the first "=0x" / "#OK" and the next one.
QString replyValue(const QByteArray& reply);
// A value left-padded with '0' to 8 characters (longer values stay whole).
QString paddedWord(const QString& value);
// Read-back comparison of two word texts as unsigned 32-bit numbers.
bool sameWord(const QString& a, const QString& b);

// MAC of 12 digits b0..b5: 4000 <- b5b4b3b2, 4004 <- b1b0.
QList<RegisterWord> macWords(const QString& mac);
// Key of 32 digits: 4010, 4014, 4018, 401c <- each 8-digit group byte-reversed.
QList<RegisterWord> keyWords(const QString& key);

struct AtFileWords {
    QList<RegisterWord> words;
    QString error;
};
// Words of an "AT" file from `address` on: lines holding '#' are skipped,
// others trimmed and upper-cased; an empty line is the word 0. The line end at
// the end of the file adds no word. A line that is not hexadecimal refuses the file.
AtFileWords atFileWords(const QByteArray& content, const QString& address);

// ---- Image download --------------------------------------------------------
QString corePrefix(const QString& type);  // "M0" -> "cp", "M4" -> "ap"
QString countCommand(const QString& prefix, const QString& count);
QString segmentHeader(const QString& prefix, const QString& index, const QString& flash,
                      const QString& size, const QString& run);
quint32 imageSum(const QByteArray& image);
QString checksumText(quint32 sum);  // 8 lower-case digits
// The number after "checksum is:" in a reply, or false when there is none.
bool reportedChecksum(const QString& reply, quint32* value);

// True when the bytes end with a whole boot-loader reply: the prompt ">>:", the image
// request with the byte after it, or a checksum report closed by its line end.
bool endsWithBootReply(const QByteArray& bytes);

struct ImagePiece {
    quint32 flash = 0;
    quint32 length = 0;
};
// An image-table row cut at every 64 KB boundary of its flash address.
QList<ImagePiece> imagePieces(quint32 flash, quint32 size);

// ---- Baud rate ---------------------------------------------------------------
QString baudCommand(const QString& baud);  // "uarts<baud> "
// Item indexes tried by the search: all but the last item, from `current` on.
QList<int> baudSearchOrder(int itemCount, int current);

// A reply that holds "#OK" and no "#ER".
bool acceptedReply(const QString& text);

// Boot-loader reply patterns.
extern const QRegularExpression replyOk;
extern const QRegularExpression replyError;
extern const QRegularExpression replyPrompt;
extern const QRegularExpression replyImageRequest;
extern const QRegularExpression replyChecksum;
extern const QRegularExpression replyBye;
extern const QRegularExpression replyAnswer;  // "#OK" or "#ER": a word command answered either way
