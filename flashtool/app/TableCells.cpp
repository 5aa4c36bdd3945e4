/*
 * Small helpers that clear a flash table, make or read its cell widgets, and format file sizes.
 */
#include "app/TableCells.h"

#include "hci/window/MyLineEdit.h"

#include <QComboBox>
#include <QFileInfo>
#include <QTableWidget>

void emptyTable(QTableWidget* table)
{
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            table->removeCellWidget(r, c);
    // Rows, columns and headers remain; just the items go.
    table->clearContents();
}

MyLineEdit* newMacEditor(int row)
{
    return new MyLineEdit(row, 4, 6, false, nullptr);
}

QString fileSizeText(const QString& path)
{
    // 4096 bytes give "1000"; a missing file gives "0".
    return QString::number(QFileInfo(path).size(), 16).toUpper();
}

QString cellComboText(QTableWidget* table, int row)
{
    auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, 0));
    return box ? box->currentText() : QString();
}
