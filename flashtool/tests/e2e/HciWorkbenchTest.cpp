// The HCI page against the simulated chip's HCI firmware: a command picked in the
// tree goes out as its packet, and the answers come back decoded in the log view.
#include "FlashE2EFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

class HciWorkbench : public FlashE2E
{
protected:
    void startHci()
    {
        start();
        QDir(folder.path()).mkpath(QStringLiteral("cmdEvtList"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SYSFILE_DIR "/BLE_HCI.csv"),
                                folder.path() + QStringLiteral("/cmdEvtList/BLE_HCI.csv")));
        tool->sysFileList = tool->FindSysFile();
        tool->ShowSysFile();
        run([&] { tool->ui.cfgFileComboBox->setCurrentIndex(tool->ui.cfgFileComboBox->findText("BLE_HCI.csv")); });
        tool->ui.dbgMonitorCheckBox->setChecked(true);  // "Auto parsing"
    }

    QTreeWidgetItem* item(const QString& section, const QString& name)
    {
        QTreeWidget* tree = tool->ui.treeWidget;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == section)
                for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                    if (tree->topLevelItem(i)->child(c)->text(0) == name)
                        return tree->topLevelItem(i)->child(c);
        ADD_FAILURE() << name.toStdString();
        return nullptr;
    }

    void click(const QString& section, const QString& name)
    {
        if (QTreeWidgetItem* clicked = item(section, name))
            tool->ui.treeWidget->itemClicked(clicked, 0);
    }

    // Every HCI packet the chip received since `from` commands, joined.
    std::string wireSince(size_t from) const
    {
        std::string wire;
        for (size_t i = from; i < sim->commands().size(); ++i)
            wire += sim->commands()[i];
        return wire;
    }

    // Sends the command line as the Send button does.
    void send()
    {
        testing::internal::CaptureStdout();
        tool->DeviceSend();
        testing::internal::GetCapturedStdout();
    }

    // The log view as plain text, blanks as blanks.
    QString logText() const
    {
        return tool->ui.logger->toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    }

    // Waits, processing events, until the log view shows `text` (bounded).
    bool logShows(const QString& text)
    {
        QElapsedTimer timer;
        timer.start();
        testing::internal::CaptureStdout();
        while (!logText().contains(text) && timer.elapsed() < chipsim::kHangMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        testing::internal::GetCapturedStdout();
        return logText().contains(text);
    }

    QString label(const char* text, bool nested = false) const
    {
        return QString::fromLatin1(text).rightJustified(nested ? 41 : 34) + QStringLiteral(": ");
    }
};

}  // namespace

TEST_F(HciWorkbench, CommandsFromTheTreeGoOutAndTheirAnswersDecode)
{
    startHci();
    // The MAC goes in through the flashing road first.
    run([&] { tool->readChipVersion(); });
    tool->ui.macLineEdit->setText("112233445566");
    tool->ui.KeyLineEdit->setText("00112233445566778899aabbccddeeff");
    int result = -1;
    run([&] { result = tool->writeMacAndKey(); });
    ASSERT_EQ(result, 0);
    sim->hci("on");
    const size_t bootCommands = sim->commands().size();

    click("[Command]", "HCI_Reset");
    EXPECT_EQ(tool->ui.cmdLineEdit->currentText(), "uartf, 01 030C 00 ");
    send();
    ASSERT_TRUE(logShows(label("Status", true) + "Success"));
    EXPECT_TRUE(logText().contains(label("Data_Name") + "Command Complete Event"));
    EXPECT_EQ(wireSince(bootCommands), std::string("\x01\x03\x0c\x00", 4));

    click("[Command]", "HCI_Read_BD_ADDR");
    send();
    ASSERT_TRUE(logShows(label("BD_ADDR", true) + "66 55 44 33 22 11 "));

    tool->ui.cmdLineEdit->setCurrentText("uartf, 01 34 12 00 ");
    send();
    ASSERT_TRUE(logShows(label("Status") + "Unknown HCI Command"));
    EXPECT_TRUE(logText().contains(label("Data_Name") + "Command Status Event"));

    sim->hci("adv 3");
    ASSERT_TRUE(logShows(label("RSSI[0]") + "C4 "));
    for (const char* line : {"Num_Reports: 01 ", "Event_Type[0]: 00 ", "Address_Type[0]: 00 ",
                             "Address[0]: 01 02 03 04 05 06 ", "Data_Length[0]: 03 ", "Data[0]: A0 A1 A2 "})
        EXPECT_TRUE(logText().contains(QString::fromLatin1(line))) << line;
}

TEST_F(HciWorkbench, BrokenPacketsOnTheWireDoNotStopTheDecoding)
{
    startHci();
    sim->hci("on");
    // A zero-length known event, stray bytes, an ACL packet longer than the ring, then a good event.
    sim->send(std::string("\x04\x10\x00\xff\xff\x02\x01\x00\xe8\x03\x55\x55\x55", 13));
    sim->send(std::string("\x04\x10\x01\x2a", 4));
    ASSERT_TRUE(logShows(label("Hardware_Code") + "2A "));
    EXPECT_TRUE(logText().contains("HCI ACL DATA PACKET of 1005 bytes is longer than the receive buffer; dropped"));

    // An advertising report that claims 255 reports in four bytes, then a Read_BD_ADDR answer.
    sim->send(std::string("\x04\x3e\x04\x02\xff\x00\x01"
                          "\x04\x0e\x0a\x01\x09\x10\x00\x66\x55\x44\x33\x22\x11",
                          20));
    ASSERT_TRUE(logShows(label("BD_ADDR", true) + "66 55 44 33 22 11 "));
    const QString log = logText();
    EXPECT_EQ(log.count("Num_Reports 255 is more than the packet holds: 1 shown"), 1);
    EXPECT_TRUE(log.contains(label("Address_Type[0]") + "01 "));
    EXPECT_FALSE(log.contains("Address[0]"));
}

TEST_F(HciWorkbench, ADoubleClickSendsOnlyTheLineOfTheStatementClicked)
{
    start();
    QDir(folder.path()).mkpath(QStringLiteral("cmdEvtList"));
    QFile file(folder.path() + QStringLiteral("/cmdEvtList/vendor.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Command Name, LE Feature, Description, OCF, OGF, Reserved, Parameters, Return_Parameters, ;\n"
               "HCI_Reset, Core, Resets, 0x0003, 0x03, , , \"Status#1B\", ;\n"
               "Vendor Name, LE Feature, Description, Code, ;\n"
               "Set_Trim, Core, Trims the clock, 0x01, , , \"Trim#1B\", , ;\n");
    file.close();
    tool->sysFileList = tool->FindSysFile();
    tool->ShowSysFile();
    run([&] { tool->ui.cfgFileComboBox->setCurrentIndex(tool->ui.cfgFileComboBox->findText("vendor.csv")); });
    tool->ui.dbgMonitorCheckBox->setChecked(true);
    sim->hci("on");
    const size_t before = sim->commands().size();

    click("[Command]", "HCI_Reset");
    EXPECT_EQ(tool->ui.cmdLineEdit->currentText(), "uartf, 01 030C 00 ");
    QTreeWidgetItem* vendor = item("[Vendor]", "Set_Trim");
    ASSERT_NE(vendor, nullptr);
    // A double click clicks the item first, then sends what the box holds.
    tool->ui.treeWidget->itemClicked(vendor, 0);
    EXPECT_EQ(tool->ui.cmdLineEdit->currentText(), QString());
    testing::internal::CaptureStdout();
    tool->ui.treeWidget->itemDoubleClicked(vendor, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Please input the data\n");
    // A section item (opened and closed by a double click) has no line to send.
    click("[Command]", "HCI_Reset");
    QTreeWidgetItem* section = vendor->parent();
    tool->ui.treeWidget->itemClicked(section, 0);
    tool->ui.treeWidget->itemDoubleClicked(section, 0);

    // The reset sent now is the only packet that reached the chip.
    click("[Command]", "HCI_Reset");
    send();
    ASSERT_TRUE(logShows(label("Date_Type") + "UNKNOW EVENT"));
    EXPECT_EQ(wireSince(before), std::string("\x01\x03\x0c\x00", 4));
}
