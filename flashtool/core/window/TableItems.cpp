/*
 * Helpers that read, fill, lock and mark cells of table widgets and item models. They treat a cell
 * without an item as empty text where they read, and create the item where they write. New items
 * are handed to the table or model, which owns them from then on.
 */
#include "core/window/TableItems.h"

#include <QColor>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableWidget>

// Reads the line edit placed in the cell, not the cell's item: AB:CD 12 becomes ABCD12. Whether
// the rest is hexadecimal is not checked.
QString cellHexText(QTableWidget* table, int row, int column)
{
    auto* edit = qobject_cast<QLineEdit*>(table->cellWidget(row, column));
    if (!edit)
        return QString();
    QString t = edit->text();
    t.remove(QLatin1Char(':'));
    t.remove(QLatin1Char(' '));
    return t;
}

bool isItemEmpty(const QTableWidgetItem* item)
{
    return !item || item->text().isEmpty();
}

QString itemText(const QTableWidgetItem* item)
{
    return item ? item->text() : QString();
}

void setTableCell(QTableWidget* table, int row, int column, const QString& text,
                  Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(int(alignment));
    table->setItem(row, column, item);
}

// Locking a cell that already had an item also erases its text, so a locked cell shows no stale
// value.
void setCellEditable(QTableWidget* table, int row, int column, bool editable)
{
    QTableWidgetItem* item = table->item(row, column);
    const bool existed = item != nullptr;
    if (!item) {
        item = new QTableWidgetItem();
        table->setItem(row, column, item);
    }
    if (editable) {
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setBackground(QColor(QStringLiteral("#FFF")));
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(QColor(QStringLiteral("#F0F0F0")));
        if (existed)
            item->setText(QString());
    }
}

// Row first itself stays: first 2 and last 5 remove rows 5, 4 and 3. Going downwards keeps the
// remaining indexes valid.
void removeTableRows(QTableWidget* table, int first, int last)
{
    for (int r = last; r > first; --r)
        table->removeRow(r);
}

// Column 0 keeps its colour. Every later cell of the row must already hold an item.
void markRowRed(QTableWidget* table, int row)
{
    for (int c = 1; c < table->columnCount(); ++c)
        table->item(row, c)->setBackground(QColor(255, 0, 0));
}

void setModelItem(QStandardItemModel* model, int row, int column, const QString& text,
                  const QVariant& userData)
{
    auto* item = new QStandardItem(text);
    item->setData(userData, Qt::UserRole);
    item->setTextAlignment(Qt::AlignCenter);
    model->setItem(row, column, item);
}

void saveItemText(QSettings* settings, const QString& key, const QTableWidgetItem* item)
{
    // A missing item is stored as an empty string, which overwrites any older value under the key.
    settings->setValue(key, isItemEmpty(item) ? QString() : item->text());
}

void traceTexts(Ui::MainWindow*, const QString&, const QString&) {}
