#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Two text forms of received bytes.
QString hexForm(const QByteArray& bytes);   // "0A FF " per byte
QString textForm(const QByteArray& bytes);  // UTF-8 up to the first zero byte

// Register values ("=0x" and 8 hex digits) in received text, taken in order
// against the reads still waiting; returns the values of key-word reads.
QStringList takeKeyReplies(const QString& text, QList<bool>& pendingKeyReads);
