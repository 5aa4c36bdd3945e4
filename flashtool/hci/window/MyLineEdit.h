#pragma once

#include <QLineEdit>

// A table-cell editor for hexadecimal bytes that knows its row and column and reports
// every key press.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    MyLineEdit(int row, int col, int byteCount, bool flag, QWidget* parent = nullptr);

    // Input mask for n bytes: ">HH:HH:...HH;-"; n of 1 or less gives one byte.
    void setMask(int n);
    void setText(const QString& text);
    void setRow(int value) { row = value; }
    void setCol(int value) { col = value; }
    void setFlag(bool value) { flag = value; }

signals:
    void dataInput(int row, int col, bool flag);

protected:
    bool event(QEvent* event) override;

private:
    int row;
    int col;
    bool flag;
    QString mask;
};
