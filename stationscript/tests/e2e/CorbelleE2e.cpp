#include "CorbelleE2e.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace corbelle_e2e {

namespace {

// The last "Time:" entry of Corbelle's log text in ms, rounded up; -1 when there is none.
qint64 loggedMs(const QByteArray &log)
{
    const QByteArray key = ",Time:";
    const int at = log.lastIndexOf(key);
    if (at < 0)
        return -1;
    const int from = at + key.size();
    const int end = log.indexOf('\n', from);
    bool ok = false;
    const double seconds = log.mid(from, end < 0 ? -1 : end - from).toDouble(&ok);
    return ok ? qint64(std::ceil(seconds * 1000)) : -1;
}

} // namespace

// Sleetwick's process ends as soon as it has let go of the port, and Corbelle writes its record
// then: 10 to 25 ms in a Release build, about 0.3 s with the sanitizers' exit checks, under 0.5 s
// on one core shared with three busy loops. A tool that lingers after letting go holds up every
// board of the line; a linger of 5 s is well past this bound.
const qint64 kReleaseToRecordMs = 3000;

const char *const kMac = "a1b2c3d4e5f6";
const char *const kKey = "00112233445566778899aabbccddeeff";

std::vector<uint8_t> bytesOf(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::vector<uint8_t> writeImage(const QString &path)
{
    std::vector<uint8_t> image(256);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    QByteArray text = ":020000041FFFDC\n";
    for (size_t offset = 0; offset < image.size(); offset += 16) {
        const uint16_t address = uint16_t(0x4800 + offset);
        QByteArray record;
        record.append(char(16)).append(char(address >> 8)).append(char(address & 0xff)).append(char(0));
        record.append(reinterpret_cast<const char *>(image.data() + offset), 16);
        uint8_t sum = 0;
        for (char b : record)
            sum = uint8_t(sum + uint8_t(b));
        record.append(char(uint8_t(-sum)));
        text += ':' + record.toHex().toUpper() + '\n';
    }
    text += ":00000001FF\n";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return image;
}

CorbelleRun runCorbelle(const chipsim::ChipSim &sim, const QString &folder, const QStringList &rest, int timeoutMs,
                        Display display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SLEETWICK"), QStringLiteral(SLEETWICK_BIN));
    env.insert(QStringLiteral("SLEETWICK_EXTRA_PORTS"), QString::fromStdString(sim.link()));
    if (display == Display::Offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    }
    QTemporaryDir tmp;
    if (display == Display::Gone) {
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-77"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
    } else {
        // Keeps the test's TMPDIR clean whatever Sleetwick does without the variable.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    CorbelleRun run;
    // Earlier runs in the folder wrote the log's beginning.
    QFile log(QDir(folder).filePath(QStringLiteral("record_e2e.log")));
    const qint64 earlierLog = log.size();
    // Every release of the port by this run comes after this.
    const double launched = sim.now();
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(CORBELLE_BIN),
                  QStringList{QStringLiteral("--taskid"), QStringLiteral("e2e"), QStringLiteral("--timeout"),
                              QString::number(timeoutMs)}
                      + rest);
    const auto take = [&](const QByteArray &line) {
        run.out += line;
        if (!line.startsWith('{'))
            return;
        run.record += line.endsWith('\n') ? line : line + '\n';
        if (run.recordMs < 0)
            run.recordMs = clock.elapsed();
    };
    // A run that outlives its time-out is a failure of its own; only a hang outlasts this.
    const QDeadlineTimer bound(timeoutMs + kHangMs);
    while (process.state() != QProcess::NotRunning) {
        if (bound.hasExpired()) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "Corbelle did not end";
            return run;
        }
        process.waitForReadyRead(100);
        while (process.canReadLine())
            take(process.readLine());
    }
    while (process.canReadLine())
        take(process.readLine());
    if (process.bytesAvailable() > 0)
        take(process.readAll());
    if (log.open(QIODevice::ReadOnly) && log.seek(earlierLog))
        run.ownMs = loggedMs(log.readAll());
    if (display == Display::Gone)
        run.tmpLeft = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Neither mark comes before its event: the chip notes the close as it sees it, and Corbelle
    // writes its log after the record.
    const double released = sim.releasedAt(launched);
    if (released >= 0) {
        const double recorded = sim.fileTime(log.fileName().toStdString());
        EXPECT_GE(recorded, 0) << "Corbelle wrote no log\n" << run.out.constData();
        if (recorded >= 0)
            run.releaseToRecordMs = qint64((recorded - released) * 1000);
        EXPECT_LE(run.releaseToRecordMs, kReleaseToRecordMs)
            << "Corbelle's record came that long after Sleetwick let go of the port\n" << run.out.constData();
    }
    return run;
}

qint64 writeRunLimitMs(int timeoutMs)
{
    constexpr qint64 kTerminateGraceMs = 1000; // Corbelle's, in SleetwickRun.cpp
    constexpr qint64 kMarginMs = 2000;
    return timeoutMs + kTerminateGraceMs + kMarginMs;
}

QString reasonOf(const QByteArray &record)
{
    return QJsonDocument::fromJson(record).object().value(QStringLiteral("reason")).toString();
}

QString resultOf(const QByteArray &record)
{
    return QJsonDocument::fromJson(record).object().value(QStringLiteral("result")).toString();
}

} // namespace corbelle_e2e
