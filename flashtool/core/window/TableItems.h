/*
 * Declares the shared helpers for table cells, model items and saving a cell's text to settings.
 * The Qt classes and the generated form are only forward-declared, so code that uses them must
 * include their headers itself.
 */
#pragma once

#include <QString>
#include <QtGlobal>

class QSettings;
class QStandardItemModel;
class QTableWidget;
class QTableWidgetItem;
class QVariant;
namespace Ui {
class MainWindow;
}

// Table cells and items of the window's pages.
QString cellHexText(QTableWidget* table, int row, int column);
bool isItemEmpty(const QTableWidgetItem* item);
QString itemText(const QTableWidgetItem* item);
void setTableCell(QTableWidget* table, int row, int column, const QString& text,
                  Qt::Alignment alignment);
void setCellEditable(QTableWidget* table, int row, int column, bool editable);
// Exclusive of first, inclusive of last.
void removeTableRows(QTableWidget* table, int first, int last);
void markRowRed(QTableWidget* table, int row);
void setModelItem(QStandardItemModel* model, int row, int column, const QString& text,
                  const QVariant& userData);
void saveItemText(QSettings* settings, const QString& key, const QTableWidgetItem* item);

void traceTexts(Ui::MainWindow* form, const QString& a, const QString& b);
