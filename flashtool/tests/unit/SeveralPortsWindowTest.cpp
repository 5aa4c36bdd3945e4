/*
 * Exercises the several-ports page with port names that cannot be opened, calling the window's
 * methods directly and comparing the log lines caught from standard output. Worker results are
 * imitated by passing makeFwReport messages to receiveMessage, which counts them against the
 * number of entries in multiPorts. That list, multiPortRows and the report counters live outside
 * the window and are shared by the whole process, so SetUp resets them before each test.
 */
#include "app/Dorvek.h"
#include "core/window/TableItems.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include "ImageGen.h"

#include <QComboBox>
#include <QFile>
#include <QThread>
#include <QLineEdit>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

// The window's several-ports side without boards: table, counting, refusals.
class SeveralPortsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        qputenv("SLEETWICK_EXTRA_PORTS", "/nonexistent/ttyA:/nonexistent/ttyB");
        tool = std::make_unique<Dorvek>();
        // The window already has its port list by now: the reset test still finds both names
        // although the variable is gone.
        qunsetenv("SLEETWICK_EXTRA_PORTS");
        tool->toolHelper.interactive = false;
        multiPorts.clear();
        multiPortRows.clear();
        workerReports.clear();
        workerSuccessCount = 0;
        workerFailCount = 0;
    }

    // Destroys the window before emptying the shared lists, so that nothing of this test's ports
    // remains for the next one.
    void TearDown() override
    {
        tool.reset();
        multiPorts.clear();
        multiPortRows.clear();
    }

    // Runs op and returns what it printed, one entry per line. Splitting leaves an empty piece
    // after the final newline, which is removed, so no output at all gives an empty list. Calls
    // must not be nested, as googletest allows one capture of standard output at a time.
    QStringList run(const std::function<void()>& op)
    {
        testing::internal::CaptureStdout();
        op();
        QStringList lines = QString::fromStdString(testing::internal::GetCapturedStdout()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QComboBox* box(int row) { return qobject_cast<QComboBox*>(tool->ui.multiRegTable->cellWidget(row, 0)); }

    ScratchFolder folder;
    std::unique_ptr<Dorvek> tool;
};

}  // namespace

TEST_F(SeveralPortsWindow, ResetOffersThePortsAndEmptiesTypedCells)
{
    QTableWidget* table = tool->ui.multiRegTable;
    // A typed cell and a chosen port, the two kinds of input that the reset has to undo.
    table->setItem(3, 1, new QTableWidgetItem("4000"));
    box(3)->setCurrentIndex(2);
    tool->resetMultiPortTable();

    // One row for all ports and 16 for single ones. Row 0 has a blank header, so from row 1 on the
    // header equals the row index.
    ASSERT_EQ(table->rowCount(), 17);
    EXPECT_EQ(table->item(0, 0)->text(), QString("ALL"));
    EXPECT_EQ(table->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    // The item itself must be gone, not merely blank.
    EXPECT_EQ(table->item(3, 1), nullptr);
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), QString());
    EXPECT_EQ(table->verticalHeaderItem(16)->text(), QString("16"));
    for (int r = 1; r < 17; ++r) {
        ASSERT_NE(box(r), nullptr) << r;
        EXPECT_EQ(box(r)->currentIndex(), 0);
        EXPECT_EQ(box(r)->itemText(0), QString());
        const int a = box(r)->findText("/nonexistent/ttyA");
        // Index 0 is the blank choice, so a port found there would be wrong, and -1 means it is
        // missing.
        ASSERT_GT(a, 0);
        EXPECT_EQ(box(r)->itemText(a + 1), QString("/nonexistent/ttyB"));
    }
}

TEST_F(SeveralPortsWindow, ConnectionTestReportsPortsThatDoNotOpen)
{
    // The ports are chosen against their list order, ttyB in row 2 and ttyA in row 5, to show that
    // the messages follow the table rows.
    box(2)->setCurrentText("/nonexistent/ttyB");
    box(5)->setCurrentText("/nonexistent/ttyA");
    const QStringList out = run([&] { tool->MultiFwConnect(); });
    EXPECT_EQ(out, (QStringList{"Send connect command!", "/nonexistent/ttyB open failed!",
                                "/nonexistent/ttyA open failed!"}));
    EXPECT_TRUE(multiPorts.isEmpty());

    // With no port chosen nothing can fail, so the test reports success.
    tool->resetMultiPortTable();
    EXPECT_EQ(run([&] { tool->MultiFwConnect(); }),
              (QStringList{"Send connect command!", "All serial ports work fine!"}));
}

TEST_F(SeveralPortsWindow, ReportsAreCountedAndListedWhenOneFailed)
{
    multiPorts = {{"a", "a"}, {"b", "b"}, {"c", "c"}};
    multiPortRows = {1, 2, 3};
    // The total is the number of ports, not of reports so far, so it reads 3 from the first line
    // on. The texts are listed only once all three reports are in, and only because one of them
    // failed.
    const QStringList out = run([&] {
        tool->receiveMessage(makeFwReport(true, "a: write success"));
        tool->receiveMessage(makeFwReport(true, "b: write success"));
        tool->receiveMessage(makeFwReport(false, "c: img receive failed"));
    });
    EXPECT_EQ(out, (QStringList{"Total/ Success/ Failed: 3/1/0", "Total/ Success/ Failed: 3/2/0",
                                "Total/ Success/ Failed: 3/2/1", "a: write success", "b: write success",
                                "c: img receive failed"}));
    EXPECT_EQ(workerReports.size(), 3);

    // A new start resets the counts; all successes list nothing more.
    multiPorts.clear();
    // The port is added after the erase call: with an empty list the call resets the counters but
    // has no port to work on.
    const QStringList again = run([&] {
        tool->FwThreadErase();
        multiPorts = {{"a", "a"}};
        tool->receiveMessage(makeFwReport(true, "a: erase success"));
    });
    EXPECT_EQ(again, (QStringList{"start flash erase thread", "Total/ Success/ Failed: 1/1/0"}));
}

TEST_F(SeveralPortsWindow, AReportArrivingDuringALogLineIsListedOnce)
{
    multiPorts = {{"a", "a"}, {"b", "b"}};
    multiPortRows = {1, 2};
    // The second report is queued and gets delivered inside the first one's log line.
    QMetaObject::invokeMethod(
        tool.get(), [this] { tool->receiveMessage(makeFwReport(true, "b: write success")); }, Qt::QueuedConnection);
    // The outer call logs 2/0/1, and during that line the queued report brings the count to 2/1/1
    // and completes the set. Both calls then see all reports present, but only one may print the
    // list.
    const QStringList out = run([&] { tool->receiveMessage(makeFwReport(false, "a: img send failed")); });
    EXPECT_EQ(out, (QStringList{"Total/ Success/ Failed: 2/0/1", "Total/ Success/ Failed: 2/1/1", "a: img send failed",
                                "b: write success"}));
}

TEST_F(SeveralPortsWindow, WriteWithoutAValidImageStartsNothing)
{
    multiPorts = {{"/nonexistent/ttyA", "/nonexistent/ttyA"}};
    multiPortRows = {1};
    // The write page's image must not stand in for a missing several-ports file.
    HexPackItem item;
    item.setSize("4");
    item.setAddress("1FFF4000");
    item.setData("01020304");
    tool->hexPackList = {item};
    // A leftover count from an earlier run, which even a refused write has to set back to 0.
    workerSuccessCount = 5;
    for (const char* path : {"", "missing.hex"}) {
        tool->ui.multiHexFileLine->setText(path);
        const QStringList out = run([&] { tool->FwThreadWrite(); });
        ASSERT_FALSE(out.isEmpty()) << path;
        EXPECT_EQ(out.last(), QString("The HEX file is not valid.")) << path;
        EXPECT_FALSE(out.contains("start flash write thread")) << path;
        EXPECT_EQ(workerSuccessCount, 0);
        // Looks for worker threads among the window's children, so an empty result means that none
        // was left behind by the refused write.
        EXPECT_TRUE(tool->findChildren<QThread*>().isEmpty()) << path;
    }
}

TEST_F(SeveralPortsWindow, WriteRefusesRegisterTextsThatAreNotHexadecimal)
{
    QFile hex(folder.path() + "/one.hex");
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    // A valid 4-byte image, so that the write passes the image check and gets as far as the
    // register texts.
    hex.write(QByteArray::fromStdString(mkimage::toIntelHex(mkimage::makeSegments({{0x1FFF4000, 4}}, 1))));
    hex.close();
    tool->ui.baseAddrLineEdit->setText("1FFF4000");
    tool->ui.multiHexFileLine->setText(hex.fileName());
    multiPorts = {{"/nonexistent/ttyA", "/nonexistent/ttyA"}};
    // Links the port to table row 4, the row number the refusal has to name.
    multiPortRows = {4};
    // The text begins with valid hex digits, so a check that stops at the first bad character
    // would accept 4000. The value beside it is valid, which leaves this cell as the cause of the
    // refusal.
    tool->ui.multiRegTable->setItem(4, 3, new QTableWidgetItem("4000 er512"));
    tool->ui.multiRegTable->setItem(4, 4, new QTableWidgetItem("1"));
    const QStringList out = run([&] { tool->FwThreadWrite(); });
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.last(), QString("Register address or value of row 4 is not hexadecimal"));
    EXPECT_TRUE(tool->findChildren<QThread*>().isEmpty());
}
