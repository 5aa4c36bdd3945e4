/*
 * Talks to the chip's registers over the serial line: it checks text, sends read and write
 * commands, and judges the replies that collect in rxBuffer. The send methods only transmit, while
 * readRegister and writeRegister also wait for an answer, limited by replyTimeout. writeMacAndKey
 * and ReadFlash build on those two, one writing a list of words, the other dumping an address
 * range to a file. Since rxBuffer is shared, it has to be cleared between exchanges, or an old
 * reply is read as the new one.
 */
#include "app/Dorvek.h"

#include "core/BootCommands.h"
#include "core/Constants.h"
#include "core/TextUtils.h"

#include <QFile>

namespace {

const int kWriteAttempts = 5;

}  // namespace

// Both texts are pasted into a command line, so they are checked before anything is built from
// them. A refusal is logged here, and callers need only stop.
bool Dorvek::checkRegisterText(const QString& address, const QString& value)
{
    if (isHexText(address) && isHexText(value))
        return true;
    toolHelper.logColored(ui, QStringLiteral("Register address or value is not hexadecimal: ") + address
                                  + QStringLiteral(", ") + value,
                          colorFailure);
    return false;
}

void Dorvek::sendRegisterWrite(const QString& address, const QString& value)
{
    if (!checkRegisterText(address, value))
        return;
    sendAscii(uartaLine(registerWriteText(chipModelFlag != 0, address, value)), false);
}

// Differs from sendRegisterWrite in two ways: the command form does not depend on chipModelFlag,
// and the caller learns whether anything was sent.
bool Dorvek::sendPlainRegisterWrite(const QString& address, const QString& value)
{
    if (!checkRegisterText(address, value))
        return false;
    sendAscii(uartaLine(registerWriteText(false, address, value)), false);
    return true;
}

bool Dorvek::sendRegisterRead(const QString& address)
{
    bool ok = false;
    // Parsed only to test the text; the command is built from the address as it was typed.
    parseHexU32(address, &ok);
    if (!ok) {
        toolHelper.logColored(ui, QStringLiteral("Register address is not hexadecimal: ") + address, colorFailure);
        return false;
    }
    sendAscii(uartaLine(registerReadText(address)), false);
    return true;
}

// Returns the register's word, or a string holding the single character U+0001 when no accepted
// reply came. Callers must compare with that marker, as ReadFlash does. rxBuffer is not cleared
// before sending, so leftovers are the caller's concern.
QString Dorvek::readRegister(const QString& address)
{
    sendRegisterRead(address);
    if (waitReply(replyTimeout, replyAnswer, QStringLiteral("Receive #OK timeout")) != 0
        || !acceptedReply(replyText()))
        return QString(QChar(1));
    const QString value = replyValue(rxBuffer);
    rxBuffer.clear();
    // Eight hex digits are one 32-bit word; anything after them in the reply is dropped before the
    // byte pairs are reversed.
    return reversePairs(value.left(8));
}

// Returns 0 only after the register was read back and matched the padded word; an accepted write
// reply alone is not enough. Each attempt is a full write, reply, read and compare, and a miss at
// any step starts the next one. verbose only changes what is logged.
int Dorvek::writeRegister(const QString& address, const QString& value, bool verbose)
{
    const QString word = paddedWord(value);
    if (verbose)
        toolHelper.logColored(ui, QStringLiteral("write address: 0x%1, value: 0x%2").arg(address, word),
                              colorProgress);
    // Nothing goes out for a text that would change the command.
    if (!checkRegisterText(address, word))
        return 1;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        // A retry is judged by its own reply, not by what the last attempt left. A refusal
        // is retried like a lost answer.
        rxBuffer.clear();
        sendRegisterWrite(address, word);
        if (waitReply(replyTimeout, replyAnswer, QStringLiteral("Receive #OK timeout")) != 0
            || !acceptedReply(replyText()))
            continue;
        // The write's own reply must go first, otherwise the wait below could accept it as the
        // answer to the read.
        rxBuffer.clear();
        sendRegisterRead(address);
        if (waitReply(replyTimeout, replyAnswer, QStringLiteral("Receive #OK timeout")) != 0
            || !acceptedReply(replyText()))
            continue;
        const QString readBack = replyValue(rxBuffer);
        rxBuffer.clear();
        if (sameWord(readBack, word))
            return 0;
    }
    toolHelper.logColored(ui,
                          verbose ? QStringLiteral("write address 0x") + address + QStringLiteral(" failed!")
                                  : QStringLiteral("write failed!"),
                          colorFailure);
    return 1;
}

// A failed word does not stop the remaining ones, and a malformed MAC address does not stop the
// key; either just makes the result 1. MAC words are written before the key is checked, so a
// return of 1 can still mean that registers have changed.
int Dorvek::writeMacAndKey()
{
    const QString mac = ui.macLineEdit->text();
    const QString key = ui.KeyLineEdit->text();
    // Set before the first exchange, because the waits inside writeRegister use it.
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    if (mac == QLatin1String(" "))
        return 1;
    if (registerPreamble() != 0)
        return 1;
    int result = 0;
    if (mac.size() == 12 && isHexText(mac)) {
        for (const RegisterWord& w : macWords(mac))
            if (writeRegister(w.first, w.second, false) != 0)
                result = 1;
    } else {
        toolHelper.logColored(ui, QStringLiteral("MAC Address is not valid!"), colorFailure);
        result = 1;
    }
    if (key.size() != 32 || !isHexText(key)) {
        toolHelper.logColored(ui, QStringLiteral("Secret key is not valid!"), colorFailure);
        return 1;
    }
    for (const RegisterWord& w : keyWords(key))
        if (writeRegister(w.first, w.second, false) != 0)
            result = 1;
    return result;
}

void Dorvek::ReadFlash()
{
    // Failure is assumed from the start, so each early return below reports it without setting
    // anything.
    operationResult = 1;
    const QString path = appDir + QStringLiteral("/zReadFlash");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QString range = ui.readAddrLineEdit->text();
    if (range.isEmpty()) {
        toolHelper.logColored(ui, QStringLiteral("Please write the address range to read"), colorProgress);
        return;
    }
    const QString formatLine = QStringLiteral("Read address format is not valid,[XXXX-XXXX]");
    if (!range.contains(QLatin1Char('-'))) {
        toolHelper.logColored(ui, formatLine, colorProgress);
        return;
    }
    const QStringList parts = range.split(QLatin1Char('-'));
    if (parts.at(0).isEmpty() || parts.at(1).isEmpty()) {
        toolHelper.logColored(ui, formatLine, colorProgress);
        return;
    }
    const quint32 start = parseHexU32(parts.at(0));
    const quint32 end = parseHexU32(parts.at(1));
    // Both ends must lie from 0x2000 to 0x7FFFF.
    if (start < 0x2000 || end >= 0x80000 || start >= 0x80000 || end < 0x2000) {
        toolHelper.logColored(ui, QStringLiteral("Read address range is not valid"), colorProgress);
        return;
    }
    if (end <= start) {
        toolHelper.logColored(ui, QStringLiteral("Read address is not valid"), colorProgress);
        return;
    }
    QByteArray dump;
    int timedOut = 0;
    // The end address is exclusive: 2000-2040 spans 0x40 bytes, giving 4 lines of four words.
    const quint32 lines = (end - start) / 16;
    for (quint32 line = 0; line < lines; ++line) {
        for (quint32 w = 0; w < 4; ++w) {
            // A late reply of the previous word must not be taken for this one.
            rxBuffer.clear();
            const QString word = readRegister(QString::number(start + 16 * line + 4 * w, 16));
            // A missing word is counted and the dump goes on. The file is still written, but the
            // count keeps operationResult at 1.
            if (word == QString(QChar(1)))
                ++timedOut;
            dump += word.toLatin1();
            delay(10);
        }
        dump += '\n';
    }
    file.write(dump);
    file.close();
    if (timedOut > 0) {
        toolHelper.logColored(ui,
                              QStringLiteral("[DATA File Generation] Failed: %1 words timed out in ").arg(timedOut)
                                  + path + QStringLiteral(" !!!"),
                              colorFailure);
        return;
    }
    toolHelper.logColored(ui, QStringLiteral("[DATA File Generation] Success: ") + path + QStringLiteral(" !!!"),
                          colorSuccess);
    operationResult = 0;
}
