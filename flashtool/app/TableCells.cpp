#include "TableCells.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>

void emptyTable(QTableWidget* table)
{
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            table->removeCellWidget(r, c);
    table->clearContents();
}

int rowOfCellWidget(QTableWidget* table, const QObject* widget, int column)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellWidget(r, column) == widget)
            return r;
    return -1;
}

QLineEdit* newMacEditor()
{
    auto* edit = new QLineEdit();
    edit->setInputMask(QStringLiteral(">HH:HH:HH:HH:HH:HH;-"));
    edit->setAlignment(Qt::AlignHCenter);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border-width:0;border-style:outset}"));
    return edit;
}

QString fileSizeText(const QString& path)
{
    return QString::number(QFileInfo(path).size(), 16).toUpper();
}

QString cellComboText(QTableWidget* table, int row)
{
    auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, 0));
    return box ? box->currentText() : QString();
}
