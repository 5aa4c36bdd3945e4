#pragma once

#include "core/IntelHex.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One image segment ready to send: segment command, raw bytes, checksum text.
struct FlashPackEntry
{
    QByteArray binCmd;
    QByteArray image;
    QByteArray chkCmd;
};

// The whole download for one board: count command, segments, then the register
// writes. Copies share nothing either can change (implicit sharing detaches).
class FlashPack
{
public:
    void setNumCmd(const QByteArray& command) { m_numCmd = command; }
    void setEntries(const QList<FlashPackEntry>& entries) { m_entries = entries; }
    void setRegCmds(const QList<QByteArray>& commands) { m_regCmds = commands; }
    QByteArray numCmd() const { return m_numCmd; }
    QList<FlashPackEntry> entries() const { return m_entries; }
    QList<QByteArray> regCmds() const { return m_regCmds; }

private:
    QByteArray m_numCmd;
    QList<FlashPackEntry> m_entries;
    QList<QByteArray> m_regCmds;
};

// The pack of a ".hex" segment list: segments laid out from `firstFlash` one 4 KB
// page past the previous size, each with its byte sum as checksum text.
FlashPack makeFlashPack(const HexPack& segments, const QString& prefix, quint32 firstFlash);

// Register write commands of (address, value) pairs in order; a pair with an
// empty address or value is skipped.
QList<QByteArray> registerCommands(const QList<QPair<QString, QString>>& pairs);
