#pragma once

// Corbelle driving the real Sleetwick against the simulated chip: what the tests share.
#include "ChipSimHarness.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace corbelle_e2e {

extern const char *const kMac;
extern const char *const kKey;

std::vector<uint8_t> bytesOf(const char *hex);

// Writes a one-segment image whose main program sits at the run address that Corbelle
// passes (flash 0x9000) and returns its bytes.
std::vector<uint8_t> writeImage(const QString &path);

struct CorbelleRun
{
    QByteArray record;    // the lines starting with '{', line ends included
    QByteArray out;       // all of Corbelle's standard output
    qint64 recordMs = -1; // from the start until the first record line arrived
};

// Runs Corbelle for line "e2e" in `folder` with the time-out `timeoutMs` and the operation
// and values in `rest`, Sleetwick offered the chip's link.
CorbelleRun runCorbelle(const chipsim::ChipSim &sim, const QString &folder, const QStringList &rest,
                        int timeoutMs = 60000);

QString reasonOf(const QByteArray &record);
QString resultOf(const QByteArray &record);

} // namespace corbelle_e2e
