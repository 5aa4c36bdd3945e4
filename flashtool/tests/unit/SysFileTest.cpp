/*
 * Checks how comma-separated system files are split into fields, parsed into records and searched
 * by code. Parser tests load text into a fresh SysFileStore, from a fixture file through
 * loadFixture or from memory through loadText, then compare its records with expected ones.
 * summary flattens the records to text lines, so one comparison covers a whole store and a failure
 * prints readably. A store keeps its records from one parse call to the next, and the source name
 * given with each call decides whether a load replaces earlier records or adds to them.
 */
#include "hci/SysFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes each parameter as name/size with a blank between them, so Status with size 1 reads
// "Status/1". An empty list gives an empty string.
QString paramsText(const QList<SysFileParam>& params)
{
    QStringList parts;
    for (const SysFileParam& p : params)
        parts << p.name + QLatin1Char('/') + QString::number(p.size);
    return parts.join(QLatin1Char(' '));
}

// One line per record: type|name|code|subCode|params|returnParams.
QStringList summary(const SysFileStore& store)
{
    QStringList lines;
    // Empty parts keep their bars, so positions stay fixed: in "Command|HCI_Reset|0C03|||Status/1"
    // the three bars after the code stand around an empty sub-code and an empty parameter list.
    for (const SysFileRecord& r : store.records())
        lines << QStringList{r.type(), r.name(), r.code(), r.subCode(), paramsText(r.params()),
                             paramsText(r.returnParams())}
                     .join(QLatin1Char('|'));
    return lines;
}

// Adds to the store without clearing it, so one test can load several sources in turn. The full
// file path serves as the source name.
SysFileLoad loadFixture(SysFileStore& store, const QString& name)
{
    QFile file(QStringLiteral(SYSFILE_FIXTURES "/") + name);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a fixture that does not
    // open is reported here and the parse still runs.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
    const SysFileLoad load = store.parse(&file, file.fileName());
    EXPECT_EQ(file.pos(), 0) << "the device is rewound for the tree builder";
    return load;
}

// A test that loads two texts into one store must give them different source names, as a second
// load under the same name replaces the records of the first.
SysFileLoad loadText(SysFileStore& store, const QByteArray& text, const QString& source = QStringLiteral("mem"))
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return store.parse(&buffer, source);
}

}  // namespace

TEST(SysFileFields, StatementFieldsAreTrimmedUnquotedAndHexFieldsUpperCased)
{
    // The field holding 0x loses that prefix and is put in upper case as a whole, while HCI_Reset
    // keeps its case. The empty text between two commas stays a field, so the fields behind it
    // keep their positions.
    const QStringList fields =
        splitStatementFields(QStringLiteral(" HCI_Reset ,\t\"le\" , mask 0x10 here,0x0c03,,last;\n"));
    EXPECT_EQ(fields, (QStringList{"HCI_Reset", "le", "MASK 10 HERE", "0C03", "", "last;"}));
}

TEST(SysFileFields, ParameterLinesGiveNameAndSize)
{
    struct Case {
        const char* field;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"Status#1B", "Status/1"},
        {"Data#0B", "Data/0"},
        {"Count#2b", "Count/0"},
        {" Handle #2B#comment\nNo hash here\n\nAddr#6B", "Handle/2 Addr/6"},
    };
    // A parameter needs a "#": the line "No hash here" and the empty line give nothing. The size
    // counts only with a capital B behind it, so "Count#2b" keeps its name with size 0, and text
    // after the B is ignored.
    for (const Case& c : cases)
        EXPECT_EQ(paramsText(parseParamLines(QString::fromUtf8(c.field))), QString::fromUtf8(c.expected)) << c.field;
}

TEST(SysFileParser, FixtureFilesGiveTheirRecords)
{
    struct Case {
        const char* file;
        QStringList records;
        // Line numbers the parser must report as refused. An empty list demands that no row was
        // refused, so a row lost with a report fails the case even if the records match.
        QList<int> refused;
    } cases[] = {
        // The word of a header inside a description opens no section.
        {"header_in_description.csv",
         {"Command|HCI_Reset|0C03|||Status/1", "Command|Vendor_Cmd|FC01||Mode/1|Status/1",
          "Event|Hardware_Error|10||Hardware_Code/1|"},
         {}},
        // The last statement ends with ";" but no line end.
        {"no_final_line_end.csv",
         {"Command|HCI_Reset|0C03|||Status/1", "Command|HCI_Read_BD_ADDR|1009|||Status/1 BD_ADDR/6"},
         {}},
        // A last statement without ";" is incomplete and dropped.
        {"no_final_semicolon.csv", {"Command|HCI_Reset|0C03|||Status/1"}, {}},
        // Comment lines join nothing: the rows after them are read as written.
        {"comment_lines.csv",
         {"Command|HCI_Reset|0C03|||Status/1", "Command|HCI_Read_BD_ADDR|1009|||Status/1 BD_ADDR/6"},
         {}},
        // Rows with fewer fields than their section reads are refused.
        {"short_rows.csv",
         {"Command|HCI_Reset|0C03||Delay/2|Status/1", "ErrorCode|Unknown HCI Command|01|||"},
         {2, 3, 7}},
    };
    for (const Case& c : cases) {
        // Each file gets its own store, because the comparison covers all records held and those
        // of an earlier fixture would still be there.
        SysFileStore store;
        const SysFileLoad load = loadFixture(store, QString::fromUtf8(c.file));
        EXPECT_EQ(summary(store), c.records) << c.file;
        EXPECT_EQ(load.refusedLines, c.refused) << c.file;
    }
}

TEST(SysFileParser, MeshAndQuickScriptRecordsKeepTheirTexts)
{
    SysFileStore store;
    EXPECT_TRUE(loadFixture(store, QStringLiteral("mesh_section.csv")).hasMeshSection);
    // ASSERT stops the test here if the record is absent, since the next lines index the list.
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records()[0].code(), "prov start");
    EXPECT_EQ(store.records()[0].description(), "<b>start</b><i>now</i>");

    // The flag describes one load only: it must be false here although the same store took a mesh
    // section just before.
    const SysFileLoad load = loadText(store, "QuickScript Name, Prefix, Payload, ;\nReset, UARTH, 01 03 0C 00, ;\n");
    EXPECT_FALSE(load.hasMeshSection);
    // The new record stands behind those already held. Its Prefix column is found in leFeature and
    // its Payload column in description, while the type stays empty.
    const SysFileRecord& script = store.records().last();
    EXPECT_EQ(script.type(), "");
    EXPECT_EQ(script.leFeature(), "UARTH");
    EXPECT_EQ(script.description(), "01 03 0C 00");
}

TEST(SysFileParser, ReloadingAFileReplacesItsRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    // An ASSERT inside a lambda leaves only the lambda, so a failed open is recorded but the test
    // goes on.
    auto write = [&](const QByteArray& text) {
        // WriteOnly empties an existing file, so the second write replaces the old text. The file
        // is closed at the end of the lambda, which brings the text to disk before the next load.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    auto load = [&](SysFileStore& store, const QString& p) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        store.parse(&f, p);
    };
    SysFileStore store;
    write("ErrorCode Name, a, b, Code, ;\nOld name, , , 0x00, ;\n");
    load(store, path);
    // A second source is loaded between the two loads of a.csv, to show that replacing the records
    // of one file leaves those of another alone.
    loadText(store, "ErrorCode Name, a, b, Code, ;\nOther file, , , 0x01, ;\n", QStringLiteral("b.csv"));
    load(store, path);
    EXPECT_EQ(store.records().size(), 2) << "no duplicates after a reload";
    // The code stays 0x00 and only the name changes, so a leftover old record would compete with
    // the new one in the lookup below.
    write("ErrorCode Name, a, b, Code, ;\nNew name, , , 0x00, ;\n");
    load(store, path);
    ASSERT_NE(store.findErrorCode(QStringLiteral("00")), nullptr);
    EXPECT_EQ(store.findErrorCode(QStringLiteral("00"))->name(), "New name") << "no stale record wins";
    EXPECT_EQ(store.findErrorCode(QStringLiteral("01"))->name(), "Other file");
}

TEST(SysFileParser, UnendedStatementsNeverHang)
{
    // Inputs the statement reader must finish on: no ";", no line end, NULs.
    const QByteArray inputs[] = {
        "Command Name, x;",
        "HCI_Reset, a, b, 3, 3, , , ,",
        QByteArray("Command Name,\0 x;\n", 17),
        ";",
        "\n\n\n",
        "//only a comment",
    };
    for (const QByteArray& in : inputs) {
        SysFileStore store;
        loadText(store, in);
        EXPECT_TRUE(store.records().isEmpty()) << in.constData();
    }
}

TEST(SysFileLookups, CodesAreFoundByTypeAndSpecificSubCodesWin)
{
    SysFileStore store;
    loadFixture(store, QStringLiteral("code_lookups.csv"));
    // The lookups run while the table is built and give pointers to records of the store, so the
    // store is not loaded again before the loop is done.
    struct Case {
        const char* what;
        const SysFileRecord* found;
        const char* name;
    } cases[] = {
        {"command 000C is not the error code written 0x000C", store.findByCode("000C"), "Vendor_0C"},
        {"error code 0C", store.findErrorCode("0C"), "Command Disallowed"},
        {"specific sub-code 02 wins over the earlier generic record", store.findEvent("3E", "02"),
         "LE_Advertising_Report"},
        {"other sub-codes fall back to the generic record", store.findEvent("3E", "01"), "LE_Meta"},
        {"no sub-code byte yet", store.findEvent("3E", ""), "LE_Meta"},
        {"unknown opcode", store.findByCode("0C03"), nullptr},
        {"an event code is no error code", store.findErrorCode("3E"), nullptr},
    };
    for (const Case& c : cases) {
        // A null name marks a lookup that must find nothing. It is handled first, because the
        // checks below read both the record and the name.
        if (!c.name) {
            EXPECT_EQ(c.found, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(c.found, nullptr) << c.what;
        EXPECT_EQ(c.found->name(), QString::fromUtf8(c.name)) << c.what;
    }
}

TEST(SysFileLookups, EarlierFilesWinForTheSameCode)
{
    // Neither event has a sub-code, so a search for 0E with sub-code 01 falls back to these
    // generic records, and the one from the source loaded first must be returned.
    SysFileStore store;
    loadText(store, "Event Name, f, d, c, s, r, p, r, ;\nFrom_A, , , 0x0E, , , \"N#1B\", , ;\n", QStringLiteral("A"));
    loadText(store, "Event Name, f, d, c, s, r, p, r, ;\nFrom_B, , , 0x0E, , , \"N#1B\", , ;\n", QStringLiteral("B"));
    EXPECT_EQ(store.findEvent(QStringLiteral("0E"), QStringLiteral("01"))->name(), "From_A");
}

TEST(SysFileArrays, ArrayAndLengthPositions)
{
    auto record = [](const QList<SysFileParam>& params) {
        SysFileRecord r;
        r.setParams(params);
        return r;
    };
    const SysFileRecord report =
        record({{"Subevent_Code", 1}, {"Num_Reports", 1}, {"Event_Type[i]", 1}, {"Data_Length[i]", 1},
                {"Data[i]", 0}, {"RSSI[i]", 1}});
    // The count is the parameter right before the first name with "[i]": Num_Reports at index 1.
    EXPECT_EQ(arrayCountIndex(report), 1);
    EXPECT_EQ(paramsText(arrayElementParams(report)), "Event_Type[i]/1 Data_Length[i]/1 Data[i]/0 RSSI[i]/1");
    // This index counts within the element list, not the whole record: Event_Type is 0 and
    // Data_Length is 1, standing just before Data, whose size is 0.
    EXPECT_EQ(lengthParamIndex(arrayElementParams(report)), 1);
    // The array starts at the first parameter, so no count can stand before it; in the next check
    // there is no array at all.
    EXPECT_EQ(arrayCountIndex(record({{"Handle[i]", 2}})), -1);
    EXPECT_EQ(arrayCountIndex(record({{"Status", 1}})), -1);
    // Data has size 0 but nothing before it that could hold its length. Status below has a fixed
    // size and needs none.
    EXPECT_EQ(lengthParamIndex({{"Data", 0}}), -1);
    EXPECT_EQ(lengthParamIndex({{"Status", 1}}), -1);
}

TEST(SysFileParser, ShippedSystemFileLoadsWhole)
{
    QFile file(QStringLiteral(SYSFILE_DIR "/BLE_HCI.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    SysFileStore store;
    const SysFileLoad load = store.parse(&file, file.fileName());
    EXPECT_TRUE(load.refusedLines.isEmpty());
    // Each code is written as two upper-case hex digits, the form the lookup expects, so 10 is
    // searched as "0A".
    for (int code = 0; code <= 0x3E; ++code)
        EXPECT_NE(store.findErrorCode(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper()), nullptr)
            << code;
    EXPECT_EQ(store.findErrorCode(QStringLiteral("00"))->name(), "Success");
    // A sample of opcodes as four hex digits, in the same form that findByCode takes elsewhere.
    const char* opcodes[] = {"0C03", "1001", "1009", "0406", "2001", "2006", "2008", "200A",
                             "200B", "200C", "200D", "201D", "201E", "201F", "2037", "0C35"};
    for (const char* op : opcodes)
        EXPECT_NE(store.findByCode(QString::fromLatin1(op)), nullptr) << op;
    EXPECT_EQ(paramsText(store.findByCode(QStringLiteral("1009"))->returnParams()), "Status/1 BD_ADDR/6");
    EXPECT_EQ(store.findEvent(QStringLiteral("3E"), QStringLiteral("02"))->name(), "LE_Advertising_Report");
    // Sub-code 01 must have a record of its own here, unlike in the lookup fixture, where it falls
    // back to the generic one.
    EXPECT_EQ(store.findEvent(QStringLiteral("3E"), QStringLiteral("01"))->name(), "LE_Connection_Complete");
}

TEST(SysFileParser, SectionHeadersAreFoundAnywhereInTheFirstField)
{
    const struct
    {
        const char* statement;
        // The word expected before " Name"; empty means the statement is no section header. The
        // blank is needed, "Names" does not count, and a "Name" in a later field opens nothing.
        const char* word;
    } headers[] = {
        {"HCI Command Name, LE Feature, Description, OCF, OGF, r, p, rp, ;\n", "Command"},
        {"Command Name, LE Feature, Description, OCF, OGF, r, p, rp, ;\n", "Command"},
        {"\"Test_Setup_Command Name\", Param;\n", "Test_Setup_Command"},
        {"HCI_Write_Local_Name, Core, Writes the Local Name, 0x0013, 0x03, , , , ;\n", ""},
        {"CommandName, x;\n", ""},
        {"Command Names, x;\n", ""},
    };
    for (const auto& h : headers)
        EXPECT_EQ(sectionWord(QString::fromUtf8(h.statement)), QString::fromUtf8(h.word)) << h.statement;

    // A description naming a "Name" stays a record of the section it stands in.
    SysFileStore store;
    // The code joins two columns: OGF 0x03 times 0x400 plus OCF 0x0013 gives 0C13.
    loadText(store, "HCI Command Name, LE Feature, Description, OCF, OGF, r, p, rp, ;\n"
                    "HCI_Write_Local_Name, Core, Writes the Local Name, 0x0013, 0x03, , \"Name#248B\", \"Status#1B\", ;\n"
                    "HCI_Reset, Core, Resets, 0x0003, 0x03, , , \"Status#1B\", ;\n");
    EXPECT_EQ(summary(store), (QStringList{"Command|HCI_Write_Local_Name|0C13||Name/248|Status/1",
                                           "Command|HCI_Reset|0C03|||Status/1"}));
}
