/*
 * Routes input on the form's widgets to its actions. eventFilter looks at the watched widget and
 * the event type, then starts a send, a file pick, a list refresh or a dialog; returning true
 * there ends the event, while false lets the widget still act on it. Double clicks on the status
 * bar switch the debugger stack between pages 0 and 1, with their time and count kept in globals
 * between events.
 */
#include "app/Dorvek.h"

#include "app/ParsingSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>

// Must point to a dialog before dbgMonitorCheckBox can send hover events through the filter, which
// uses it directly.
ParsingSetting* parsingDialog = nullptr;
QDateTime statusClickTime;
int statusClickCount = 0;

namespace {

int keyOf(QEvent* event)
{
    // Zero stands for anything but a key press, so releasing Return does not send a second time.
    return event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
}

// Up and Down step through a box's entries without leaving them.
void stepIndex(QComboBox* box, int step)
{
    // With three entries, a step of 1 from index 2 gives 3 and is refused, so there is no wrap to
    // the start.
    const int next = box->currentIndex() + step;
    if (next >= 0 && next < box->count())
        box->setCurrentIndex(next);
}

// A file picked into a path field; cancelling keeps the path that was there.
bool pickInto(ToolHelper& helper, QLineEdit* field, const QString& filter)
{
    // The result tells the caller whether a new path was set, so hex files are loaded only after a
    // real pick.
    const QString path = helper.openFileDialog(0, filter);
    if (path.isEmpty())
        return false;
    field->setText(path);
    return true;
}

}  // namespace

bool Dorvek::invokeIfPresent(const char* slot)
{
    // The system-file slots come with the command browser.
    const QByteArray signature = QByteArray(slot) + "()";
    // The lookup needs the signature with its parentheses, while invokeMethod takes the bare name.
    // The direct connection runs the slot before this method returns.
    if (metaObject()->indexOfMethod(signature.constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(this, slot, Qt::DirectConnection);
}

void Dorvek::ChangeParsingSetting(bool feature, bool description)
{
    showLeFeature = feature;
    showDescription = description;
}

void Dorvek::statusBarDoubleClicked()
{
    const QDateTime now = QDateTime::currentDateTime();
    const bool slow = !statusClickTime.isNull() && now >= statusClickTime.addSecs(2);
    // After a gap of two seconds or more this click counts as the first of three: 0 * -3 + 1 = 1
    // on page 0, or 1 * -3 + 1 = -2 on page 1. Two more quick ones then reach 3 or 0.
    if (slow)
        statusClickCount = ui.stackedDebugger->currentIndex() * -3 + 1;
    else
        ++statusClickCount;
    statusClickTime = now;
    if (statusClickCount == 0) {
        ui.stackedDebugger->setCurrentIndex(0);
    } else if (statusClickCount == 3) {
        // Starting from -3 makes the way back to page 0 take three further double clicks as well.
        statusClickCount = -3;
        ui.stackedDebugger->setCurrentIndex(1);
    }
}

bool Dorvek::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const int key = keyOf(event);

    if (watched == ui.uartPortComboBox && type == QEvent::MouseButtonPress) {
        const QList<SerialPortEntry> fresh = listSerialPorts();
        // The popup is reopened only when the ports have changed; the press itself still goes on
        // to the box.
        if (!(fresh == portList)) {
            portList = fresh;
            refreshPortComboBox();
            ui.uartPortComboBox->showPopup();
        }
        return false;
    }
    if (watched == ui.cfgFileComboBox && type == QEvent::MouseButtonPress) {
        QFileInfoList files;
        if (metaObject()->indexOfMethod("FindSysFile()") >= 0
            && QMetaObject::invokeMethod(this, "FindSysFile", Qt::DirectConnection, Q_RETURN_ARG(QFileInfoList, files))
            && files != sysFileList) {
            sysFileList = files;
            invokeIfPresent("ShowSysFile");
            ui.cfgFileComboBox->showPopup();
        }
        return false;
    }
    if (watched == ui.cmdLineEdit || watched == ui.cmdComboBox) {
        auto* box = static_cast<QComboBox*>(watched);
        if (key == Qt::Key_Return) {
            if (watched == ui.cmdLineEdit)
                DeviceSend();
            else
                WriteCmdAction();
            // Consuming the key keeps the box from also applying its own Return or arrow handling.
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepIndex(box, key == Qt::Key_Up ? 1 : -1);
            return true;
        }
        return false;
    }
    if (watched == ui.dbgMonitorCheckBox && (type == QEvent::HoverEnter || type == QEvent::HoverLeave)) {
        if (type == QEvent::HoverEnter) {
            parsingDialog->move(ui.dbgMonitorCheckBox->mapToGlobal(QPoint(0, 0)) + QPoint(-12, -60));
            parsingDialog->show();
        } else {
            // The pointer may be on its way from the check box into the dialog, so its position is
            // read after a short wait and the dialog stays if the pointer is inside.
            delay(50);
            if (!parsingDialog->geometry().contains(QCursor::pos()))
                parsingDialog->hide();
        }
        return true;
    }
    if (watched == ui.uartTxLineEdit) {
        if (type == QEvent::MouseButtonDblClick) {
            if (ui.uartTxBox->currentText().contains(QStringLiteral("FILE")))
                pickInto(toolHelper, ui.uartTxLineEdit, QStringLiteral("*.*"));
            return true;
        }
        if (key == Qt::Key_Return) {
            UartDebugSend();
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonDblClick) {
        if (watched == ui.hexFileLineEdit) {
            if (pickInto(toolHelper, ui.hexFileLineEdit, QStringLiteral("*.hex*;;*.hex;;*.hexf")))
                readHexPack(ui.hexFileLineEdit->text());
            return true;
        }
        if (watched == ui.batchCfgLine) {
            const QString previous = ui.batchCfgLine->text();
            // GetFlashCfgPack reports through this field: if it is still empty afterwards, nothing
            // was picked and the old path goes back.
            ui.batchCfgLine->clear();
            GetFlashCfgPack();
            if (ui.batchCfgLine->text().isEmpty())
                ui.batchCfgLine->setText(previous);
            return true;
        }
        if (watched == ui.multiHexFileLine) {
            if (pickInto(toolHelper, ui.multiHexFileLine, QStringLiteral("*.hex")))
                ui.multiHexParser->setText(loadHexPack(ui.multiHexFileLine->text()));
            return true;
        }
        if (watched == ui.statusbar) {
            statusBarDoubleClicked();
            return true;
        }
    }
    if (watched == ui.rfPowerSlider && type == QEvent::MouseButtonPress) {
        ui.rfFreqOffBox->setCurrentIndex(0);
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}
