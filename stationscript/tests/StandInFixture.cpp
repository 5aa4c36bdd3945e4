/*
 * Sets up a throwaway folder with a shell script in place of Sleetwick, runs Corbelle on it and
 * splits the output into a JSON record and diagnostics. The folder is the channel between test and
 * script: `reply` and `then` leave files that the script picks by its arguments, and the script
 * appends its argument lists to a file that `calls` reads. SetUp has to run first, since the paths
 * derive from the folder it creates.
 */
#include "StandInFixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>

const QByteArray StandInTest::kBegin = "\n Begin parsing the input parameters......\nSerial opened!! \n";
const QByteArray StandInTest::kEnd = " Press Enter to continue...\n";

QString u8(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// GoogleTest finds this overload through QString's namespace. The quotes make empty text and
// trailing spaces visible in failures.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A file that cannot be opened reads as empty, so a missing pid, call list or log counts as
// nothing there.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT leaves just this helper; its caller carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

} // namespace

void StandInTest::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    ASSERT_TRUE(QDir().mkpath(work()));
    const QByteArray dir = m_dir->path().toLocal8Bit();
    writeFile(standIn(), "#!/bin/sh\n"
                         "d='" + dir + "'\n"
                         "printf '%s|' \"$@\" >> \"$d/calls\"\n"
                         "echo >> \"$d/calls\"\n"
                         "f=\"$d/out$3$4\"\n"
                         "if [ -f \"$f\" ]; then cat \"$f\"; fi\n"
                         "if [ -f \"$f.sh\" ]; then . \"$f.sh\"; fi\n");
    QFile::setPermissions(standIn(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    sleetwick = standIn();
}

void StandInTest::TearDown()
{
    const QByteArray pid = fileBytes(path(QStringLiteral("pid"))).trimmed();
    if (pid.isEmpty())
        return;
    // Only a process that still carries this folder's stand-in in its environment: the number
    // may name another process by now.
    const QByteArray marker = "SLEETWICK=" + standIn().toLocal8Bit();
    // The entries in environ are separated by NUL. If the process is gone the file cannot be read,
    // the list lacks the marker and nothing is killed.
    const QList<QByteArray> environment = fileBytes(QStringLiteral("/proc/") + QString::fromLatin1(pid)
                                                    + QStringLiteral("/environ")).split('\0');
    if (environment.contains(marker))
        ::kill(pid_t(pid.toLongLong()), SIGKILL);
}

void StandInTest::reply(const QString &selector, const QByteArray &output)
{
    writeFile(path(QStringLiteral("out") + selector), output);
}

void StandInTest::then(const QString &selector, const QByteArray &shell)
{
    writeFile(path(QStringLiteral("out") + selector + QStringLiteral(".sh")), shell);
}

StandInTest::Run StandInTest::corbelle(const QStringList &args, const QString &program,
                                       const std::function<void(QProcess &)> &whileRunning)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (!sleetwick.isEmpty())
        env.insert(QStringLiteral("SLEETWICK"), sleetwick);
    else
        env.remove(QStringLiteral("SLEETWICK"));
    if (!searchPath.isEmpty())
        env.insert(QStringLiteral("PATH"), searchPath);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work());
    process.start(program.isEmpty() ? QStringLiteral(CORBELLE_BIN) : program, args);
    if (whileRunning)
        whileRunning(process);
    Run run;
    // waitForFinished also returns false for a process that has already ended, so without the
    // state check a `whileRunning` that waited for the end would be reported as a hang.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(kHangMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "Corbelle did not end";
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    int records = 0;
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.startsWith('{')) {
            ++records;
            // split drops the line end, so it is put back. With several records the last one stays
            // and the count below fails.
            run.record = line + '\n';
        } else if (!line.isEmpty()) {
            run.diagnostics << QString::fromUtf8(line);
        }
    }
    EXPECT_EQ(records, 1) << run.out.constData();
    // A FAIL record also has to come with exit code 0.
    EXPECT_EQ(run.exitCode, 0);
    return run;
}

QStringList StandInTest::calls() const
{
    const QString text = QString::fromUtf8(fileBytes(path(QStringLiteral("calls"))));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QByteArray StandInTest::log(const QString &line) const
{
    return fileBytes(QDir(work()).filePath(QStringLiteral("record_") + line + QStringLiteral(".log")));
}

QByteArray StandInTest::readOutput(const char *first, const char *second)
{
    return kBegin + "UART RX : =0x" + first + "#OK>>:=0x" + second + "#OK>>:\n" + kEnd;
}

QByteArray StandInTest::writeOutput(const QByteArray &results)
{
    return kBegin + "Receive #OK!\n Check complete, now start writing the image\n" + results + kEnd;
}
