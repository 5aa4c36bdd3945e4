#pragma once

#include "core/FlashReport.h"
#include "core/SerialPortEntry.h"
#include "core/WorkerReplyBuffer.h"

#include <QByteArray>
#include <QThread>

#include <memory>

class QSerialPort;

// One board's boot-loader dialogue on its own thread and its own port. The port is
// created, read and closed on the worker's thread only; the worker shares nothing
// writable with the window or with other workers and reports exactly once.
class FlashWorker : public QThread
{
    Q_OBJECT

public:
    explicit FlashWorker(QObject* parent);
    // A thread is never destroyed while it runs; each worker class waits in its own
    // destructor too, before its dialogue is destroyed.
    ~FlashWorker() override;

    void setTimeout(int count) { timeout = count; }
    void setPort(const SerialPortEntry& port) { portInfo = port; }

signals:
    void message(FW_REPORT report);

protected:
    // The dialogue after the port opened; it ends by calling report() once.
    virtual void dialogue() = 0;

    void report(bool ok, const QString& outcome);
    // 0 when the port accepted exactly `expectedLength` bytes.
    int sendBytes(const QByteArray& bytes, int expectedLength);
    // Waits for the reply as the window does (pollFor): 0 found, 1 time-out.
    int waitFor(int count, WorkerReplyBuffer::Reply reply);

    int timeout = 0;
    SerialPortEntry portInfo;
    WorkerReplyBuffer replies;
    bool traceReceived = false;

private:
    void run() override;
    void onReadyRead();

    std::unique_ptr<QSerialPort> port;
};

// The bytes of a command up to its first zero byte.
QByteArray commandBytes(const QByteArray& bytes);
