#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QIODevice;

// ---- Lenient number texts ------------------------------------------------
// The one parser set for numbers typed by the user or read from files: blanks
// around the digits are accepted, hexadecimal also takes a leading "0x". A text
// that does not parse gives 0; `ok` (when given) tells the two apart.

quint32 parseHexU32(const QString& text, bool* ok = nullptr);
// Signed 32-bit reading: values above 0x7FFFFFFF count as not a number.
qint32 parseHexS32(const QString& text, bool* ok = nullptr);
qint64 parseDecimal(const QString& text, bool* ok = nullptr);
// A time-out field: decimal, taken modulo 65536, 0 when not a number.
quint16 parseTimeoutCount(const QString& text);

// Strict check for text that goes into a command: at least one character and
// nothing but hexadecimal digits (no blanks, no prefix).
bool isHexText(const QString& text);

// ---- Hexadecimal text ----------------------------------------------------
QString toHexText(int value, int n);
QString padHexText(const QString& text, int n);
QByteArray padHex(const QByteArray& text, int n);
QString opcodeText(const QString& ocf, const QString& ogf);
QString swapHexWord(const QString& text);
// The text's 2-character pairs in reverse order ("12345678" -> "78563412").
QString reversePairs(const QString& text);
unsigned char hexPairToByte(QChar high, QChar low);
// Each pair of characters as one byte (a pair that is no number gives 0); an
// odd last character is dropped.
QByteArray hexTextToBytes(const QString& text);
QString bytesToHexText(const QByteArray& bytes);

// ---- Bytes and numbers ---------------------------------------------------
QByteArray reverseBytes(const QByteArray& bytes);
int readUint15(const QByteArray& bytes);
bool testBit(unsigned char byte, int n);
int alignUp4(int value);
void waitMicroseconds(int us);

// ---- Text and files ------------------------------------------------------
bool isEmptyText(const QString& text);
QString captureText(const QString& text, const QString& pattern, int n);
QString findLineInFile(QIODevice* device, const QString& key);
QFileInfoList listFiles(const QString& folder, const QStringList& patterns);
