#pragma once

#include <QByteArray>
#include <QString>

// Typed hexadecimal bytes, checked: the bytes, or why they were refused.
struct HexInput
{
    bool ok = false;
    QByteArray bytes;
    QString error;  // set when refused
};

// Hexadecimal numbers separated by single blanks, one byte per number of one or two
// digits ("01 2 ff"); a longer number gives one byte per digit pair ("0102" is 01 02).
HexInput parseHexNumbers(const QString& text);

// Hexadecimal digit pairs, single blanks allowed between pairs ("0103 0C00").
HexInput parseHexPairs(const QString& text);
