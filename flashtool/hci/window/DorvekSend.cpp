/*
 * Turns the command lines and field texts of the user interface into bytes for the serial port and
 * logs what was sent or refused. DeviceSend lets parseCommandLine choose between number, text,
 * frame and CLI sending, and WriteCmdAction chooses by its check box. Hex input is parsed in full
 * before anything is written, so a refused line sends nothing. A write result of 0 means that the
 * port took the bytes. A hex line that was refused or not written stays out of the history.
 */
#include "app/Dorvek.h"
#include "core/ReceivedText.h"
#include "core/window/TableItems.h"
#include "hci/CommandLine.h"
#include "hci/HexInput.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>

void Dorvek::reportSendResult(const QString& text, int writeResult)
{
    if (writeResult == 0)
        toolHelper.logColored(ui, text, colorSent);
    else
        toolHelper.logColored(ui, text + QStringLiteral(" : not sent, the port did not take the bytes!"),
                              colorFailure);
}

void Dorvek::refuseHexInput(const QString& error)
{
    toolHelper.logColored(ui, QStringLiteral("SEND DATA ERR: ") + error + QStringLiteral(", nothing sent"),
                          colorFailure);
}

void Dorvek::sendAscii(const QString& line, bool logFlag)
{
    const QString text = quotedText(line);
    const QByteArray bytes = text.toLatin1();
    const int written = writeSerial(bytes, bytes.size(), false);
    if (logFlag)
        reportSendResult(QStringLiteral("UART TX ASCII: ") + text, written);
}

bool Dorvek::sendHex(const QString& line)
{
    const QString data = parseCommandLine(line).data;
    const HexInput hex = parseHexNumbers(data);
    if (!hex.ok) {
        refuseHexInput(hex.error);
        return false;
    }
    const int written = writeSerial(hex.bytes, hex.bytes.size(), true);
    reportSendResult(QStringLiteral("UART TX HEX : ") + data.toUpper(), written);
    return written == 0;
}

// Returns false for refused input and for a failed write alike; sendDtmCommand uses this to skip
// the wait for an answer. The log shows the parsed bytes, not the typed text.
bool Dorvek::sendHexFrame(const QString& line)
{
    const HexInput hex = parseHexPairs(parseCommandLine(line).data);
    if (!hex.ok) {
        refuseHexInput(hex.error);
        return false;
    }
    const int written = writeSerial(hex.bytes, hex.bytes.size(), false);
    reportSendResult(QStringLiteral("UART TX HEX : ") + hexForm(hex.bytes), written);
    return written == 0;
}

void Dorvek::sendCliCommand(const QString& line)
{
    // While this is set and no operation is busy, receiveBurst puts received text straight into
    // the log view. It has to stay set through the waits in debugSend, when the replies come in;
    // a->b sends a and b as two commands, each ended by a carriage return.
    cliStream = true;
    const QStringList pieces = parseCommandLine(line).data.split(QStringLiteral("->"));
    for (const QString& piece : pieces)
        debugSend(piece + QLatin1Char('\r'));
    cliStream = false;
}

void Dorvek::debugSend(const QString& text)
{
    toolHelper.log(ui, QStringLiteral("[Tx]: ") + text);
    const QByteArray bytes = text.toLatin1();
    if (writeSerial(bytes, bytes.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("[Tx]: not sent, the port did not take the bytes!"), colorFailure);
        return;
    }
    toolHelper.log(ui, QStringLiteral("[Rx]: "));
    delay(500);
}

void Dorvek::addCommandHistory(QComboBox* box)
{
    const QString current = box->currentText();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // Clearing the box also empties its edit text, so the text was read first and is put back at
    // the end.
    box->clear();
    box->addItems(commandHistory(current, items));
    box->setCurrentText(current);
}

void Dorvek::DeviceSend()
{
    if (!serialPort.isOpen()) {
        toolHelper.message(3, QStringLiteral("Device not connected"));
        return;
    }
    const QString line = ui.cmdLineEdit->currentText();
    if (line.isEmpty()) {
        toolHelper.message(3, QStringLiteral("Please input the data"));
        return;
    }
    // Stays true for text and CLI lines, whose senders return no result; they enter the history
    // either way.
    bool sent = true;
    switch (parseCommandLine(line).kind) {
    case CommandKind::Hex: sent = sendHex(line); break;
    case CommandKind::Ascii: sendAscii(line, true); break;
    case CommandKind::Frame: sent = sendHexFrame(line); break;
    case CommandKind::Cli: sendCliCommand(line); break;
    case CommandKind::Unknown:
        toolHelper.logColored(ui, QStringLiteral("SEND CMD ERR!!!!"), colorFailure);
        return;
    }
    // A refused line stays in the box to be mended and does not enter the history.
    if (sent)
        addCommandHistory(ui.cmdLineEdit);
}

void Dorvek::WriteCmdAction()
{
    const QString text = ui.cmdComboBox->currentText();
    if (text.isEmpty()) {
        toolHelper.message(3, QStringLiteral("Please input the data"));
        return;
    }
    if (ui.hexSendCheckBox->isChecked()) {
        // sendHex expects a whole command line, so the bare text gets a prefix and becomes its
        // data part.
        if (!sendHex(QStringLiteral("UARTH, ") + text))
            return;
    } else {
        sendAscii(QStringLiteral("UARTA, \"") + text, true);
    }
    addCommandHistory(ui.cmdComboBox);
}

void Dorvek::PasteAction()
{
    QWidget* focus = QApplication::focusWidget();
    QComboBox* box = qobject_cast<QComboBox*>(focus);
    // The line edit of an editable box holds the focus for its box.
    if (!box && focus)
        box = qobject_cast<QComboBox*>(focus->parentWidget());
    if (!box || !clipboard)
        return;
    box->setCurrentText(box->currentText() + clipboard->text());
}
