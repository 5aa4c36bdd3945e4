/*
 * Keeps the cell position given at construction and leaves all event handling to QComboBox.
 */
#include "hci/window/MyComboBox.h"

MyComboBox::MyComboBox(QWidget* parent) : QComboBox(parent) {}

MyComboBox::MyComboBox(int row, int col, QWidget* parent) : QComboBox(parent), rowIndex(row), colIndex(col) {}

bool MyComboBox::event(QEvent* event)
{
    return QComboBox::event(event);
}
