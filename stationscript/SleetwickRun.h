#pragma once

#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

// A child that cannot outlive Corbelle: on Linux it is killed when Corbelle dies.
class SleetwickProcess : public QProcess
{
protected:
    void setupChildProcess() override;

private:
    qint64 m_parent = QCoreApplication::applicationPid();
};

// Sleetwick as named by $SLEETWICK, else the program beside this one, else the one in the
// working folder, else the one on the search path.
QString sleetwickProgram();

// Starts Sleetwick with one argument per value, its output and error streams merged;
// throws StationFailure when it cannot start.
void startSleetwick(QProcess &child, const QStringList &args);

struct ChildOutput
{
    QStringList lines;     // each with its line end, decoded as UTF-8
    bool timedOut = false; // the deadline passed before the output ended; the child still runs
};

// Reads the child's lines until it has ended or the deadline has passed, whichever comes first.
ChildOutput readChildLines(QProcess &child, const QDeadlineTimer &deadline);

// Ends the child (a running one is asked to terminate, then killed), reaps it and closes its pipes.
bool terminate_subprocess(QProcess &child);
