/*
 * Starts chip operations by name and runs the write loop of the sequence page. The automation
 * slots hand a name to one dispatcher, which claims the receive path, invokes the matching slot
 * and, where the table says so, releases the path again. The erase and write entries first check
 * the port and the time-out field. The sequence write turns its table into steps, then loads,
 * checks, erases and writes on each run in that order, so an unusable configuration is found
 * before that run's erase.
 */
#include "app/Dorvek.h"

#include "app/SequencePlan.h"
#include "app/TableCells.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

#include <climits>

namespace {

// Operations the dispatcher may start, and whether it clears the busy flag after them.
// The RF test sets the flag itself: its automatic receive mode keeps it set for the
// whole run, so that the reports stay routed to their decoding.
const struct
{
    // Must be the exact name of a slot without parameters, because the dispatcher appends empty
    // brackets and looks that signature up in the meta-object. A name that does not resolve starts
    // nothing.
    const char* name;
    bool clearsBusy;
} kOperations[] = {
    {"WriteErase", true},     {"WritePreErase", true}, {"FlashWriteAction", true},
    {"ChangeFctMode", true},  {"UpdateBaudRate", true}, {"CheckBaudRate", true},
    {"ReadFlash", true},      {"QuickRFStart", false}, {"QuickRFEnd", false},
};

// The erase and write entries need an open port and a time-out; says which is missing.
bool readyToWrite(Dorvek& window)
{
    if (!window.serialPort.isOpen()) {
        window.toolHelper.message(3, QStringLiteral("Device not connected"));
        return false;
    }
    if (window.ui.timeoutLineEdit->text().isEmpty()) {
        window.toolHelper.message(3, QStringLiteral("Please fill out the timeout value"));
        return false;
    }
    return true;
}

}  // namespace

void Dorvek::AOP_Control(QString funcName)
{
    // Waits process events, so a button could start a second operation inside the
    // first one; refuse it instead of interleaving two dialogues with the chip.
    if (automationRunning) {
        toolHelper.logColored(ui, QStringLiteral("Another operation is running!"), colorFailure);
        return;
    }
    // Claimed before the slot sends anything, so that the first reply already belongs to the
    // operation.
    operationBusy = true;
    rfRxFlag = false;
    for (const auto& operation : kOperations) {
        if (funcName != QLatin1String(operation.name))
            continue;
        const QByteArray signature = QByteArray(operation.name) + "()";
        if (metaObject()->indexOfMethod(signature.constData()) >= 0) {
            automationRunning = true;
            // A direct connection runs the slot inside this call, so automationRunning covers its
            // whole duration, and the busy flag below is cleared only after the operation has
            // returned.
            QMetaObject::invokeMethod(this, operation.name, Qt::DirectConnection);
            automationRunning = false;
        }
        if (operation.clearsBusy)
            operationBusy = false;
        return;
    }
}

void Dorvek::AOP_WriteErase()
{
    if (!readyToWrite(*this))
        return;
    // Entry 1 selects the pre-erase; any other index, also -1 for no selection, runs WriteErase.
    AOP_Control(ui.eraTypeComboBox->currentIndex() == 1 ? QStringLiteral("WritePreErase")
                                                        : QStringLiteral("WriteErase"));
}

void Dorvek::AOP_FlashWriteAction()
{
    if (!readyToWrite(*this))
        return;
    AOP_Control(QStringLiteral("FlashWriteAction"));
}

void Dorvek::AOP_UpdateBaudRate()
{
    AOP_Control(QStringLiteral("UpdateBaudRate"));
}

void Dorvek::AOP_CheckBaudRate()
{
    AOP_Control(QStringLiteral("CheckBaudRate"));
}

void Dorvek::AOP_ChangeFctMode()
{
    AOP_Control(QStringLiteral("ChangeFctMode"));
}

void Dorvek::AOP_ReadFlash()
{
    AOP_Control(QStringLiteral("ReadFlash"));
}

void Dorvek::AOP_QuickRFStart()
{
    AOP_Control(QStringLiteral("QuickRFStart"));
}

void Dorvek::AOP_QuickRFEnd()
{
    AOP_Control(QStringLiteral("QuickRFEnd"));
}

bool Dorvek::imageRowsWritable()
{
    // Image columns: 1 path, 3 flash address, 4 run address.
    QVector<sequence::ImageRowText> rows;
    for (int r = 0; r < ui.imgWriteTable->rowCount(); ++r)
        rows << sequence::ImageRowText{itemText(ui.imgWriteTable->item(r, 1)), itemText(ui.imgWriteTable->item(r, 3)),
                                       itemText(ui.imgWriteTable->item(r, 4))};
    const QString refusal = sequence::imageRowsRefusal(rows);
    if (!refusal.isEmpty())
        toolHelper.logColored(ui, refusal, colorFailure);
    return refusal.isEmpty();
}

void Dorvek::FlashWriteAction()
{
    // Only page 1 runs a sequence. Any other page goes straight to one write flow, without the
    // configuration loading and the WriteErase call of the loop below.
    if (ui.stackedWidget->currentIndex() != 1) {
        runWriteFlow();
        return;
    }
    QVector<sequence::RowText> rows;
    for (int r = 0; r < ui.seqSetTable->rowCount(); ++r) {
        rows << sequence::RowText{cellComboText(ui.seqSetTable, r), itemText(ui.seqSetTable->item(r, 1)),
                                  itemText(ui.seqSetTable->item(r, 2))};
    }
    // The plan is built from texts copied before the first run, so table edits made while a wait
    // processes events do not change the running sequence.
    const QVector<sequence::Step> steps = sequence::plan(rows);
    if (steps.isEmpty()) {
        toolHelper.logColored(ui, QStringLiteral("No sequence step to run: choose a configuration and a loop count."),
                              colorFailure);
        return;
    }
    // Each step loads the image table, so the write runs on the image page.
    const int previousTab = ui.flashTabWidget->currentIndex();
    for (int i = 0; i < ui.flashTabWidget->count(); ++i)
        if (ui.flashTabWidget->tabText(i) == QLatin1String("IMG"))
            ui.flashTabWidget->setCurrentIndex(i);

    const qint64 total = sequence::runCount(steps);
    qint64 started = 0;
    int done = 0;
    int failed = 0;
    bool stopped = false;
    for (const sequence::Step& step : steps) {
        for (qint64 run = 1; run <= step.runs && !stopped; ++run) {
            ++started;
            toolHelper.logColored(ui,
                                  QStringLiteral("Sequence row %1: %2 (%3/%4)")
                                      .arg(step.row + 1)
                                      .arg(step.name)
                                      .arg(run)
                                      .arg(step.runs),
                                  colorProgress);
            // The order matters: loading fills the table that imageRowsWritable then reads. A
            // refusal counts as one failed run, skips the delay and goes on, so a step of 3 runs
            // whose file is missing adds 3 failures.
            if (!loadImageConfig(step.name) || !imageRowsWritable()) {
                ++failed;
                toolHelper.logColored(ui, QStringLiteral("Step skipped, the chip was not erased."), colorFailure);
                continue;
            }
            // A failed erase ends the whole sequence, whereas a failed write flow is only counted
            // and the next run loads and erases afresh.
            if (WriteErase() != 0) {
                ++failed;
                stopped = true;
                break;
            }
            if (runWriteFlow() == 0)
                ++done;
            else
                ++failed;
            delay(quint32(step.delayMs));
        }
        if (stopped)
            break;
    }
    ui.flashTabWidget->setCurrentIndex(previousTab);
    // Runs never begun are total minus started. With a total of 6 and an erase that fails on the
    // second run, started is 2 and 4 runs are reported as left over. The clamp comes before the
    // narrowing to int.
    toolHelper.logColored(ui, sequence::summary(done, failed, int(qMin<qint64>(total - started, INT_MAX))),
                          failed == 0 && !stopped ? colorSuccess : colorFailure);
}
