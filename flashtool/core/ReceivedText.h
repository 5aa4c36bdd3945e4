#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Two text forms of received bytes.
QString hexForm(const QByteArray& bytes);   // "0A FF " per byte
QString textForm(const QByteArray& bytes);  // UTF-8 up to the first zero byte

// Register values ("=0x" and 8 hex digits) in received text, taken in order
// against the reads still waiting; returns the values of key-word reads. The
// text read up to the last value found is removed, so a value split over two
// chunks is found once the rest has been appended.
QStringList takeKeyReplies(QString& text, QList<bool>& pendingKeyReads);

// The digits of a key-word value that is still cut off at the end of the
// carried text ("=0x" and fewer than 8 hex digits), or "" when there is none.
QString cutKeyDigits(const QString& text, const QList<bool>& pendingKeyReads);
