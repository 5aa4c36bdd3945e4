/*
 * Drives a real main window over small system files and checks the tree, parameter table and
 * command line it builds from them. The fixture writes the files first, then creates the window
 * and has it list them. In most tests load() picks a file in the combo box, which fills the tree,
 * click() emits the tree's signal for an item, which fills the table and the line, and type()
 * edits a table value, which rebuilds the line. line() and names() read the result back. A file
 * must be listed before it is loaded, loaded before a click, and an item clicked before typing.
 */
#include "app/Dorvek.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"
#include "SleetwickTestSupport.h"

#include <QComboBox>
#include <QSettings>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A header row whose first cell ends in Name opens a section. A quoted cell may span lines and
// holds one parameter per line as name#size. A name with [i] is repeated by the count in front of
// it, and Tail stands behind the array to show what becomes of a parameter there. Vendor_Returns
// has return parameters only; they take the place of Return_Parameters#0B when the command is
// clicked as a Command Complete Event.
const char kArrayFile[] = "Command Name, f, d, OCF, OGF, r, p, rp, ;\n"
                          "Vendor_Array, f, d, 0x0001, 0x3F, , \"Num#1B\nHandle[i]#2B\nTail#1B\", \"Status#1B\", ;\n"
                          "Vendor_Returns, f, d, 0x0002, 0x3F, , , \"Status#1B\nNum#1B\nH[i]#2B\nTail#1B\", ;\n"
                          "Event Name, f, d, Code, Sub, r, p, r, ;\n"
                          "Command Complete Event, f, d, 0x0E, , , \"Num_HCI_Command_Packets#1B\n"
                          "Command_Opcode#2B\nReturn_Parameters#0B\", , ;\n";
// The MESH_ section header is what switches meshMode on, and the second cell becomes the command
// text, here "prov start".
const char kMeshFile[] = "MESH_Cmd Name, Code, Text, ;\nProvision, prov start, <b>start, ;\n";

// The window's HCI page over the shipped system file and a few small ones.
class CommandBrowserWindow : public ::testing::Test
{
protected:
    // The application must exist before the window, since Qt allows no widget without one. The
    // files must be there before FindSysFile(), whose result ShowSysFile() puts into the combo
    // box. MESH_notes.csv gets the array file's content, so that its name and its sections
    // disagree about the mode.
    void SetUp() override
    {
        ensureApplication();
        QDir(scratch.path()).mkpath(QStringLiteral("cmdEvtList"));
        QFile::copy(QStringLiteral(SYSFILE_DIR "/BLE_HCI.csv"), scratch.path() + QStringLiteral("/cmdEvtList/BLE_HCI.csv"));
        write(QStringLiteral("array.csv"), kArrayFile);
        write(QStringLiteral("plain.csv"), kMeshFile);
        write(QStringLiteral("MESH_notes.csv"), kArrayFile);
        tool = std::make_unique<Dorvek>();
        tool->toolHelper.interactive = false;
        tool->sysFileList = tool->FindSysFile();
        tool->ShowSysFile();
    }

    // Replaces a file of the same name. One written after SetUp() reaches the combo box only once
    // FindSysFile() and ShowSysFile() have run again. A failed ASSERT leaves just this helper; the
    // test is marked as failed but goes on.
    void write(const QString& name, const char* text)
    {
        QFile f(scratch.path() + QStringLiteral("/cmdEvtList/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Loading hangs on the combo box's change signal, so choosing the entry already shown does
    // nothing; pick another entry in between to force a reload. An unlisted name gives index -1,
    // which clears the selection. Standard output is captured and thrown away to keep the test log
    // readable.
    void load(const QString& name)
    {
        testing::internal::CaptureStdout();
        tool->ui.cfgFileComboBox->setCurrentIndex(tool->ui.cfgFileComboBox->findText(name));
        testing::internal::GetCapturedStdout();
    }

    // Searches the direct children of each section titled this way and stops at the first match,
    // so the same command name can be picked under [Command] or under [Command Complete Event].
    // Without a match the test fails but carries on with the earlier table and line.
    void click(const QString& section, const QString& name)
    {
        QTreeWidget* tree = tool->ui.treeWidget;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            if (top->text(0) != section)
                continue;
            for (int c = 0; c < top->childCount(); ++c)
                if (top->child(c)->text(0) == name) {
                    // Emitting the signal runs the connected slot at once, so table and line are
                    // up to date when this returns.
                    tree->itemClicked(top->child(c), 0);
                    return;
                }
        }
        ADD_FAILURE() << "no item " << name.toStdString() << " under " << section.toStdString();
    }

    // Types hex digits into the value editor of a row, as the user would.
    void type(int row, const QString& digits)
    {
        // Column 2 holds the editors. A row without one gives a null pointer, and the check stops
        // before it is used.
        auto* editor = qobject_cast<QLineEdit*>(tool->ui.rfCmdTable->cellWidget(row, 2));
        ASSERT_NE(editor, nullptr) << "row " << row;
        // Typed digits replace those already in the field, so the cursor has to start at the left
        // end: "4000" over a two-byte value leaves exactly 4000.
        editor->setCursorPosition(0);
        for (QChar ch : digits) {
            // Key codes run on from Key_0 and Key_A, so 'b' becomes Key_A + 1, which is Key_B. The
            // event also carries the character itself, because a line edit inserts the event's
            // text.
            const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A + (ch.toUpper().unicode() - 'A');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
    }

    QString line() const { return tool->ui.cmdLineEdit->currentText(); }

    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < tool->ui.rfCmdTable->rowCount(); ++r)
            out << itemText(tool->ui.rfCmdTable->item(r, 0));
        return out;
    }

    // Declared before the window so that it is destroyed after it: the folder outlives everything
    // the window may still do with its files.
    ScratchFolder scratch;
    std::unique_ptr<Dorvek> tool;
};

}  // namespace

TEST_F(CommandBrowserWindow, ClickedCommandsBuildTheirLinesAndEditsRebuildThem)
{
    load(QStringLiteral("BLE_HCI.csv"));
    click("[Command]", "HCI_Reset");
    // Packet type 01, then the opcode low byte first, then the parameter length. OGF 3 and OCF 3
    // give 3 * 0x400 + 3 = 0x0C03, written as 030C.
    EXPECT_EQ(line(), "uartf, 01 030C 00 ");
    EXPECT_EQ(tool->ui.rfCmdTable->rowCount(), 1);

    click("[Command]", "HCI_Disconnect");
    // The table shows bytes in line order, so the value goes into the line as typed. Two handle
    // bytes and one reason byte make the length 03.
    type(1, "4000");
    type(2, "13");
    EXPECT_EQ(line(), "uartf, 01 0604 03 4000 13 ");

    click("[Command Complete Event]", "HCI_Read_BD_ADDR");
    // Length 0A is ten bytes: one packet count, two of opcode, one status and six of address.
    EXPECT_EQ(line(), "uartf, 04 0E 0A 00 0910 00 000000000000 ");

    // A variable-length field takes its length from the row before it.
    click("[Command]", "HCI_LE_Set_Extended_Advertising_Data");
    type(4, "04");
    // Typing 04 in row 4 has to resize row 5 before its data is typed. The total is then four
    // single bytes plus four data bytes, hence 08 in the line.
    EXPECT_EQ(itemText(tool->ui.rfCmdTable->item(5, 1)), "4B");
    type(5, "AABBCCDD");
    EXPECT_EQ(line(), "uartf, 01 3720 08 00 00 00 04 AABBCCDD ");
}

TEST_F(CommandBrowserWindow, ArrayCountGrowsTheTableAndOnlyACollectedCommandKeepsTheParameterAfterIt)
{
    load(QStringLiteral("array.csv"));
    click("[Command]", "Vendor_Array");
    EXPECT_EQ(names(), (QStringList{"opCode", "Num"}));
    // OGF 0x3F and OCF 1 give 0xFC01, written as 01FC. With a count of 0 only the count byte is
    // left, so the length is 01.
    EXPECT_EQ(line(), "uartf, 01 01FC 01 00 ");
    type(1, "02");
    EXPECT_EQ(names(), (QStringList{"opCode", "Num", "Handle[0]", "Handle[1]"}));
    // Two handles of two bytes each plus the count byte make the length 05. Tail appears neither
    // in the table nor in the line of a plain command.
    EXPECT_EQ(line(), "uartf, 01 01FC 05 02 0000 0000 ");
    type(3, "0102");
    EXPECT_EQ(line(), "uartf, 01 01FC 05 02 0000 0102 ");
    // Going back to 0 must remove the rows again, including the one that was edited, and shorten
    // the length with them.
    type(1, "00");
    EXPECT_EQ(names(), (QStringList{"opCode", "Num"}));
    EXPECT_EQ(line(), "uartf, 01 01FC 01 00 ");

    // Return parameters after an array keep their rows and their bytes in the line.
    click("[Command Complete Event]", "Vendor_Returns");
    // Num is 0, so H[i] adds no row, while Tail behind it is kept. One packet count, two opcode
    // bytes, Status, Num and Tail add up to length 06.
    EXPECT_EQ(names(),
              (QStringList{"Event_Code", "Num_HCI_Command_Packets", "Command_Opcode", "Status", "Num", "Tail"}));
    EXPECT_EQ(line(), "uartf, 04 0E 06 00 02FC 00 00 00 ");
    type(5, "07");
    EXPECT_EQ(line(), "uartf, 04 0E 06 00 02FC 00 00 07 ");
}

TEST_F(CommandBrowserWindow, ErrorCodeClickBuildsItsLineWithTheEarlierPacketType)
{
    load(QStringLiteral("BLE_HCI.csv"));
    // This click only serves to set the packet type to 01. An error code brings none of its own,
    // so its line starts with the one left by the command before.
    click("[Command]", "HCI_Reset");
    click("[ErrorCode]", "Command Disallowed");
    EXPECT_EQ(names(), QStringList{"value"});
    EXPECT_EQ(line(), "uartf, 01 0C 00 ");
    EXPECT_EQ(tool->packetTypeText, "01");
    EXPECT_TRUE(tool->cmdTableFilled);
    type(0, "0D");
    EXPECT_EQ(line(), "uartf, 01 0D 00 ");
}

TEST_F(CommandBrowserWindow, MeshModeFollowsTheFileContentAndReloadsReplaceRecords)
{
    load(QStringLiteral("plain.csv"));
    EXPECT_TRUE(meshMode);
    EXPECT_TRUE(tool->ui.rfCmdTable->isHidden());
    click("[MESH_Cmd]", "Provision");
    EXPECT_EQ(line(), "CLI, prov start");

    load(QStringLiteral("MESH_notes.csv"));
    EXPECT_FALSE(meshMode) << "a file name is no MESH section";
    EXPECT_FALSE(tool->ui.rfCmdTable->isHidden());

    load(QStringLiteral("BLE_HCI.csv"));
    // The record count after one load is the reference. The blank entry is chosen in between
    // because the second load needs a change of index, and records piling up would give a larger
    // number.
    const int once = tool->toolHelper.sysRecords.records().size();
    load(QStringLiteral(" "));
    load(QStringLiteral("BLE_HCI.csv"));
    EXPECT_EQ(tool->toolHelper.sysRecords.records().size(), once);
}

TEST_F(CommandBrowserWindow, QuickScriptsAndCommentsShowTheirTexts)
{
    load(QStringLiteral("BLE_HCI.csv"));
    click("[QuickScript]", "Reset");
    EXPECT_EQ(line(), "UARTH, 01 03 0C 00 ");
    click("[Event]", "Hardware_Error");
    // A row's comment follows from clicking any of its cells; the first column is used here. Row 0
    // is the event code itself, row 1 the first parameter.
    tool->ui.rfCmdTable->itemClicked(tool->ui.rfCmdTable->item(1, 0));
    EXPECT_EQ(tool->ui.commentTextBrowser->toPlainText(), "Hardware_Code");
    tool->ui.rfCmdTable->itemClicked(tool->ui.rfCmdTable->item(0, 0));
    EXPECT_EQ(tool->ui.commentTextBrowser->toPlainText(), "Event Code");
}

TEST_F(CommandBrowserWindow, CommandFilesFillTheTableFromTheirLines)
{
    // The literals of Set_Power join without a line break, since a command with all its parameters
    // is one line of the file.
    write(QStringLiteral("cmds.csv"),
          "[Vendor]\n"
          "cmdName:Set_Power, opCode:0x01FC, {name:Level, lenth:1B, deVal:0x05, comment:Output level,"
          "name:Channel, lenth:1B, deVal:0x13, comment:RF channel}\n"
          "cmdName:Get_Power, opCode:0x02FC, {}\n");
    tool->sysFileList = tool->FindSysFile();
    tool->ShowSysFile();
    // Cuts the combo box off from the window, so that LoadCfgFile() below is the only loader that
    // runs and no change handler reads the file as a system file.
    QObject::disconnect(tool->ui.cfgFileComboBox, nullptr, tool.get(), nullptr);
    testing::internal::CaptureStdout();
    tool->LoadCfgFile(tool->ui.cfgFileComboBox->findText(QStringLiteral("cmds.csv")));
    testing::internal::GetCapturedStdout();
    QTreeWidget* tree = tool->ui.treeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Set_Power");
    tool->GetSelectedCmd(tree->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(names(), (QStringList{"opCode", "Level", "Channel"}));
    // The opcode is taken as written, without packet type or length, and the deVal entries 0x05
    // and 0x13 follow as single bytes.
    EXPECT_EQ(line(), "uartf, 01FC 05 13 ");
    tool->ui.rfCmdTable->itemClicked(tool->ui.rfCmdTable->item(2, 0));
    EXPECT_EQ(tool->ui.commentTextBrowser->toPlainText(), "RF channel");
}

TEST_F(CommandBrowserWindow, FilesOfTheSameNameOpenAndEditAsThemselves)
{
    // Same name as a listed file, different folder and content.
    QDir(scratch.path()).mkpath(QStringLiteral("elsewhere"));
    const QString other = scratch.path() + QStringLiteral("/elsewhere/array.csv");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ErrorCode Name, r, r, Code, ;\nElsewhere only, , , 0x42, ;\n");
    }
    testing::internal::CaptureStdout();
    tool->selectSysFilePath(other);
    testing::internal::GetCapturedStdout();
    // The entry's data holds the full path. The shown text alone could not tell this file from the
    // listed array.csv.
    EXPECT_EQ(tool->ui.cfgFileComboBox->currentData().toString(), other);
    ASSERT_EQ(tool->ui.treeWidget->topLevelItemCount(), 1);
    EXPECT_EQ(tool->ui.treeWidget->topLevelItem(0)->text(0), "[ErrorCode]");
    // Opening it again while it is shown reads its new content.
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("QuickScript Name, Prefix, Payload, ;\nPing, UARTH, 00, ;\n");
    }
    testing::internal::CaptureStdout();
    // The path is already the current one, so the index does not change and the reload cannot
    // depend on the change signal.
    tool->selectSysFilePath(other);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tool->ui.treeWidget->topLevelItemCount(), 2);

    // The editor gets the path of the file shown, not the list folder's namesake.
    const QString argsFile = scratch.path() + QStringLiteral("/editor-args");
    const QString editor = scratch.path() + QStringLiteral("/editor.sh");
    {
        QFile f(editor);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // arg() fills each %1 with the result path and leaves %s to printf. The script writes to a
        // temporary name and renames it, so once the result file exists it is complete.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(argsFile).toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    {
        // The block ends the life of the settings object, which writes the value to disk before
        // EditSysFile() needs it.
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("editor_path"), editor);
    }
    tool->EditSysFile();
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(argsFile); })) << "the editor never ran";
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), other);
}

TEST_F(CommandBrowserWindow, FileListIsReachableByNameForTheEventFilter)
{
    QFileInfoList files;
    // A call by name works only while the method is known to the meta-object and the return type
    // is spelled as declared. The direct connection is needed because a queued call cannot hand
    // back a value.
    ASSERT_TRUE(QMetaObject::invokeMethod(tool.get(), "FindSysFile", Qt::DirectConnection,
                                          Q_RETURN_ARG(QFileInfoList, files)));
    QStringList names;
    for (const QFileInfo& f : files)
        names << f.fileName();
    EXPECT_EQ(names, (QStringList{"BLE_HCI.csv", "MESH_notes.csv", "array.csv", "plain.csv"}));
    EXPECT_TRUE(QMetaObject::invokeMethod(tool.get(), "ShowSysFile", Qt::DirectConnection));
    // Four files and the blank entry in front. Listing alone loads nothing, so the tree stays
    // empty.
    EXPECT_EQ(tool->ui.cfgFileComboBox->count(), 5);
    EXPECT_EQ(tool->ui.cfgFileComboBox->itemText(0), " ");
    EXPECT_EQ(tool->ui.treeWidget->topLevelItemCount(), 0);
}

TEST_F(CommandBrowserWindow, TestCommandTablesBuildTheTwoByteWord)
{
    write(QStringLiteral("dtm_test.csv"),
          "Test_Transmitter_Command Name, f, Description, r, r, r, Parameters, r, ;\n"
          "TX_Test, , \"Frequency#13#channel\nLength#25#bytes\nPacket_Type#00#payload\", , , , "
          "\"Frequency#6bits#13\nLength#6bits#25\nPacket_Type#2bits#00\", , ;\n");
    tool->sysFileList = tool->FindSysFile();
    tool->ShowSysFile();
    load(QStringLiteral("dtm_test.csv"));
    click("[Test_Transmitter_Command]", "TX_Test");
    EXPECT_EQ(names(), (QStringList{"CMD", "Frequency", "Length", "Packet_Type"}));
    // The first byte is binary 10 for the transmitter test followed by the six bits of 0x13,
    // giving 0x93. The second is 0x25 shifted left by two, 0x94, with the packet type in the two
    // low bits.
    EXPECT_EQ(line(), "uartf, 93 94 ");
    // The packet type is read in base 2.
    const char* const pkt[][2] = {{"01", "uartf, 93 95 "}, {"10", "uartf, 93 96 "}, {"11", "uartf, 93 97 "},
                                  {"00", "uartf, 93 94 "}};
    for (const auto& p : pkt) {
        type(3, p[0]);
        EXPECT_EQ(line(), p[1]) << p[0];
    }
    EXPECT_TRUE(tool->ui.commentTextBrowser->toHtml().contains("channel"));
}
