/*
 * Keeps the form's editable tables and log views in order: it formats typed cells, unlocks
 * register columns to suit the row's type, and serves the context menus. Most slots here learn
 * which widget they serve from sender(), so they do nothing useful when called directly. A menu
 * stores its table or view in the action's data, and the slot that the action triggers reads it
 * back from there.
 */
#include "app/Dorvek.h"

#include "app/TableCells.h"
#include "core/Constants.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"
#include "hci/window/MyComboBox.h"
#include "hci/window/MyLineEdit.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocumentFragment>

namespace {

const int kAlignCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const int kAlignLeft = Qt::AlignLeft;

}  // namespace

void Dorvek::UpperTableData(int row, int column)
{
    auto* table = qobject_cast<QTableWidget*>(sender());
    if (!table)
        return;
    QTableWidgetItem* item = table->item(row, column);
    if (!item)
        return;
    // In regWriteTable, columns 2 to 4 are put in upper case, so 1a2b becomes 1A2B; seqSetTable
    // cells are centred but keep their case.
    const bool upper = table == ui.multiRegTable || (table == ui.regWriteTable && column >= 2 && column <= 4);
    const bool centre = upper || (table == ui.seqSetTable && column != 0);
    if (centre)
        item->setTextAlignment(kAlignCentre);
    // Setting a cell can raise the change signal again. The second pass writes equal values, which
    // the item ignores, so the calls come to an end.
    if (upper)
        item->setText(item->text().toUpper());
}

void Dorvek::SelectImagePathAction(int row, int column)
{
    auto* table = qobject_cast<QTableWidget*>(sender());
    if (!table || column != 1)
        return;
    const QString path = toolHelper.openFileDialog(0, QStringLiteral("*.*"));
    if (path.isEmpty()) {
        toolHelper.log(ui, QStringLiteral("File does not exist!"));
        return;
    }
    setTableCell(table, row, 2, fileSizeText(path), Qt::Alignment(kAlignCentre));
    setTableCell(table, row, 1, path, Qt::Alignment(kAlignLeft));
    // The new box replaces any earlier one in the row, so picking another file sets the type back
    // to M0.
    if (table == ui.imgWriteTable)
        table->setCellWidget(row, 0, ResetTypeComboBox());
    toolHelper.log(ui, QStringLiteral("Selected file: ") + path);
}

void Dorvek::ClearRegTable()
{
    QTableWidget* table = ui.regWriteTable;
    emptyTable(table);
    for (int r = 0; r < table->rowCount(); ++r) {
        auto* box = new MyComboBox();
        box->setRow(r);
        box->addItems({QString(), QStringLiteral("AT"), QStringLiteral("MT")});
        // Only the first row offers MAC.
        if (r == 0)
            box->addItem(QStringLiteral("MAC"));
        // Connected after the entries are added, so filling the box does not call the slot. The
        // row stored in the box tells RegTableEnable which cells to change.
        connect(box, SIGNAL(currentTextChanged(const QString)), this, SLOT(RegTableEnable(const QString)));
        table->setCellWidget(r, 0, box);
        for (int c = 1; c < table->columnCount(); ++c)
            setCellEditable(table, r, c, false);
    }
}

void Dorvek::RegTableEnable(const QString typeStr)
{
    QTableWidget* table = ui.regWriteTable;
    auto* box = qobject_cast<MyComboBox*>(sender());
    if (!box)
        return;
    const int row = box->row();
    const int last = table->columnCount() - 1;
    auto setEditable = [&](int column, bool on) { setCellEditable(table, row, column, on); };
    if (typeStr.isEmpty()) {
        for (int c = 1; c <= last; ++c)
            setEditable(c, false);
    } else if (typeStr == QLatin1String("MAC")) {
        for (int c = 0; c < last; ++c)
            setEditable(c, false);
        // An editor already in the cell is kept, together with its text.
        if (!table->cellWidget(row, 4))
            table->setCellWidget(row, 4, newMacEditor(row));
    } else if (typeStr == QLatin1String("MT")) {
        // The MAC editor covers the cell, so it has to go before column 4 can serve as a plain
        // cell again.
        table->removeCellWidget(row, 4);
        setEditable(1, false);
        setEditable(2, false);
        setEditable(4, true);
        setEditable(3, true);
    } else if (typeStr == QLatin1String("AT")) {
        table->removeCellWidget(row, 4);
        setEditable(4, false);
        setEditable(1, true);
        setEditable(2, true);
        setEditable(3, true);
    }
}

QComboBox* Dorvek::newSequenceFileCombo()
{
    auto* box = new QComboBox();
    for (int i = 0; i < ui.configComboBox->count(); ++i) {
        const QString name = ui.configComboBox->itemText(i);
        // Sequence files are left out, so a row of a sequence cannot name another sequence.
        if (!name.startsWith(seqFilePrefix))
            box->addItem(name);
    }
    return box;
}

void Dorvek::resetSequenceTable()
{
    // The file boxes are built anew after emptying, which also picks up the names configComboBox
    // holds now.
    emptyTable(ui.seqSetTable);
    for (int r = 0; r < ui.seqSetTable->rowCount(); ++r)
        ui.seqSetTable->setCellWidget(r, 0, newSequenceFileCombo());
}

void Dorvek::TableMenuRequested(QPoint pos)
{
    auto* table = qobject_cast<QTableWidget*>(sender());
    if (!table)
        return;
    // Kept for ClearTableRow, which runs after this method has returned. It is the current row,
    // not the one under the pointer, and is -1 when there is none.
    menuRow = table->currentRow();
    // The menu and its actions go once the menu closes.
    auto* menu = new QMenu(this);
    auto* clearRow = new QAction(QStringLiteral("Clear Row"), menu);
    auto* clearAll = new QAction(QStringLiteral("Clear All"), menu);
    // In the triggered slot sender() is the action, so the table has to travel with it.
    clearRow->setData(QVariant::fromValue(table));
    clearAll->setData(QVariant::fromValue(table));
    menu->addAction(clearRow);
    menu->addAction(clearAll);
    // A menu hides before its chosen action fires; the deferred delete keeps the action alive
    // until its slot has run.
    connect(menu, SIGNAL(aboutToHide()), menu, SLOT(deleteLater()));
    connect(clearRow, SIGNAL(triggered()), this, SLOT(ClearTableRow()));
    connect(clearAll, SIGNAL(triggered()), this, SLOT(ClearFlashTable()));
    menu->popup(table->viewport()->mapToGlobal(pos));
}

void Dorvek::ClearTableRow()
{
    auto* action = qobject_cast<QAction*>(sender());
    QTableWidget* table = action ? action->data().value<QTableWidget*>() : nullptr;
    if (!table || menuRow < 0 || menuRow >= table->rowCount())
        return;
    const int row = menuRow;
    if (table == ui.imgWriteTable) {
        table->removeCellWidget(row, 0);
        // takeItem hands the item over to the caller, so it is deleted here; an empty cell gives
        // null, which delete accepts.
        for (int c = 1; c < table->columnCount(); ++c)
            delete table->takeItem(row, c);
        return;
    }
    if (table != ui.regWriteTable && table != ui.seqSetTable)
        return;
    // In regWriteTable entry 0 is the blank type, and changing to it makes RegTableEnable lock the
    // row. In seqSetTable it is the first file name.
    if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, 0)))
        box->setCurrentIndex(0);
    // Items are blanked rather than removed, so their editable flags survive.
    for (int c = 1; c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->item(row, c))
            item->setText(QString());
}

void Dorvek::ClearFlashTable()
{
    auto* action = qobject_cast<QAction*>(sender());
    QTableWidget* table = action ? action->data().value<QTableWidget*>() : nullptr;
    // The image table needs no boxes afterwards, as SelectImagePathAction adds one with each file;
    // the other two need theirs rebuilt.
    if (table == ui.imgWriteTable)
        emptyTable(table);
    else if (table == ui.regWriteTable)
        ClearRegTable();
    else if (table == ui.seqSetTable)
        resetSequenceTable();
}

void Dorvek::LogMenuRequested(QPoint pos)
{
    auto* view = qobject_cast<QTextBrowser*>(sender());
    if (!view)
        return;
    auto* menu = new QMenu(this);
    auto* copy = new QAction(QStringLiteral("Copy"), menu);
    copy->setData(QVariant::fromValue(view));
    auto* clearAll = new QAction(QStringLiteral("Clear All"), menu);
    menu->addAction(copy);
    menu->addSeparator();
    menu->addAction(clearAll);
    connect(menu, SIGNAL(aboutToHide()), menu, SLOT(deleteLater()));
    connect(copy, SIGNAL(triggered()), this, SLOT(CopyAction()));
    connect(clearAll, SIGNAL(triggered()), view, SLOT(clear()));
    menu->popup(view->viewport()->mapToGlobal(pos));
}

void Dorvek::CopyAction()
{
    auto* action = qobject_cast<QAction*>(sender());
    QTextBrowser* view = action ? action->data().value<QTextBrowser*>() : nullptr;
    if (!view)
        return;
    // Going through the fragment gives ordinary line breaks, where selectedText() would give
    // paragraph separators. With no selection the clipboard receives empty text.
    clipboard->setText(view->textCursor().selection().toPlainText());
}

void Dorvek::ClearTableAction()
{
    if (sender() == ui.clearImgTable) {
        ui.hexFileLineEdit->clear();
        ui.hexParser->clear();
        emptyTable(ui.imgWriteTable);
        // The register table is cleared along with the image table, since one button serves both.
        ClearRegTable();
    } else if (sender() == ui.multiFwClrBtn) {
        ui.multiHexFileLine->clear();
        ui.multiHexParser->clear();
        resetMultiPortTable();
    }
}
