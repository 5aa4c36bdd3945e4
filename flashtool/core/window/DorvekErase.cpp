/*
 * Sends erase commands to the boot loader over the serial link and judges them by the text that
 * comes back. WriteErase and WritePreErase share one path: empty rxBuffer, build the command text
 * from the page's fields, send it, wait for the prompt, then let checkReply decide. Both set
 * operationResult to 1 at the start and to 0 only at the end, so an early return leaves it as a
 * failure. The several-ports page takes only the command text from here, and its workers do the
 * sending.
 */
#include "app/Dorvek.h"

#include "core/ErasePlan.h"
#include "core/TextUtils.h"

namespace {

// Entries of the write page's erase-type box and of the several-ports box.
const char* const kWriteEraseEntries[] = {"512k", "Preserve", "256k", "4k", "32k", "64k"};
// The position in the box is the only link to these texts. Without "Preserve" the two lists shift
// against each other: index 1 is "256k" here but "Preserve" in the list above.
const char* const kMultiEraseEntries[] = {"512k", "256k", "4k", "32k", "64k"};

// N comes from the array itself, so the bound follows the list when entries are added. Qt reports
// -1 for a box with no selection, which gives a null string here.
template <size_t N>
QString entryAt(const char* const (&entries)[N], int index)
{
    return index >= 0 && size_t(index) < N ? QString::fromLatin1(entries[index]) : QString();
}

}  // namespace

RW_STATUS Dorvek::WriteErase()
{
    operationResult = 1;
    rxBuffer.clear();
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    QString error;
    const QString command = eraseCommandFor(entryAt(kWriteEraseEntries, ui.eraTypeComboBox->currentIndex()),
                                            ui.eraAddrLineEdit->text(), false, &error);
    if (!error.isEmpty()) {
        toolHelper.message(3, error);
        return 1;
    }
    const QByteArray bytes = command.toLatin1();
    if (writeSerial(bytes, bytes.size(), false) != 0) {
        toolHelper.logColored(ui, QStringLiteral("Send erase failed!"), colorProgress);
        return 1;
    }
    toolHelper.logColored(ui, QStringLiteral("Send erase successfully!"), colorProgress);
    // The prompt only ends the wait. Success or refusal is read from the same buffer by
    // checkReply, so nothing may empty rxBuffer between the two calls.
    if (waitReply(replyTimeout, replyPrompt, QStringLiteral("Error timeout!")) != 0)
        return 1;
    if (checkReply() == 0) {
        toolHelper.logColored(ui, QStringLiteral("Erase successfully!"), colorSuccess);
        return operationResult = 0;
    }
    toolHelper.logColored(ui, QStringLiteral("Erase failed!"), colorFailure);
    return 1;
}

RW_STATUS Dorvek::WritePreErase()
{
    operationResult = 1;
    rxBuffer.clear();
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    const PreErasePlan plan = planPreserveErase(ui.eraAddrLineEdit->text());
    if (!plan.error.isEmpty()) {
        toolHelper.message(3, plan.error);
        return 1;
    }
    // Steps run in plan order and the first failure returns at once; nothing here undoes the steps
    // before it.
    for (const EraseStep& step : plan.steps) {
        // Each command waits for its own prompt and is judged by its own reply.
        rxBuffer.clear();
        const QByteArray bytes = step.command.toLatin1();
        if (writeSerial(bytes, bytes.size(), false) != 0) {
            toolHelper.logColored(ui, QStringLiteral("Send erase failed!"), colorProgress);
            return 1;
        }
        toolHelper.logColored(ui, QStringLiteral("Send erase successfully!"), colorProgress);
        if (waitReply(replyTimeout, replyPrompt, QStringLiteral("Receive #OK or #ER timeout!")) != 0)
            return 1;
        if (checkReply() != 0) {
            // A refused block ends the erase; the buffer keeps the refusal for the caller.
            toolHelper.logColored(ui, QStringLiteral("Erase failed!"), colorFailure);
            toolHelper.logColored(ui, QStringLiteral("Preserve erase failed!"), colorFailure);
            return 1;
        }
        // The pause comes after an accepted reply and before the next command; a block step gets
        // 200, another step 50.
        delay(step.block ? 200 : 50);
        toolHelper.logColored(ui, QStringLiteral("Erase successfully!"), colorSuccess);
    }
    if (plan.closingLine)
        toolHelper.logColored(ui, QStringLiteral("Preserve erase successfully!"), colorSuccess);
    return operationResult = 0;
}

QString Dorvek::eraseCommand()
{
    QString error;
    const QString command = eraseCommandFor(entryAt(kMultiEraseEntries, ui.multiEraTypeBox->currentIndex()),
                                            ui.multiEraAddrLine->text(), true, &error);
    if (!error.isEmpty())
        toolHelper.message(3, error);
    return command;
}
