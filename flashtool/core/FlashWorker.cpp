#include "core/FlashWorker.h"

#include "core/PortSettings.h"
#include "core/Waiting.h"

#include <QDebug>
#include <QSerialPort>

QByteArray commandBytes(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

FlashWorker::FlashWorker(QObject* parent) : QThread(parent)
{
    fwReportTypeId();
}

FlashWorker::~FlashWorker()
{
    wait();
}

void FlashWorker::run()
{
    port = std::make_unique<QSerialPort>();
    // Workers talk at the boot loader's own 115200 8N1: the settings' defaults.
    applyPortSettings(*port, PortSettings{portInfo.systemLocation});
    if (!port->open(QIODevice::ReadWrite)) {
        report(false, QStringLiteral(": port open failed"));
    } else {
        // Read on this thread inside the waits: no hand-over to the window's thread,
        // so workers never queue behind each other there.
        connect(port.get(), &QSerialPort::readyRead, this, &FlashWorker::onReadyRead, Qt::DirectConnection);
        dialogue();
        port->close();
    }
    port.reset();
}

void FlashWorker::report(bool ok, const QString& outcome)
{
    emit message(makeFwReport(ok, port->portName() + outcome));
}

int FlashWorker::sendBytes(const QByteArray& bytes, int expectedLength)
{
    return port->write(bytes) == expectedLength ? 0 : 1;
}

int FlashWorker::waitFor(int count, WorkerReplyBuffer::Reply reply)
{
    qDebug() << "TestDelay before";
    return pollFor(count, [&] { return replies.holds(reply); }) ? 0 : 1;
}

void FlashWorker::onReadyRead()
{
    QByteArray bytes = port->readAll();
    // Replies may come in bursts; gather until the line stays quiet for 10 ms. The
    // port does not signal again while this handler runs.
    for (;;) {
        if (port->bytesAvailable() > 0)
            bytes += port->readAll();
        else if (port->waitForReadyRead(10))
            bytes += port->readAll();
        else
            break;
    }
    if (traceReceived)
        qDebug() << bytes;
    replies.append(bytes);
}
