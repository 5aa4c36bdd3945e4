#include "core/Waiting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

void delay(quint32 ms)
{
    const QDateTime deadline = QDateTime::currentDateTime().addMSecs(ms);
    for (qint64 left = ms; left > 0; left = QDateTime::currentDateTime().msecsTo(deadline)) {
        // Events that keep coming (a port that signals without end) may not hold the
        // wait past its deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(left, 100)));
        QThread::msleep(1);
    }
}

void waitInEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pollFor(int count, const std::function<bool()>& found, const std::function<bool()>& abandon)
{
    QElapsedTimer clock;
    clock.start();
    int i = 0;
    do {
        if (found())
            return true;
        if (abandon && abandon())
            return false;
        // Wakes for the reply as it arrives instead of sleeping through it.
        waitInEventLoop(1);
        ++i;
    } while (i <= count && clock.elapsed() <= qint64(count));
    return false;
}
