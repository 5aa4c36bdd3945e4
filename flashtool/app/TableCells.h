#pragma once

#include <QString>

class MyLineEdit;
class QTableWidget;

// Small helpers of the window's flash tables.

// Empties every cell, cell widgets included.
void emptyTable(QTableWidget* table);
// The 6-byte MAC editor of a register row's VALUE cell.
MyLineEdit* newMacEditor(int row);
// The current text of the combo box in a row's first cell; empty without one.
QString cellComboText(QTableWidget* table, int row);
// A file's size as upper-case hexadecimal digits without prefix.
QString fileSizeText(const QString& path);
