/*
 * Loads a batch CSV file and writes register values to the chip, either from the register table or
 * from one CSV line per call. Loading resets the shared list, selection and cursor, then applies
 * the typed line numbers and shows the first chosen line. writeRegisterTable picks the source by
 * the current tab, and both sources send the preamble before the first register. After a batch
 * line the cursor moves on and showCsvLine previews the next one, starts over or closes the list.
 */
#include "app/Dorvek.h"

#include "core/BootCommands.h"
#include "core/Constants.h"
#include "core/FlashState.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>

QList<CsvLine> csvEntries;
QList<int> csvLineSelection;
// An index into csvLineSelection while that holds positions, otherwise directly into csvEntries.
int csvCursor = 0;
// Tells a list that was written to its end from one that was never loaded; both leave csvEntries
// empty, but writeBatchLine fails just for the first.
bool csvListUsedUp = false;

namespace {

enum RegisterColumn { kRegType = 0, kRegPath = 1, kRegAddress = 3, kRegValue = 4 };

}  // namespace

void Dorvek::GetFlashCfgPack()
{
    loadCsvList();
}

bool Dorvek::loadCsvList()
{
    QString path = ui.batchCfgLine->text();
    if (path.isEmpty()) {
        ui.batchCfgLine->setText(toolHelper.openFileDialog(0, QStringLiteral("*.csv")));
        path = ui.batchCfgLine->text();
        if (path.isEmpty())
            return false;
    }
    // An empty path has returned before this point, so the previous list and cursor survive it.
    // From here on the old list is gone, even if the file cannot be opened.
    csvCursor = 0;
    csvLineSelection.clear();
    csvEntries.clear();
    csvListUsedUp = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        toolHelper.message(3, QStringLiteral("Cannot open csv file!"));
        return false;
    }
    const CsvLoadResult r = parseBatchCsv(file.readAll());
    file.close();
    csvEntries = r.lines;
    for (const QString& m : r.messages)
        toolHelper.logColored(ui, m, colorFailure);
    if (!r.complete)
        return false;
    parseLineNumbers();
    QString text = QStringLiteral("The CSV file has %1 lines.").arg(csvEntries.size()) + QLatin1Char(' ')
                   + QStringLiteral("Last modified: ")
                   + QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                   + QStringLiteral("\n\n");
    if (!csvEntries.isEmpty())
        showCsvLine(text, csvCursor);
    ui.csvParser->setText(text);
    return true;
}

void Dorvek::parseLineNumbers()
{
    csvCursor = 0;
    // The leading :: selects the free function; the plain name would find this method. The
    // positions it gives count from 0, as they index csvEntries directly.
    const LineSelection s = ::parseLineNumbers(ui.cfgNumLine->text(), csvEntries.size());
    csvLineSelection = s.positions;
    if (s.outOfIndex)
        toolHelper.logColored(ui, QStringLiteral("Input line number is out of index!"), colorFailure);
}

void Dorvek::showCsvLine(QString& text, int cursor)
{
    // Stays -1 when the cursor has run past the selection, or past the list if nothing is
    // selected.
    int position = -1;
    if (csvLineSelection.isEmpty()) {
        if (cursor >= 0 && cursor < csvEntries.size())
            position = cursor;
    } else if (cursor >= 0 && cursor < csvLineSelection.size()) {
        position = csvLineSelection.at(cursor);
    }
    if (position < 0) {
        // Without the repeat box the end is final: the list is emptied and marked as used up, so
        // the next writeBatchLine fails until a file is loaded again.
        if (!ui.flaReChkBox->isChecked()) {
            text += QStringLiteral("At the end of the line number list!");
            csvEntries.clear();
            csvListUsedUp = true;
            return;
        }
        // Reads the line number field again and sets csvCursor to 0, so edited numbers take effect
        // in the new round. The cursor argument is out of date from here on, which is why the
        // member is used below.
        parseLineNumbers();
        // A selection that no longer names a line starts again at the first loaded line.
        position = csvLineSelection.isEmpty() ? csvCursor : csvLineSelection.at(csvCursor);
        if (position >= csvEntries.size()) {
            text += QStringLiteral("At the end of the line number list!");
            csvEntries.clear();
            csvListUsedUp = true;
            return;
        }
    }
    // Positions count from 0, the line numbers shown to the user from 1.
    text += csvLineText(csvEntries.at(position), position + 1);
}

int Dorvek::writeRegisterTable()
{
    replyTimeout = parseTimeoutCount(ui.timeoutLineEdit->text());
    if (ui.flashCfgTab->currentIndex() == 1)
        return writeBatchLine();
    if (ui.flashCfgTab->currentIndex() != 0)
        return 0;

    const QList<int> rows = usedTableRows(ui.regWriteTable);
    // Leaves before the preamble, so a blank table sends nothing to the chip.
    if (rows.isEmpty()) {
        toolHelper.log(ui, QStringLiteral("No registers written: every row of the register table is blank."));
        return kNothingWritten;
    }
    if (registerPreamble() != 0)
        return 1;
    int result = 0;
    // A failed write is remembered but does not stop the rows after it. An invalid MAC address or
    // an unusable file does return at once, and registers of earlier rows are then already
    // written.
    auto write = [&](const RegisterWord& w) {
        if (writeRegister(w.first, w.second, true) != 0)
            result = 1;
    };
    for (int r : rows) {
        auto* type = qobject_cast<QComboBox*>(ui.regWriteTable->cellWidget(r, kRegType));
        const QString kind = type ? type->currentText() : QString();
        if (kind == QLatin1String("MAC")) {
            const QString mac = cellHexText(ui.regWriteTable, r, kRegValue);
            if (mac.size() != 12 || !isHexText(mac)) {
                toolHelper.logColored(ui, QStringLiteral("MAC Address is not valid!"), colorFailure);
                return 1;
            }
            for (const RegisterWord& w : macWords(mac))
                write(w);
        } else if (kind == QLatin1String("AT")) {
            QFile file(itemText(ui.regWriteTable->item(r, kRegPath)));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                toolHelper.message(3, QStringLiteral("Cannot open files"));
                return 1;
            }
            const AtFileWords words = atFileWords(file.readAll(), itemText(ui.regWriteTable->item(r, kRegAddress)));
            if (!words.error.isEmpty()) {
                toolHelper.logColored(ui, words.error, colorFailure);
                return 1;
            }
            for (const RegisterWord& w : words.words)
                write(w);
        } else if (kind == QLatin1String("MT")) {
            write(RegisterWord(itemText(ui.regWriteTable->item(r, kRegAddress)),
                               itemText(ui.regWriteTable->item(r, kRegValue))));
        }
    }
    return result;
}

int Dorvek::registerPreamble()
{
    // Judged by its own answer: the download's last "#OK>>:" may still be in the buffer.
    rxBuffer.clear();
    sendAscii(uartaLine(QStringLiteral("ufifo3 ")), false);
    // The wait ends as soon as an answer matches; acceptedReply then decides whether that answer
    // was a success. A timeout fails without looking at the text.
    if (waitReply(replyTimeout, replyAnswer, QStringLiteral("Receive #OK!")) != 0 || !acceptedReply(replyText())) {
        toolHelper.logColored(ui, QStringLiteral("write registers failed!"), colorFailure);
        return 1;
    }
    rxBuffer.clear();
    return 0;
}

int Dorvek::writeBatchLine()
{
    if (csvEntries.isEmpty()) {
        // No list loaded: nothing to write. A list written to its end must not
        // count as registers written for the next chip.
        if (!csvListUsedUp)
            return 0;
        toolHelper.logColored(ui, QStringLiteral("No batch CSV line left to write!"), colorFailure);
        return 1;
    }
    if (registerPreamble() != 0)
        return 1;
    // Covers line numbers typed after the file was loaded. showCsvLine may empty the list here,
    // which the position test below then catches.
    if (!ui.cfgNumLine->text().trimmed().isEmpty() && csvLineSelection.isEmpty()) {
        parseLineNumbers();
        QString text;
        showCsvLine(text, csvCursor);
        ui.csvParser->setText(text);
    }
    int position = csvLineSelection.isEmpty() ? csvCursor
                   : (csvCursor >= 0 && csvCursor < csvLineSelection.size() ? csvLineSelection.at(csvCursor) : -1);
    if (position < 0 || position >= csvEntries.size()) {
        toolHelper.logColored(ui, QStringLiteral("No batch CSV line left to write!"), colorFailure);
        return 1;
    }
    // A copy, so the loop does not depend on csvEntries staying unchanged during the writes.
    const CsvLine line = csvEntries.at(position);
    int result = 0;
    for (const CsvEntry& entry : line) {
        bool macInvalid = false;
        const QList<RegisterWord> words = csvEntryWords(entry, &macInvalid);
        if (macInvalid) {
            toolHelper.logColored(ui, QStringLiteral("MAC Address is not valid!"), colorFailure);
            // Returns before the cursor moves, so the next call takes the same line again,
            // including entries already written ahead of the bad one.
            return 1;
        }
        for (const RegisterWord& w : words)
            if (writeRegister(w.first, w.second, true) != 0)
                result = 1;
    }
    ++csvCursor;
    QString text;
    showCsvLine(text, csvCursor);
    ui.csvParser->setText(text);
    return result;
}
