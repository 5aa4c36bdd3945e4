#include "SleetwickRun.h"

#include "Log.h"
#include "StationFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <climits>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// How long a terminated child may take to exit before it is killed.
constexpr int kTerminateGraceMs = 1000;

int waitBudget(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(qBound<qint64>(0, deadline.remainingTime(), INT_MAX));
}

void appendLines(QStringList &lines, const QByteArray &bytes)
{
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        lines << QString::fromUtf8(bytes.mid(start, end - start));
        start = end;
    }
}

} // namespace

void SleetwickProcess::setupChildProcess()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Corbelle may have died before the request took hold.
    if (qint64(::getppid()) != m_parent)
        ::_exit(1);
#endif
}

QString sleetwickProgram()
{
    const QString fromEnv = QProcessEnvironment::systemEnvironment().value(QStringLiteral("SLEETWICK"));
    if (!fromEnv.isEmpty())
        return fromEnv;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("Sleetwick.exe");
#else
    const QString name = QStringLiteral("Sleetwick");
#endif
    // Beside Corbelle, then in the working folder, then on the search path.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    const QString here = QDir::current().absoluteFilePath(name);
    for (const QString &candidate : {beside, here}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    // Found nowhere: the start fails and names the first place looked at.
    return onPath.isEmpty() ? beside : onPath;
}

void startSleetwick(QProcess &child, const QStringList &args)
{
    const QString program = sleetwickProgram();
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Standard input stays an open pipe that is never written.
    child.start(program, args, QIODevice::ReadWrite);
    if (!child.waitForStarted(-1))
        throw StationFailure(QStringLiteral("cannot start ") + program + QStringLiteral(": ")
                             + child.errorString());
}

ChildOutput readChildLines(QProcess &child, const QDeadlineTimer &deadline)
{
    ChildOutput out;
    for (;;) {
        while (child.canReadLine())
            out.lines << QString::fromUtf8(child.readLine());
        if (child.state() == QProcess::NotRunning) {
            appendLines(out.lines, child.readAll());
            return out;
        }
        if (deadline.hasExpired()) {
            out.timedOut = true;
            return out;
        }
        const int budget = waitBudget(deadline);
        // A child that closed its output but still runs is waited for, not polled.
        if (!child.waitForReadyRead(budget) && child.state() != QProcess::NotRunning
            && !deadline.hasExpired())
            child.waitForFinished(waitBudget(deadline));
    }
}

bool terminate_subprocess(QProcess &child)
{
    if (child.state() != QProcess::NotRunning) {
        child.terminate();
        if (!child.waitForFinished(kTerminateGraceMs)) {
            child.kill();
            if (!child.waitForFinished(-1)) {
                printLine(QStringLiteral("FUNC:terminate_subprocess terminate err.") + child.errorString());
                return false;
            }
        }
    }
    child.close();
    return true;
}
