#pragma once

// Corbelle driving the real Sleetwick against the simulated chip: what the tests share.
#include "ChipSimHarness.h"

#include "HangBound.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

using chipsim::kHangMs;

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
    qint64 recordMs = -1; // from the launch until the first record line arrived; holds both programs' start-up
    qint64 ownMs = -1;    // the task by Corbelle's own clock, as its log's "Time:" gives it; -1: not logged
    QStringList tmpLeft;  // with Display::Gone: what the run left in its own TMPDIR
    // On the chip's clock, from Sleetwick's last release of the port to the last write of
    // Corbelle's log, which follows the record; -1 when no run reached the port.
    qint64 releaseToRecordMs = -1;
};

// The most Corbelle's record may come after Sleetwick let go of the port (see runCorbelle).
extern const qint64 kReleaseToRecordMs;

// The most a write run (isp, ispretainaddr) may take by Corbelle's own clock. Its time-out counts
// from Sleetwick's launch, which follows the start of Corbelle's clock at once, and the record
// goes out when it passes; stopping Sleetwick afterwards may take the terminate grace (1 s).
// The margin holds Sleetwick's launch and the reactions to the deadline and to the stop.
qint64 writeRunLimitMs(int timeoutMs);

// What the programs are started with: the off-screen platform named; no display and no
// platform at all, as on a station without a desktop; or displays no server serves, no login
// session and a TMPDIR of the run's own, as in a shell left from an ended desktop session.
enum class Display { Offscreen, None, Gone };

// Runs Corbelle for line "e2e" in `folder` with the time-out `timeoutMs` and the operation
// and values in `rest`, Sleetwick offered the chip's link. Sleetwick's start counts against the
// time-out, so a run whose case is not about it gets the hang bound. A run that reached the
// port fails the test when its record came more than kReleaseToRecordMs after the release.
CorbelleRun runCorbelle(const chipsim::ChipSim &sim, const QString &folder, const QStringList &rest,
                        int timeoutMs = kHangMs, Display display = Display::Offscreen);

QString reasonOf(const QByteArray &record);
QString resultOf(const QByteArray &record);

} // namespace corbelle_e2e
