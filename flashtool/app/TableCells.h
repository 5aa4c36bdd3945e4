#pragma once

#include <QString>

class QLineEdit;
class QObject;
class QTableWidget;

// Small helpers of the window's flash tables.

// Empties every cell, cell widgets included.
void emptyTable(QTableWidget* table);
// The row whose cell widget in `column` is `widget`, or -1.
int rowOfCellWidget(QTableWidget* table, const QObject* widget, int column);
// The 6-byte MAC editor of a register row's VALUE cell.
QLineEdit* newMacEditor();
// The current text of the combo box in a row's first cell; empty without one.
QString cellComboText(QTableWidget* table, int row);
// A file's size as upper-case hexadecimal digits without prefix.
QString fileSizeText(const QString& path);
