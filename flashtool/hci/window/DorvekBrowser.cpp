/*
 * Fills the command table from a clicked tree item and keeps the command line in step with the
 * table. GetSelectedData shows what browseStatement makes of a statement, while GetSelectedCmd
 * reads the command's line from a file. Both build rows through fillCmdTableRow, whose value
 * editors report edits to UpdateCmdLine. That method adjusts the rows that depend on the edited
 * one and then rebuilds the line from the table. The flag cmdTableFilled holds it off while rows
 * are being built, and the array templates, the count row and the packet type carry over from the
 * selection to later edits.
 */
#include "app/Dorvek.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"
#include "hci/window/MyLineEdit.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

// Marks a length cell whose "xB" text has been replaced by a number. Without the mark the next
// edit could no longer tell that the cell follows the row above it.
const QString kLengthControlled = QStringLiteral("controlled by length_data");

QStringList rowTexts(const BrowserRow& row)
{
    return {row.name, row.length, row.value};
}

}  // namespace

void Dorvek::fillCmdTableRow(QTableWidget* table, const QStringList& cells, const QString& comment, int row,
                             bool isTest, bool withComment)
{
    const int byteCount = lengthBytes(cells.value(1));
    for (int c = 0; c < cells.size(); ++c) {
        // The last cell becomes an editor widget instead of an item, so values are read through
        // the cell widget and the comment is stored only on the other cells.
        if (c == cells.size() - 1) {
            auto* editor = new MyLineEdit(row, c, byteCount, isTest);
            editor->setText(cells[c]);
            // Connected after the text is set, so filling in the initial value cannot reach
            // UpdateCmdLine through this editor.
            connect(editor, &MyLineEdit::dataInput, this, &Dorvek::UpdateCmdLine);
            table->setCellWidget(row, c, editor);
            continue;
        }
        auto* item = new QTableWidgetItem(cells[c]);
        if (withComment) {
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::UserRole, comment);
        }
        table->setItem(row, c, item);
    }
}

void Dorvek::GetSelectedData(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    QTableWidget* table = ui.rfCmdTable;
    // Cleared before the table is touched, so an update triggered during the rebuild returns at
    // once.
    cmdTableFilled = false;
    table->setRowCount(0);
    table->clear();
    table->setColumnWidth(0, 500);
    // Templates left from the previous selection would otherwise be expanded into the new table.
    arrayRowTemplates.clear();
    // An item without a parent is a section heading: the table stays empty and the command line
    // keeps its text.
    if (!item || !item->parent())
        return;

    const QString section = item->parent()->text(0);
    const QString statement = item->data(0, Qt::UserRole).toString();
    const QString eventStatement = item->parent()->data(0, Qt::UserRole).toString();
    table->setRowCount(1);
    const BrowserView view = browseStatement(section, statement, eventStatement, meshMode, testCmdMap);
    // A view that sets no packet type leaves the earlier one in force for the lines built later.
    if (view.setPacketType)
        packetTypeText = view.packetType;
    if (view.showRows) {
        table->setRowCount(view.rows.size());
        for (int r = 0; r < view.rows.size(); ++r)
            fillCmdTableRow(table, rowTexts(view.rows[r]), view.rows[r].comment, r, view.rows[r].isTest, true);
    }
    for (const BrowserRow& t : view.arrayTemplates)
        arrayRowTemplates.append(rowTexts(t));
    arrayCountRow = view.arrayCountRow;
    if (view.setDescription) {
        ui.commentTextBrowser->clear();
        if (view.descriptionHtml)
            ui.commentTextBrowser->insertHtml(view.description);
        else
            ui.commentTextBrowser->setPlainText(view.description);
    }
    if (view.setCommandLine)
        ui.cmdLineEdit->setCurrentText(view.commandLine);
    // Must come before the call below, which does nothing while the flag is false.
    cmdTableFilled = view.filled;
    if (view.buildLine)
        UpdateCmdLine(0, 2, view.testLine);
}

void Dorvek::SendClickedCommand(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // The box still holds the line of the statement clicked before a section item.
    if (item && item->parent())
        DeviceSend();
}

void Dorvek::LoadCmdComment(QTableWidgetItem* item)
{
    if (!item)
        return;
    const QString comment = item->data(Qt::UserRole).toString();
    // An item stored without a comment, such as those of array elements, empties the text browser.
    if (Qt::mightBeRichText(comment))
        ui.commentTextBrowser->setHtml(comment);
    else
        ui.commentTextBrowser->setPlainText(comment);
}

void Dorvek::GetSelectedCmd(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    cmdTableFilled = false;
    if (!item || !item->parent() || !sysFile)
        return;
    const QString line = findLineInFile(sysFile, item->text(0));
    sysFile->close();
    const QString opcode = captureText(line, QStringLiteral("(opCode:)([^,]+)(,)"), 2);
    // The match is greedy, so it runs from the first opening brace to the last closing one on the
    // line.
    const QString paramText = captureText(line, QStringLiteral("(\\{)(.+)(\\})"), 2);
    const QStringList groups = paramText.split(QStringLiteral("name:"), Qt::SkipEmptyParts);
    QTableWidget* table = ui.rfCmdTable;
    table->setRowCount(groups.size() + 1);
    fillCmdTableRow(table, {QStringLiteral("opCode"), QStringLiteral("-"), opcode}, QStringLiteral("just opCode"), 0,
                    false, true);
    QString cmdLine = QStringLiteral("uartf, ") + QString(opcode).remove(QLatin1String("0x")) + QLatin1Char(' ');
    for (int k = 0; k < groups.size(); ++k) {
        const QString& g = groups[k];
        // The split removed "name:", so a group starts with the name itself: "Handle, lenth:2B,
        // deVal:0x0001" gives the cells Handle, 2B and 0x0001.
        const QStringList cells = {captureText(g, QStringLiteral("(?:\\s*)([^,]+)(,)"), 1),
                                   captureText(g, QStringLiteral("(lenth:)([^,]+)(,)"), 2),
                                   captureText(g, QStringLiteral("(deVal:)([^,]+)((?:,)?)"), 2)};
        // Row 0 holds the opcode, so parameter k goes to row k + 1.
        fillCmdTableRow(table, cells, captureText(g, QStringLiteral("(comment:)([^,]+)((?:,)?)"), 2), k + 1, false,
                        true);
        cmdLine += QString(cells[2]).remove(QLatin1String("0x")) + QLatin1Char(' ');
    }
    ui.cmdLineEdit->setCurrentText(cmdLine);
    cmdTableFilled = true;
}

void Dorvek::UpdateCmdLine(int row, int col, bool isTest)
{
    if (!cmdTableFilled)
        return;
    QTableWidget* table = ui.rfCmdTable;
    auto lengthText = [table](int r) { return itemText(table->item(r, 1)); };

    if (isTest) {
        const int rows = table->rowCount();
        // The fourth value is optional; with three rows or fewer it is passed as empty text.
        const QString c = rows > 3 ? cellHexText(table, 3, 2) : QString();
        ui.cmdLineEdit->setCurrentText(
            testCommandLine(cellHexText(table, 0, 2), cellHexText(table, 1, 2), cellHexText(table, 2, 2), c));
        return;
    }

    if (!arrayRowTemplates.isEmpty() && row == arrayCountRow && col == table->columnCount() - 1) {
        removeTableRows(table, arrayCountRow, table->rowCount() - 1);
        // Counted again after the removal, because the new element rows are appended from here.
        const int remaining = table->rowCount();
        const int n = int(parseHexU32(cellHexText(table, arrayCountRow, 2)));
        QList<BrowserRow> templates;
        for (const QStringList& t : arrayRowTemplates)
            templates.append({t.value(0), t.value(1), t.value(2), QString()});
        const QList<BrowserRow> elements = arrayElementRows(templates, n);
        table->setRowCount(remaining + elements.size());
        // The flag is down only while the element rows are created; it has to be up again
        // afterwards or later edits would be ignored.
        cmdTableFilled = false;
        int r = remaining;
        for (const BrowserRow& e : elements)
            fillCmdTableRow(table, rowTexts(e), QString(), r++, false, true);
        cmdTableFilled = true;
    } else if (col == 2 && row < table->rowCount() - 1) {
        QTableWidgetItem* next = table->item(row + 1, 1);
        if (next && (next->text().contains(QLatin1String("xB")) ||
                     next->data(Qt::UserRole).toString() == kLengthControlled)) {
            // The value is read as hexadecimal but shown as a decimal length: 0A turns the next
            // row's length into 10B.
            const int n = int(parseHexU32(cellHexText(table, row, 2)));
            next->setData(Qt::UserRole, kLengthControlled);
            next->setText(QString::number(n) + QLatin1Char('B'));
            // The field takes as many bytes as its length says.
            if (auto* editor = qobject_cast<MyLineEdit*>(table->cellWidget(row + 1, 2)))
                editor->setMask(n);
        }
    }

    // Collected from the whole table after the changes above, so the line includes new element
    // rows and the adjusted length.
    QStringList values;
    QStringList lengths;
    for (int r = 0; r < table->rowCount(); ++r) {
        values.append(cellHexText(table, r, 2));
        lengths.append(lengthText(r));
    }
    ui.cmdLineEdit->setCurrentText(hciCommandLine(packetTypeText, values, lengths));
}
