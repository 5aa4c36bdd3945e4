/*
 * Follows HCI commands from a CSV statement file to the text line that is sent. readStatements
 * splits the text into statements, buildCommandTree groups them under section items, and
 * browseStatement turns a chosen one into table rows plus flags for the view. hciCommandLine and
 * testCommandLine then join row values into a line. Several cases read the shipped BLE_HCI.csv, so
 * editing that file can change their results; the others use short texts written here.
 */
#include "hci/CommandBrowser.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QList<SysFileStatement> statementsOf(const QByteArray& text)
{
    // A buffer is a QIODevice like a file, so in-memory text takes the same reading path as the
    // shipped file.
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return readStatements(&buffer);
}

QList<SysFileStatement> shippedStatements()
{
    // SYSFILE_DIR must be a string literal supplied by the build, since it is joined to the file
    // name at compile time.
    QFile file(QStringLiteral(SYSFILE_DIR "/BLE_HCI.csv"));
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    return readStatements(&file);
}

// Events that get a top-level item of their own, which collects the commands they answer. The tree
// does not follow this order: Command Complete is expected first.
const QStringList kEventNames = {QStringLiteral("Command Status Event"), QStringLiteral("Command Complete Event")};

// The result points into the caller's list, so it is valid only while that tree lives unchanged. A
// missing section gives null.
const TreeEntry* topItem(const QList<TreeEntry>& tree, const QString& text)
{
    for (const TreeEntry& e : tree)
        if (e.text == text)
            return &e;
    return nullptr;
}

// Null is accepted and gives an empty list, so a missing section shows up as a failed comparison.
QStringList childTexts(const TreeEntry* e)
{
    QStringList texts;
    if (e)
        for (const TreeEntry& c : e->children)
            texts << c.text;
    return texts;
}

// An empty value leaves a trailing bar, as in "Status|1B|". The row's fourth field is not part of
// the text.
QStringList rowsText(const QList<BrowserRow>& rows)
{
    QStringList out;
    for (const BrowserRow& r : rows)
        out << r.name + QLatin1Char('|') + r.length + QLatin1Char('|') + r.value;
    return out;
}

// Compares the whole first comma field after trimming, so a longer name with the same beginning
// does not match. An unknown name gives an empty string.
QString statementNamed(const QList<SysFileStatement>& statements, const QString& name)
{
    for (const SysFileStatement& s : statements)
        if (s.text.section(QLatin1Char(','), 0, 0).trimmed() == name)
            return s.text;
    return QString();
}

// The two command bits of each test section, as binary digits. They fill the CMD row and become
// the top bits of the test command's first byte.
const QMap<QString, QString> kTestCmdMap = {{"[Test_Transmitter_Command]", "10"}, {"[Test_End_Command]", "11"}};

}  // namespace

TEST(CommandTree, SectionsEventItemsAndCollectedCommands)
{
    const QList<TreeEntry> tree = buildCommandTree(shippedStatements(), kEventNames, false);
    QStringList tops;
    for (const TreeEntry& e : tree)
        tops << e.text;
    EXPECT_EQ(tops, (QStringList{"[Command]", "[Event]", "[Command Complete Event]", "[Command Status Event]",
                                 "[ErrorCode]", "[QuickScript]"}));
    const QStringList commands = childTexts(topItem(tree, "[Command]"));
    const QStringList complete = childTexts(topItem(tree, "[Command Complete Event]"));
    const QStringList status = childTexts(topItem(tree, "[Command Status Event]"));
    // A command listed under both events would make the sum too large, and one listed under
    // neither would make it too small.
    EXPECT_EQ(commands.size(), complete.size() + status.size());
    EXPECT_TRUE(complete.contains("HCI_Reset"));
    EXPECT_TRUE(complete.contains("HCI_Read_BD_ADDR"));
    EXPECT_EQ(status, (QStringList{"HCI_Host_Number_Of_Completed_Packets", "HCI_Disconnect", "HCI_LE_Create_Connection"}));
    // The event has its own top-level item, so it must not appear a second time here.
    EXPECT_FALSE(childTexts(topItem(tree, "[Event]")).contains("Command Complete Event"));
    EXPECT_EQ(childTexts(topItem(tree, "[ErrorCode]")).first(), "Success");
}

TEST(CommandTree, CommentsHeadersAndStrayStatements)
{
    const QByteArray text = "Orphan, before any header, ;\n"
                            "Command Name, f, d, OCF, OGF, r, p, rp, ;\n"
                            "HCI_Reset, f, see http://example, 0x0003, 0x03, , , \"Status#1B\", ;\n"
                            "HCI_Other, f, talks about Event Name here, 0x0004, 0x03, , , , ;\n"
                            ", empty name, ;\n"
                            ";\n";
    const QList<TreeEntry> tree = buildCommandTree(statementsOf(text), kEventNames, false);
    // Stops the test on a wrong size, because the next lines index the first item.
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].text, "[Command]");
    EXPECT_EQ(childTexts(&tree[0]), QStringList{"HCI_Other"}) << "a statement holding // is not shown";
    // With the last argument true, statements holding // are shown as well.
    const QList<TreeEntry> all = buildCommandTree(statementsOf(text), kEventNames, true);
    EXPECT_EQ(childTexts(&all[0]), (QStringList{"HCI_Reset", "HCI_Other"}));
}

TEST(CommandBrowser, StatementsGiveTheirRows)
{
    const QList<SysFileStatement> st = shippedStatements();
    const QString completeEvent = statementNamed(st, "Command Complete Event");
    const QString statusEvent = statementNamed(st, "Command Status Event");
    struct Case {
        const char* what;
        QString section;
        QString statement;
        // Filled just for commands collected under an event: the event's own rows come first, with
        // the command's opcode put in.
        QString eventStatement;
        // The opcode is OGF * 0x400 + OCF, written low byte first: OGF 0x3F and OCF 0x01 give
        // 0xFC01, shown as 01FC. A command under Command Complete adds its return parameters,
        // while one under Command Status adds none.
        QStringList rows;
        // HCI packet types: 01 is a command and 04 an event, which includes commands collected
        // under an event.
        QString packetType;
        // Index of the row holding the number of array elements, or -1 without an array. For the
        // array command, Num_Handles is row 1, after opCode.
        int arrayCountRow;
        // Fields named with [i] are kept out of the rows and returned here, to be repeated once
        // per element.
        QStringList templates;
    } cases[] = {
        {"command without parameters", "[Command]", statementNamed(st, "HCI_Reset"), "", {"opCode|2B|030C"}, "01", -1, {}},
        {"command with parameters", "[Command]", statementNamed(st, "HCI_Disconnect"), "",
         {"opCode|2B|0604", "Connection_Handle|2B|", "Reason|1B|"}, "01", -1, {}},
        {"array command", "[Command]", statementNamed(st, "HCI_Host_Number_Of_Completed_Packets"), "",
         {"opCode|2B|350C", "Num_Handles|1B|"}, "01", 1,
         {"Connection_Handle[i]|2B|", "Host_Num_Completed_Packets[i]|2B|"}},
        {"event with a sub-event code", "[Event]", statementNamed(st, "LE_Connection_Complete"), "",
         {"Event_Code|1B|3E", "Subevent_Code|1B|01", "Status|1B|", "Connection_Handle|2B|", "Role|1B|",
          "Peer_Address_Type|1B|", "Peer_Address|6B|", "Connection_Interval|2B|", "Peripheral_Latency|2B|",
          "Supervision_Timeout|2B|", "Central_Clock_Accuracy|1B|"},
         "04", -1, {}},
        {"command collected under Command Complete", "[Command Complete Event]",
         statementNamed(st, "HCI_Read_BD_ADDR"), completeEvent,
         {"Event_Code|1B|0E", "Num_HCI_Command_Packets|1B|", "Command_Opcode|2B|0910", "Status|1B|", "BD_ADDR|6B|"},
         "04", -1, {}},
        {"command collected under Command Status", "[Command Status Event]",
         statementNamed(st, "HCI_Disconnect"), statusEvent,
         {"Event_Code|1B|0F", "Status|1B|", "Num_HCI_Command_Packets|1B|", "Command_Opcode|2B|0604"}, "04", -1, {}},
        {"a parameter after the array gets no row", "[Command]",
         "X, f, d, 0x01, 0x3F, , \"Num#1B\nH[i]#2B\nTail#1B\", , ;\n", "", {"opCode|2B|01FC", "Num|1B|"}, "01", 1,
         {"H[i]|2B|"}},
        {"a collected command's return parameter after the array keeps its row", "[Command Complete Event]",
         "X, f, d, 0x01, 0x3F, , , \"Status#1B\nNum#1B\nH[i]#2B\nTail#1B\", ;\n", completeEvent,
         {"Event_Code|1B|0E", "Num_HCI_Command_Packets|1B|", "Command_Opcode|2B|01FC", "Status|1B|", "Num|1B|",
          "Tail|1B|"},
         "04", -1, {"H[i]|2B|"}},
    };
    for (const Case& c : cases) {
        const BrowserView v = browseStatement(c.section, c.statement, c.eventStatement, false, kTestCmdMap);
        EXPECT_EQ(rowsText(v.rows), c.rows) << c.what;
        EXPECT_TRUE(v.setPacketType) << c.what;
        EXPECT_EQ(v.packetType, c.packetType) << c.what;
        EXPECT_EQ(v.arrayCountRow, c.arrayCountRow) << c.what;
        EXPECT_EQ(rowsText(v.arrayTemplates), c.templates) << c.what;
        EXPECT_TRUE(v.filled && v.buildLine) << c.what;
    }
}

TEST(CommandBrowser, ScriptsErrorCodesMeshAndTestStatements)
{
    // The script's name is dropped and the rest becomes the command line as written, commas
    // included, so there are no rows to show.
    const BrowserView script = browseStatement("[QuickScript]", "Reset, UARTH, 01 03 0C 00, ;\n", "", false, {});
    EXPECT_EQ(script.commandLine, "UARTH, 01 03 0C 00 ");
    EXPECT_TRUE(script.filled);
    EXPECT_FALSE(script.showRows);

    // An error code keeps the packet type shown before it and builds its line from the table.
    const BrowserView error = browseStatement("[ErrorCode]", "Command Disallowed, , , 0x0C, ;\n", "", false, {});
    EXPECT_EQ(rowsText(error.rows), QStringList{"value|1B|0C"});
    EXPECT_FALSE(error.setPacketType || error.setCommandLine);
    EXPECT_TRUE(error.filled && error.buildLine);

    // The second field becomes the command after "CLI, ". The third becomes the description, with
    // a line break put in before its second tag and one at its end.
    const BrowserView mesh = browseStatement("[MESH_Cmd]", "Provision, prov start, <b>x<i>y, ;\n", "", true, {});
    EXPECT_EQ(mesh.commandLine, "CLI, prov start");
    EXPECT_EQ(mesh.description, "<b>x\n<i>y\n");
    EXPECT_FALSE(mesh.filled);

    // The CMD row comes from the map. In "Freq#6bits#13" the parts are name, length and preset
    // value; Pkt has no preset and stays empty. The quoted third field supplies the HTML
    // description table.
    const BrowserView tx = browseStatement("[Test_Transmitter_Command]",
                                           "TX, f, \"Freq#13#channel\", , , , \"Freq#6bits#13\nLen#6bits#25\nPkt#2bits\", , ;\n",
                                           "", false, kTestCmdMap);
    EXPECT_EQ(rowsText(tx.rows), (QStringList{"CMD|2bits|10", "Freq|6bits|13", "Len|6bits|25", "Pkt|2bits|"}));
    EXPECT_TRUE(tx.buildLine && tx.testLine && tx.descriptionHtml);
    EXPECT_TRUE(tx.description.contains("<tr><td>Freq</td><td>13</td><td>channel</td></tr>"));
}

TEST(CommandLine, HciLinesFromTheTable)
{
    struct Case {
        const char* what;
        QString type;
        QStringList values;
        // Gives each value's width and also the length byte, which goes in after the first value
        // and does not count it. For "every field size" that is 1+2+3+4+6+8 = 24 = 0x18; for the
        // event packet it is 1+2+1 = 4.
        QStringList lengths;
        QString line;
    } cases[] = {
        {"no parameters", "01", {"030C"}, {"2B"}, "uartf, 01 030C 00 "},
        {"one byte", "01", {"030C", "02"}, {"2B", "1B"}, "uartf, 01 030C 01 02 "},
        {"short values are zero-filled", "01", {"0604", "1", ""}, {"2B", "2B", "1B"}, "uartf, 01 0604 03 0001 00 "},
        {"every field size", "01", {"0120", "1", "2", "3", "4", "5", "6"}, {"2B", "1B", "2B", "3B", "4B", "6B", "8B"},
         "uartf, 01 0120 18 01 0002 000003 00000004 000000000005 0000000000000006 "},
        {"0x prefixes are dropped", "01", {"030C", "0x12"}, {"2B", "1B"}, "uartf, 01 030C 01 12 "},
        {"variable length with its length row", "01", {"3720", "01", "03", "01", "04", "AABBCCDD"},
         {"2B", "1B", "1B", "1B", "1B", "4B"}, "uartf, 01 3720 08 01 03 01 04 AABBCCDD "},
        {"length still unknown counts nothing", "01", {"3720", "AB"}, {"2B", "xB"}, "uartf, 01 3720 00 AB "},
        {"array elements", "01", {"350C", "02", "0040", "0100", "0041", "0200"}, {"2B", "1B", "2B", "2B", "2B", "2B"},
         "uartf, 01 350C 09 02 0040 0100 0041 0200 "},
        {"event packet", "04", {"0E", "01", "030C", "00"}, {"1B", "1B", "2B", "1B"}, "uartf, 04 0E 04 01 030C 00 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hciCommandLine(c.type, c.values, c.lengths), c.line) << c.what;

    // Past 255 bytes the length takes two bytes, low byte first.
    EXPECT_EQ(parameterLengthText(255), "FF");
    // 300 is 0x012C, so 2C comes before 01.
    EXPECT_EQ(parameterLengthText(300), "2C01");
    // Taking the first four words leaves out the long parameter itself.
    EXPECT_EQ(hciCommandLine("01", {"0120", ""}, {"2B", "300B"}).section(' ', 0, 3), "uartf, 01 0120 2C01");
}

TEST(CommandLine, TestWordsAndArrayRows)
{
    // The packet type is two binary digits, like the command bits.
    const struct
    {
        // Command 10 and channel 0x13 (010011) form 10010011 = 0x93. Length 0x25 (100101) followed
        // by the two type bits gives 0x94 to 0x97. Empty text or a digit that is not binary counts
        // as 00.
        const char* pkt;
        const char* line;
    } packetTypes[] = {{"00", "uartf, 93 94 "}, {"01", "uartf, 93 95 "}, {"10", "uartf, 93 96 "},
                       {"11", "uartf, 93 97 "}, {"", "uartf, 93 94 "},  {"02", "uartf, 93 94 "}};
    for (const auto& p : packetTypes)
        EXPECT_EQ(testCommandLine("10", "13", "25", p.pkt), p.line) << p.pkt;
    // Fields wider than their bits do not spill into their neighbours.
    EXPECT_EQ(testCommandLine("11", "FF", "FF", "111"), "uartf, FF FF ");
    // Empty fields count as zero, which leaves just the command bits: 01000000 = 0x40.
    EXPECT_EQ(testCommandLine("01", "", "", ""), "uartf, 40 00 ");

    // Rows are grouped by element, not by field, so the values follow the order of the packet. A
    // preset value such as 7 is repeated in each element.
    const QList<BrowserRow> rows = arrayElementRows({{"H[i]", "2B", "", "c"}, {"N[i]", "1B", "7", "c"}}, 2);
    EXPECT_EQ(rowsText(rows), (QStringList{"H[0]|2B|", "N[0]|1B|7", "H[1]|2B|", "N[1]|1B|7"}));
    EXPECT_TRUE(arrayElementRows({{"H[i]", "2B", "", ""}}, 0).isEmpty());
    EXPECT_EQ(lengthBytes("2B"), 2);
    EXPECT_EQ(lengthBytes(" 10B "), 10);
    // Bit fields and unknown lengths count as 0 bytes, so they add nothing to a packet's length.
    EXPECT_EQ(lengthBytes("2bits"), 0);
    EXPECT_EQ(lengthBytes("xB"), 0);
    EXPECT_EQ(lengthBytes("-"), 0);
}
