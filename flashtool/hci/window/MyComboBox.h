#pragma once

#include <QComboBox>

// A combo box placed in a table cell that knows its row and column.
class MyComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit MyComboBox(QWidget* parent = nullptr);
    MyComboBox(int row, int col, QWidget* parent = nullptr);

    void setRow(int value) { rowIndex = value; }
    void setCol(int value) { colIndex = value; }
    int row() const { return rowIndex; }
    int col() const { return colIndex; }

signals:
    // Declared for the table's users; the box itself never emits it.
    void typeChanged(int row, int col, bool flag);

protected:
    bool event(QEvent* event) override;

private:
    int rowIndex = 0;
    int colIndex = 0;
};
