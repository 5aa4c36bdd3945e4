// Several-ports page: port table, connection test, worker start and report count.
#include "app/Dorvek.h"

#include "core/BootCommands.h"
#include "core/FlashEraser.h"
#include "core/FlashWriter.h"
#include "core/PortSettings.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSerialPort>
#include <QTableWidget>

// Parallel lists: index k in both means the same port, so they must be cleared and appended
// together. MultiFwConnect fills them; the erase and write starts and the report count read them.
QList<SerialPortEntry> multiPorts;
QList<int> multiPortRows;
QStringList workerReports;
// Both counts and the report list start afresh with each run, because receiveMessage compares
// their sum with the number of ports.
int workerSuccessCount = 0;
int workerFailCount = 0;

namespace {

const QColor kHexNoticeColor(3, 35, 154);

// Null when the cell has no combo box, so callers must test the result.
QComboBox* portBox(QTableWidget* table, int row)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, 0));
}

QString cellText(QTableWidget* table, int row, int column)
{
    return itemText(table->item(row, column));
}

// Register pairs of one port in sending order: columns (1, 2) of row 0 and of the
// port's row, then columns (3, 4) of both.
QList<QPair<QString, QString>> registerPairs(QTableWidget* table, int row)
{
    // For port row 3 the order is row 0 (1, 2), row 3 (1, 2), row 0 (3, 4), row 3 (3, 4). Row 0 is
    // the "ALL" row, so its values go to each port.
    QList<QPair<QString, QString>> pairs;
    for (int column : {1, 3})
        for (int r : {0, row})
            pairs.append({cellText(table, r, column), cellText(table, r, column + 1)});
    return pairs;
}

// Typed texts go into commands as they are, so only hexadecimal digits may pass.
bool hexPairs(const QList<QPair<QString, QString>>& pairs)
{
    for (const auto& p : pairs)
        if (!p.first.isEmpty() && !p.second.isEmpty() && (!isHexText(p.first) || !isHexText(p.second)))
            return false;
    return true;
}

}  // namespace

void Dorvek::resetMultiPortTable()
{
    QTableWidget* table = ui.multiRegTable;
    table->clearContents();
    QTableWidgetItem* all = new QTableWidgetItem(QStringLiteral("ALL"));
    all->setTextAlignment(Qt::AlignCenter);
    table->setItem(0, 0, all);
    QStringList labels{QString()};
    for (int r = 1; r < table->rowCount(); ++r)
        labels << QString::number(r);
    table->setVerticalHeaderLabels(labels);
    for (int r = 1; r < table->rowCount(); ++r) {
        QComboBox* box = new QComboBox();
        // The blank first entry leaves a row unused; MultiFwConnect skips rows whose box shows no
        // name.
        box->addItem(QString());
        for (const SerialPortEntry& port : portList)
            box->addItem(port.portName, port.systemLocation);
        table->setCellWidget(r, 0, box);
    }
}

void Dorvek::MultiFwConnect()
{
    toolHelper.log(ui, QStringLiteral("Send connect command!"));
    multiPorts.clear();
    multiPortRows.clear();
    QStringList failed;
    QTableWidget* table = ui.multiRegTable;
    for (int r = 1; r < table->rowCount(); ++r) {
        QComboBox* box = portBox(table, r);
        const QString name = box ? box->currentText() : QString();
        if (name.isEmpty())
            continue;
        const QString data = box->currentData().toString();
        // An entry without stored data falls back to its visible name as the port location.
        const SerialPortEntry entry{name, data.isEmpty() ? name : data};
        // Local to the loop, so the port closes again at the end of each pass and a worker can
        // open it later.
        QSerialPort port;
        applyPortSettings(port, {entry.systemLocation, qint32(parseDecimal(ui.multiBaudRateBox->currentText())),
                                 ui.multiStopBitsBox->currentText(), ui.multiParityBox->currentText()});
        if (!port.open(QIODevice::ReadWrite)) {
            failed << name;
            continue;
        }
        // The earlier row's port object is already closed, so opening the same port again succeeds
        // and only this test notices the double choice.
        if (multiPorts.contains(entry)) {
            toolHelper.logColored(ui, name + QStringLiteral(" open repeatedly!"), colorFailure);
            return;
        }
        multiPorts.append(entry);
        multiPortRows.append(r);
    }
    if (failed.isEmpty()) {
        toolHelper.logColored(ui, QStringLiteral("All serial ports work fine!"), colorSuccess);
        return;
    }
    for (const QString& name : failed)
        toolHelper.logColored(ui, name + QStringLiteral(" open failed!"), colorFailure);
}

void Dorvek::FwThreadErase()
{
    workerReports.clear();
    workerSuccessCount = 0;
    workerFailCount = 0;
    for (const SerialPortEntry& entry : multiPorts) {
        // The window as parent is what lets closeEvent find running workers among its direct
        // children. The worker deletes itself through the finished signal.
        FlashEraser* worker = new FlashEraser(this);
        worker->setPort(entry);
        worker->setTimeout(int(parseDecimal(ui.multiFwToutLine->text())));
        // Page fields are read here, before start, because widgets may only be used in the GUI
        // thread.
        worker->setCommand(eraseCommand());
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &FlashWorker::message, this, &Dorvek::receiveMessage);
        worker->start();
    }
    toolHelper.log(ui, QStringLiteral("start flash erase thread"));
}

void Dorvek::FwThreadWrite()
{
    workerReports.clear();
    workerSuccessCount = 0;
    workerFailCount = 0;
    const std::optional<FlashPack> pack = buildFlashPack();
    if (!pack)
        return;
    QTableWidget* table = ui.multiRegTable;
    // All rows are checked before the first worker starts, so one bad value stops the whole run
    // instead of leaving some boards already being flashed.
    for (int k = 0; k < multiPortRows.size(); ++k) {
        if (!hexPairs(registerPairs(table, multiPortRows.at(k)))) {
            toolHelper.logColored(ui, QStringLiteral("Register address or value of row %1 is not hexadecimal")
                                          .arg(multiPortRows.at(k)),
                                  colorFailure);
            return;
        }
    }
    for (int k = 0; k < multiPorts.size(); ++k) {
        // Each worker gets its own pack, since the register commands differ from row to row.
        FlashPack copy = *pack;
        copy.setRegCmds(registerCommands(registerPairs(table, multiPortRows.at(k))));
        FlashWriter* worker = new FlashWriter(this);
        worker->setPort(multiPorts.at(k));
        worker->setTimeout(int(parseDecimal(ui.multiFwToutLine->text())));
        worker->setPack(copy);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &FlashWorker::message, this, &Dorvek::receiveMessage);
        worker->start();
    }
    toolHelper.log(ui, QStringLiteral("start flash write thread"));
}

std::optional<FlashPack> Dorvek::buildFlashPack()
{
    // An unnamed file must not leave the write page's image in place to be flashed.
    hexPackList.clear();
    // The returned text is ignored and the list tested instead. loadHexPack takes the base address
    // from the write page's field, so that field also decides whether a file is accepted here.
    loadHexPack(ui.multiHexFileLine->text());
    if (hexPackList.isEmpty()) {
        toolHelper.logColored(ui, QStringLiteral("The HEX file is not valid."), kHexNoticeColor);
        return std::nullopt;
    }
    return makeFlashPack(hexPackList, corePrefix(ui.multiHexTypeBox->currentText()),
                         quint32(parseHexS32(ui.multiFwAddrLine->text())));
}

void Dorvek::receiveMessage(FW_REPORT report)
{
    if (report.ok)
        ++workerSuccessCount;
    else
        ++workerFailCount;
    workerReports.append(report.text);
    // The log line processes events, so a later report may be counted inside it;
    // judge this report by the counts it brought, or the list comes out twice.
    const int total = multiPorts.size();
    const int success = workerSuccessCount;
    const int failed = workerFailCount;
    const QStringList reports = workerReports;
    toolHelper.log(ui, QStringLiteral("Total/ Success/ Failed: %1/%2/%3").arg(total).arg(success).arg(failed));
    // With 3 ports, 1 + 1 prints only the count line, 2 + 1 also lists the reports, and 3 + 0
    // lists nothing because no port failed.
    if (success + failed == total && failed != 0) {
        for (const QString& text : reports)
            toolHelper.log(ui, text);
    }
}

void Dorvek::closeEvent(QCloseEvent* event)
{
    // Workers are deleted while events are processed below. QPointer turns null then, which ends
    // that worker's loop instead of leaving a dangling pointer.
    QList<QPointer<FlashWorker>> workers;
    for (FlashWorker* w : findChildren<FlashWorker*>(QString(), Qt::FindDirectChildrenOnly))
        workers << w;
    // Reports keep arriving while the boards finish; the user's input waits.
    for (const QPointer<FlashWorker>& w : workers)
        while (w && !w->wait(10))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The last worker may have queued its report just before it ended; this pass delivers it
    // before the window closes.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QMainWindow::closeEvent(event);
}
