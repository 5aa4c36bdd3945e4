// Keys and clicks of the sending fields: Return sends, Up and Down walk the history, a
// double click on the debug page's line picks a file in the file modes.
#include "Dorvek.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

bool Dorvek::filterSendKeys(QObject* watched, QEvent* event)
{
    if (watched == ui.uartTxLineEdit && event->type() == QEvent::MouseButtonDblClick) {
        if (!ui.uartTxBox->currentText().contains(QStringLiteral("FILE")))
            return false;
        const QString path = toolHelper.openFileDialog(0, QStringLiteral("*.*"));
        if (!path.isEmpty())
            ui.uartTxLineEdit->setText(path);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == ui.uartTxLineEdit && key == Qt::Key_Return) {
        UartDebugSend();
        return true;
    }
    QComboBox* box = watched == ui.cmdLineEdit ? ui.cmdLineEdit : watched == ui.cmdComboBox ? ui.cmdComboBox : nullptr;
    if (!box)
        return false;
    if (key == Qt::Key_Return) {
        if (box == ui.cmdLineEdit)
            DeviceSend();
        else
            WriteCmdAction();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int index = box->currentIndex() + (key == Qt::Key_Up ? 1 : -1);
        if (index >= 0 && index < box->count())
            box->setCurrentIndex(index);
        return true;
    }
    return false;
}
