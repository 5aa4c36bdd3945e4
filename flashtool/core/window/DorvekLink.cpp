// Serial link and boot-loader exchange: open, write, wait, judge.
#include "app/Dorvek.h"
#include "core/PortSettings.h"
#include "core/ReceivedText.h"
#include "core/TextUtils.h"


namespace {

const int kMaxReplyText = 1000;

// The index is the numeric value of QSerialPort::SerialPortError, so the order must follow that
// enum: 9 gives "ResourceError". A code outside the table gives a null string.
QString serialErrorName(int code)
{
    static const char* const names[] = {"NoError",       "DeviceNotFoundError", "PermissionError",
                                        "OpenError",     "ParityError",         "FramingError",
                                        "BreakConditionError", "WriteError",    "ReadError",
                                        "ResourceError", "UnsupportedOperationError", "UnknownError",
                                        "TimeoutError",  "NotOpenError"};
    if (code < 0 || code >= int(sizeof(names) / sizeof(names[0])))
        return QString();
    return QLatin1String(names[code]);
}

}  // namespace

QString Dorvek::replyText() const
{
    return textForm(rxBuffer);
}

// Reads lastAnswer rather than rxBuffer, because the reply checks empty the buffer while
// lastAnswer keeps the newest bytes since the last write. An open segment overrides a visible
// prompt, since the chip may then have taken a header.
bool Dorvek::chipAtPrompt() const
{
    return !segmentOpen && lastAnswer.trimmed().endsWith(">>:");
}

QList<SerialPortEntry> Dorvek::listSerialPorts()
{
    return enumerateSerialPorts();
}

bool Dorvek::openSerialPort()
{
    const int baud = int(parseDecimal(ui.baudRateComboBox->currentText()));
    const QString parity = ui.parityComboBox->currentText();
    applyPortSettings(serialPort, {ui.uartPortComboBox->currentData().toString(), baud,
                                   ui.stopBitsComboBox->currentText(), parity});

    if (serialPort.open(QIODevice::ReadWrite)) {
        // Reset only after a successful open. While the flag is set, portLost reports true to
        // waits.
        linkLost = false;
        const QString name = serialPort.portName();
        const QString baudText = QString::number(baud);
        const QString stopText = QString::number(int(serialPort.stopBits()));
        toolHelper.log(ui, QStringLiteral("Current port: ") + name);
        toolHelper.log(ui, QStringLiteral("Current baudrate: ") + baudText);
        toolHelper.log(ui, QStringLiteral("Current stopBits: ") + stopText);
        toolHelper.log(ui, QStringLiteral("Current parity: ") + parity);
        toolHelper.logColored(ui, QStringLiteral("Serial opened!! "), colorSuccess);
        toolHelper.logSeparator(ui);
        ui.uartInfoLabel->setText(QStringLiteral("Port: ") + name + QStringLiteral(", Baudrate: ") + baudText +
                                  QStringLiteral(", StopBits: ") + stopText + QStringLiteral(", Parity: ") + parity);
        return true;
    }
    toolHelper.log(ui, QStringLiteral("Serial open failed!! "));
    toolHelper.log(ui, QStringLiteral("Error Type: ") + serialErrorName(int(serialPort.error())));
    toolHelper.logSeparator(ui);
    return false;
}

void Dorvek::closeSerialPort()
{
    // A second call on a closed port does nothing, so the log gets one closing line per
    // connection.
    if (!serialPort.isOpen())
        return;
    serialPort.close();
    toolHelper.log(ui, QStringLiteral("Serial port ") + serialPort.portName() + QStringLiteral(" closed!"));
    toolHelper.logSeparator(ui);
    ui.uartInfoLabel->setText(QStringLiteral("Not Connected"));
}

void Dorvek::DeviceConnect()
{
    // The button's text is the connection state. Code that closes the port elsewhere, such as
    // portLost, must put back exactly "Connect", or the next click takes the wrong branch.
    const QString state = ui.connectButton->text();
    if (state == QStringLiteral("Disconnect")) {
        closeSerialPort();
        ui.connectButton->setText(QStringLiteral("Connect"));
        ui.uartPortComboBox->setEnabled(true);
        ui.stopBitsComboBox->setEnabled(true);
        ui.parityComboBox->setEnabled(true);
    } else if (state == QStringLiteral("Connect")) {
        if (openSerialPort()) {
            ui.connectButton->setText(QStringLiteral("Disconnect"));
            ui.uartPortComboBox->setEnabled(false);
            ui.stopBitsComboBox->setEnabled(false);
            ui.parityComboBox->setEnabled(false);
        } else {
            toolHelper.message(3, QStringLiteral("Serial open failed!"));
        }
    }
}

void Dorvek::logTxData(const QByteArray& data, const QString& tag, bool hexLog)
{
    QString line = QStringLiteral("(size") + QString::number(data.size()) + QLatin1Char(')');
    if (hexLog) {
        // Two bytes form one group and an odd last byte stands alone: 5 bytes give (5 + 1) / 2 = 3
        // groups, such as "0102 0304 05".
        for (int i = 0; i < (data.size() + 1) / 2; ++i)
            line += QLatin1Char(' ') + QString::fromLatin1(data.mid(2 * i, 2).toHex().toUpper());
    } else {
        line += QLatin1Char(' ') + textForm(data);
    }
    toolHelper.normalizeLineBreaks(ui, line, tag, true);
}

int Dorvek::writeSerial(const QByteArray& data, int expectedLength, bool hexLog, bool trace)
{
    if (trace)
        logTxData(data, QStringLiteral("[Tx]"), hexLog);
    newTxFlag = true;
    // Must come before the write, or chipAtPrompt could take the prompt of an earlier command for
    // the answer to this one.
    lastAnswer.clear();
    const qint64 written = serialPort.write(data);
    // QSerialPort buffers writes, so 0 means that the port accepted the expected number of bytes,
    // not that the chip has received them. A failed write returns -1 and ends as 1.
    return written == expectedLength ? 0 : 1;
}

void Dorvek::monitorBootReply(const QByteArray& chunk)
{
    // A zero byte is line noise, never reply text: kept, it would hide every later reply
    // from the tests on the buffer's text.
    const QByteArray bytes = QByteArray(chunk).replace(QByteArray(1, '\0'), QByteArray());
    rxBuffer.append(bytes);
    // Sixteen bytes are enough to hold the prompt even when it arrives split over chunks, and they
    // outlive each clearing of rxBuffer.
    lastAnswer = (lastAnswer + bytes).right(16);
    QString text = replyText();
    // The limit counts UTF-8 bytes of the text form, not received bytes. Above it the whole buffer
    // is dropped unlogged, while lastAnswer keeps the tail.
    if (text.toUtf8().size() > kMaxReplyText) {
        rxBuffer.clear();
        return;
    }
    // A chunk can end in the middle of a reply. The test runs on all text gathered so far, so a
    // pattern split over two chunks is found when the second one arrives.
    const bool complete = text.contains(replyPrompt) || text.contains(replyImageRequest) || text.contains(replyBye);
    if (!complete)
        return;
    if (text.contains(replyImageRequest) || text.contains(replyChecksum)) {
        toolHelper.logColored(ui, QStringLiteral("UART RX ASCII:"), colorReceived);
        toolHelper.appendLogLine(ui, text, colorReceived);
        if (text.contains(replyBye))
            rxBuffer.clear();
    }
}

// Returns 0 once the pattern is in the buffer, and 1 on a timeout or a lost port, with the same
// log text for both. The pattern is tried on the whole buffer, so old text must be removed before
// the command is sent or it would match at once.
int Dorvek::waitReply(int count, QRegularExpression pattern, const QString& timeoutText)
{
    if (pollFor(count, [&] { return replyText().contains(pattern); }, [this] { return portLost(); }))
        return 0;
    toolHelper.log(ui, timeoutText);
    return 1;
}

// Works both as a query and as the clean-up. The first call after a loss closes the port and
// resets the page; later calls find the port closed and only return the flag.
bool Dorvek::portLost()
{
    if (linkLost && serialPort.isOpen()) {
        toolHelper.logColored(ui, QStringLiteral("Error Type: ") + serialErrorName(int(serialPort.error())),
                              colorFailure);
        closeSerialPort();
        ui.connectButton->setText(QStringLiteral("Connect"));
        ui.uartPortComboBox->setEnabled(true);
        ui.stopBitsComboBox->setEnabled(true);
        ui.parityComboBox->setEnabled(true);
    }
    return linkLost;
}

void Dorvek::PortErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors of an open port that end the link: the device is gone or hung up.
    const bool fatal = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
                       || error == QSerialPort::WriteError || error == QSerialPort::DeviceNotFoundError;
    // A failed open also raises an error, but the port is not open then and openSerialPort reports
    // it. The linkLost test keeps a burst of errors from queueing the clean-up repeatedly.
    if (!fatal || !serialPort.isOpen() || linkLost)
        return;
    linkLost = true;
    // Closed outside the port's own signal; a running wait closes it sooner.
    QMetaObject::invokeMethod(this, [this] { portLost(); }, Qt::QueuedConnection);
}

// Returns 0 only for a reply with the OK pattern and without the error pattern. A buffer holding
// both returns 1 without a log line; one holding neither logs "Error failed!".
int Dorvek::checkReply()
{
    const QString text = replyText();
    const bool ok = text.contains(replyOk);
    const bool error = text.contains(replyError);
    // A finished reply stays in the buffer for the caller to read; one without a prompt is dropped
    // so that its remains don't mix with the next reply.
    auto emptyUnlessPrompt = [this] {
        if (!replyText().contains(replyPrompt))
            rxBuffer.clear();
    };
    if (ok && !error) {
        toolHelper.log(ui, QStringLiteral("Receive #OK!"));
        emptyUnlessPrompt();
        return 0;
    }
    if (error && !ok) {
        toolHelper.log(ui, QStringLiteral("Receive #ER!"));
        emptyUnlessPrompt();
        return 1;
    }
    emptyUnlessPrompt();
    if (!ok && !error)
        toolHelper.log(ui, QStringLiteral("Error failed!"));
    return 1;
}

int Dorvek::checkImageRequest()
{
    if (replyText().contains(replyImageRequest)) {
        toolHelper.log(ui, QStringLiteral("Receive image request!"));
        const QRegularExpressionMatch match = replyImageRequest.match(replyText());
        // Drops everything up to the match and one character after it: a match ending at offset 4
        // removes 5 bytes and keeps what follows. The offset is taken in the text form but applied
        // to the raw bytes, so the two must line up.
        if (match.hasMatch())
            rxBuffer.remove(0, match.capturedEnd() + 1);
        return 0;
    }
    if (replyText().contains(replyError)) {
        toolHelper.log(ui, QStringLiteral("Receive #ER!"));
        return 1;
    }
    toolHelper.log(ui, QStringLiteral("Do not receive image request!"));
    if (!replyText().contains(replyPrompt))
        rxBuffer.clear();
    return 1;
}

int Dorvek::checkPrompt()
{
    // Tested before the buffer is emptied. It is emptied on both results, so the next step starts
    // without old text.
    const bool found = replyText().contains(replyPrompt);
    toolHelper.log(ui, found ? QStringLiteral("Receive >>: successful!") : QStringLiteral("Receive >>: failed!"));
    rxBuffer.clear();
    return found ? 0 : 1;
}

int Dorvek::sendBootCommand(const char* command, const QString& name)
{
    const QByteArray bytes(command);
    // The judgement reads this command's reply only.
    rxBuffer.clear();
    // The end of the name picks the protocol: names ending in "num" are answered with a prompt,
    // others with an image request. The flag is set before the write because even a failed write
    // may have sent part of the header.
    if (!name.endsWith(QStringLiteral("num")))
        segmentOpen = true;  // a header the chip may take
    if (writeSerial(bytes, bytes.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send ") + name + QStringLiteral(" failed!"), colorProgress);
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Send ") + name + QStringLiteral(" successfully!"), colorProgress);
    // A reply that never ended fails the step, whatever part of it came.
    if (name.endsWith(QStringLiteral("num"))) {
        const int waited = waitReply(replyTimeout, replyPrompt, QStringLiteral("Receive feedback timeout!"));
        // checkReply runs after a timeout too, so the reply is still logged and the buffer tidied.
        // An OK without its prompt gives 0 | 1 = 1, a failure.
        return checkReply() | waited;
    }
    // A refusal ends the wait as the request would.
    static const QRegularExpression requestOrRefusal(replyImageRequest.pattern() + QLatin1Char('|')
                                                     + replyError.pattern());
    const int waited = waitReply(replyTimeout, requestOrRefusal, QStringLiteral("Receive feedback timeout!"));
    // Must precede checkImageRequest, which removes the request from the buffer. After a timeout
    // with no refusal the segment stays open, as the chip may have taken the header.
    if (replyText().contains(replyError) && !replyText().contains(replyImageRequest))
        segmentOpen = false;  // refused: the chip never took the header
    return checkImageRequest() | waited;
}

void Dorvek::ClearReceiveBuf()
{
    rxBuffer.clear();
}

void Dorvek::ClearRxBuffer()
{
    rxRing.clear();
}

// Sets operationBusy and rfRxFlag to opposite values; endReplyCapture swaps both back, so the two
// calls belong in pairs around an operation.
void Dorvek::beginReplyCapture()
{
    operationBusy = true;
    rfRxFlag = false;
}

void Dorvek::endReplyCapture()
{
    operationBusy = false;
    rfRxFlag = true;
}

void Dorvek::receiveData(QString text)
{
    toolHelper.log(ui, QStringLiteral("===") + text + QStringLiteral("==="));
}
