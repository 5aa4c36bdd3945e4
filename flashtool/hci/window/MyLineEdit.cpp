/*
 * Edits bytes through an input mask sized by byte count, and follows each key press or
 * input-method event with dataInput carrying the cell's position and flag.
 */
#include "hci/window/MyLineEdit.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

MyLineEdit::MyLineEdit(int row, int col, int byteCount, bool flag, QWidget* parent)
    : QLineEdit(parent), row(row), col(col), flag(flag)
{
    setMask(byteCount);
    setAlignment(Qt::AlignHCenter);
    setStyleSheet(QStringLiteral("QLineEdit{border-width:0;border-style:outset}"));
}

void MyLineEdit::setMask(int n)
{
    mask = QStringLiteral(">");
    // Starts at 1 because the last byte takes no colon: n = 2 gives ">HH:HH;-".
    for (int i = 1; i < n; ++i)
        mask += QStringLiteral("HH:");
    // The "-" after the semicolon is what blank positions show.
    mask += QStringLiteral("HH;-");
    setInputMask(mask);
}

void MyLineEdit::setText(const QString& text)
{
    if (text.isEmpty()) {
        QString empty = mask;
        empty.replace(QLatin1Char('H'), QLatin1Char('-'));
        QLineEdit::setText(empty);
        return;
    }
    QLineEdit::setText(text);
}

bool MyLineEdit::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Runs the handler first so dataInput's receivers see the edited text; the signal comes
        // even if the key changed nothing.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        emit dataInput(row, col, flag);
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        inputMethodEvent(static_cast<QInputMethodEvent*>(event));
        emit dataInput(row, col, flag);
        return true;
    }
    return QLineEdit::event(event);
}
