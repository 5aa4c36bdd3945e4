/*
 * Runs complete write jobs in the tool against a simulated chip and compares three things: the
 * printed lines, the commands sent, and the flash or words left in the chip. The jobs cover HEX
 * and HEXF images, the image table, the register table and batch CSV lists. A test calls start()
 * before it touches the tool, fills in the page as a user would, and runs the job inside run(),
 * which hands back the lines printed meanwhile. The batch list and its used-up flag live outside
 * the tool, so image jobs reset them while being prepared.
 */
#include "FlashE2EFixture.h"

#include "core/FlashState.h"
#include "ImageGen.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

const char* const kMac = "112233445566";
const char* const kKey = "00112233445566778899aabbccddeeff";

// Copies by pointer and length, so zero bytes inside a segment do not end the copy.
QByteArray bytesOf(const mkimage::Segment& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.bytes.data()), int(s.bytes.size()));
}

// The result lines the station matches.
QStringList resultLines(const QStringList& out)
{
    // The prefix is compared with case and without trimming, so progress lines such as "
    // ====...Write hexf File" and "write address: 0x..." are left out.
    QStringList lines;
    for (const QString& l : out)
        if (l.startsWith(QLatin1String("Write ")))
            lines << l;
    return lines;
}

// Compared as a whole list, which fixes the order of image, registers, MAC and key, and shows that
// no other result line came between.
const QStringList kAllWritten = {"Write images successfully!", "Write registers successfully!",
                                 "Write MAC:0x112233445566 successfully!", "Write mac and key successfully!"};

}  // namespace

class WriteFlow : public FlashE2E
{
protected:
    // A ".hex" job as the console sequence sets it up: HEX page, file, MAC and key.
    void prepareJob(const QString& file)
    {
        selectTab(tool->ui.flashTabWidget, "HEX");
        // The register page stays on "Batch", as after construction, with no list loaded.
        csvEntries.clear();
        // Reset together with the list: if the flag stayed set, the register step could end with
        // "No batch CSV line left to write!" instead of having nothing to do.
        csvListUsedUp = false;
        tool->ui.hexFileLineEdit->setText(file);
        // The segment at this run address is the main program, and it goes to the start address
        // set next. A base that matches no segment makes the image invalid.
        tool->ui.baseAddrLineEdit->setText("1FFF4000");
        tool->ui.startAddrLineEdit->setText("9000");
        tool->ui.hexTypeBox->setCurrentText("M0");
        tool->ui.macLineEdit->setText(kMac);
        tool->ui.KeyLineEdit->setText(kKey);
    }

    // The file is closed, and so fully written, when f goes out of scope, before the caller can
    // use the path.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = folder.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    QString writeImage(const QString& name, const std::vector<mkimage::Segment>& segments)
    {
        return writeFile(name, QByteArray::fromStdString(mkimage::toIntelHex(segments)));
    }

    void expectMacAndKey()
    {
        // The last four bytes of the MAC come first, then the first two and two zero bytes. The
        // key is stored in typed order.
        EXPECT_EQ(flash(0x4000, 8), QByteArray::fromHex("3344556611220000"));
        EXPECT_EQ(flash(0x4010, 16), QByteArray::fromHex(kKey));
    }
};

using WriteFlowPerRate = PerCase<WriteFlow, int>;

TEST_P(WriteFlowPerRate, HexImageDownloadsAndPrintsTheStationLines)
{
    const int baud = GetParam();
    // Main program, a gap in its own 64 KB block, and a segment in another block.
    const auto segments = mkimage::makeSegments({{0x11002000, 0x180}, {0x1FFF4000, 0x1A40}, {0x1FFF7000, 0x300}}, 3);
    start();
    // The chip already talks at 115200, so only the higher rate needs the change, which must
    // succeed before the job starts.
    if (baud != 115200) {
        tool->ui.baudRateComboBox->setCurrentText(QString::number(baud));
        ASSERT_TRUE(runNamed("UpdateBaudRate").contains("Baud rate modified successfully!"));
    }
    prepareJob(writeImage("image.hex", segments));
    const QStringList out = run([&] { tool->runWriteFlow(); });
    EXPECT_EQ(resultLines(out), kAllWritten);
    // The main program goes first at the start address; each next one page after.
    EXPECT_EQ(flash(0x9000, 0x1A40), bytesOf(segments[1]));
    // The main program ends at 9000 + 1A40 = AA40, so the next 4 KB page is B000. That segment
    // ends at B180, which moves the third to C000.
    EXPECT_EQ(flash(0xB000, 0x180), bytesOf(segments[0]));
    EXPECT_EQ(flash(0xC000, 0x300), bytesOf(segments[2]));
    // The fields are segment index, flash address, size and run address. Index 1 shows that the
    // segment listed first in the file was moved behind the main program.
    EXPECT_TRUE(commands().contains("cpbin 1 b000 180 11002000"));
    const QString summary = tool->ui.hexParser->toPlainText();
    // Start and end are compared separately because the file's modification time stands between
    // them.
    EXPECT_TRUE(summary.startsWith("The HEX file has 3 parts. Last modified: ")) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith("NO.1   Size: 01A40, Flash Address: 9000, Run Address: 1FFF4000 \n"
                                 "NO.2   Size: 00180, Flash Address: B000, Run Address: 11002000 \n"
                                 "NO.3   Size: 00300, Flash Address: C000, Run Address: 1FFF7000 \n"))
        << summary.toStdString();
    expectMacAndKey();
    // An answer left unread would be taken for the reply to the next command.
    EXPECT_TRUE(rxBuffer.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothRates, WriteFlowPerRate, ::testing::Values(115200, 1500000),
                         ::testing::PrintToStringParamName());

TEST_F(WriteFlow, HexfSegmentsLandAtTheirOwnFlashAddresses)
{
    // In a HEXF file the addresses are flash addresses already. The last segment runs from 1F800
    // to 20800 and crosses the 64 KB boundary at 20000, so it becomes two parts of 800 each and
    // the file counts four.
    const auto segments = mkimage::makeSegments({{0x9000, 0x1A40}, {0xC000, 0x100}, {0x1F800, 0x1000}}, 5);
    start();
    prepareJob(writeImage("image.hexf", segments));
    const QStringList out = run([&] { tool->runWriteFlow(); });
    EXPECT_EQ(resultLines(out), kAllWritten);
    for (const auto& s : segments)
        EXPECT_EQ(flash(s.address, s.bytes.size()), bytesOf(s)) << std::hex << s.address;
    const QStringList sent = commands();
    // Pinned as the first command: nothing else may go to the chip ahead of it.
    EXPECT_EQ(sent.first(), "cpnum ffffffff ");
    EXPECT_TRUE(sent.contains("cpbin c0 009000 1a40 00009000"));
    EXPECT_TRUE(out.contains(" ============Write hexf File [01/04]============"));  // the block crossing splits
    const QString summary = tool->ui.hexParser->toPlainText();
    EXPECT_TRUE(summary.startsWith("The HEX Flash file has 4 parts. Last modified: ")) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith("NO.3   Flash_Addr: 0x0001F800, Size: 00800 \nNO.4   Flash_Addr: 0x00020000, Size: 00800 \n"))
        << summary.toStdString();
}

namespace {

// One simulated fault with the console line that must explain it. The optional second fault is for
// a case that needs two at once.
struct DownloadFault
{
    const char* fault;
    const char* line;
    const char* alsoFault = nullptr;
};

// The number in the middle picks which occurrence is hit. The test's image has two segments, so
// "cpbin:2" strikes after the first segment went through.
const DownloadFault kDownloadFaults[] = {
    {"cpbin:2:silent", "Do not receive image request!"},
    {"image:1:badsum", "Error failed!"},
    {"checksum:2:er", "Receive #ER!"},
    {"image:1:silent", "Receive checksum timeout!"},
    {"cpnum:1:er", "Receive #ER!"},
    // A prompt that came with the image request does not pass the refused checksum.
    {"cpbin:2:reply=by hex mode:\\n#OK>>:", "Receive #ER!", "checksum:2:er"},
};

// Without it GoogleTest would print the struct as raw bytes. It is found through the argument's
// type and so has to stay in the same namespace.
void PrintTo(const DownloadFault& c, std::ostream* os) { *os << c.fault; }

}  // namespace

using WriteFlowPerFault = PerCase<WriteFlow, DownloadFault>;

TEST_P(WriteFlowPerFault, DownloadFaultEndsInTheFailureLineOnly)
{
    const DownloadFault& c = GetParam();
    const auto segments = mkimage::makeSegments({{0x1FFF4000, 0x400}, {0x1FFF8000, 0x100}}, 9);
    std::vector<std::string> options = {"--fault", c.fault};
    if (c.alsoFault)
        options.insert(options.end(), {"--fault", c.alsoFault});
    start(options);
    prepareJob(writeImage("image.hex", segments));
    const QStringList out = run([&] { tool->runWriteFlow(); });
    // A single line: a failed image must also stop the register, MAC and key steps, which would
    // print their own results.
    EXPECT_EQ(resultLines(out), QStringList{"Write images failed!"});
    EXPECT_TRUE(out.contains(c.line));
    EXPECT_FALSE(commands().contains("ufifo3 "));  // nothing written after the image
}

// Test names may hold only letters, digits and underscores, so the fault text with its colons has
// to be converted.
INSTANTIATE_TEST_SUITE_P(DownloadFaults, WriteFlowPerFault, ::testing::ValuesIn(kDownloadFaults),
                         [](const auto& info) { return testName(info.param.fault); });

TEST_F(WriteFlow, ReadBackMismatchBeyondTheRetriesFailsTheMacAndKey)
{
    // "1+" means from the first read-back onwards, so retries cannot help. The register step still
    // succeeds because no list is loaded and it has nothing to read back.
    start({"--fault", "rdreg:1+:mismatch"});
    prepareJob(writeImage("image.hex", mkimage::makeSegments({{0x1FFF4000, 0x100}}, 1)));
    const QStringList out = run([&] { tool->runWriteFlow(); });
    EXPECT_EQ(resultLines(out),
              QStringList({"Write images successfully!", "Write registers successfully!", "Write mac and key failed!"}));
}

namespace {

enum class ImageFile { BadChecksum, Empty, Missing, Good };

struct InvalidImage
{
    const char* name;
    const char* file;  // in the scratch folder
    ImageFile content;
    const char* base;
};

// The good file has its segment at 1FFF4000, so a base of 1FFF8000 finds no main program. The last
// row puts the same damaged content under the .hexf ending to send it down the other reading path.
const InvalidImage kInvalidImages[] = {
    {"bad record checksum", "bad.hex", ImageFile::BadChecksum, "1FFF4000"},
    {"empty file", "empty.hex", ImageFile::Empty, "1FFF4000"},
    {"missing file", "none.hex", ImageFile::Missing, "1FFF4000"},
    {"no main program", "good.hex", ImageFile::Good, "1FFF8000"},
    {"bad hexf", "bad.hexf", ImageFile::BadChecksum, "1FFF4000"},
};

void PrintTo(const InvalidImage& c, std::ostream* os) { *os << c.name; }

}  // namespace

using WriteFlowPerInvalidImage = PerCase<WriteFlow, InvalidImage>;

TEST_P(WriteFlowPerInvalidImage, InvalidImageFailsAndSendsNothing)
{
    const InvalidImage& c = GetParam();
    const QByteArray good = QByteArray::fromStdString(mkimage::toIntelHex(mkimage::makeSegments({{0x1FFF4000, 0x40}}, 2)));
    QByteArray badSum = good;
    // Changes the character before the first line end found from index 20 on. A '0' becomes '1'
    // and anything else becomes '0', so the record is certain to differ from the good one.
    badSum[badSum.indexOf('\n', 20) - 1] = badSum.at(badSum.indexOf('\n', 20) - 1) == '0' ? '1' : '0';
    const QByteArray content = c.content == ImageFile::Good ? good
                               : c.content == ImageFile::BadChecksum ? badSum
                                                                     : QByteArray();
    // For the missing file only the path is built and nothing is written to disk.
    const QString path = c.content == ImageFile::Missing ? folder.path() + "/" + c.file : writeFile(c.file, content);
    start();
    prepareJob(path);
    tool->ui.baseAddrLineEdit->setText(c.base);
    const QStringList out = run([&] { tool->runWriteFlow(); });
    EXPECT_EQ(resultLines(out), QStringList{"Write images failed!"});
    // The file has to be checked in full before the first command, so a bad image cannot leave the
    // chip half prepared.
    EXPECT_TRUE(commands().isEmpty());
    if (QString(c.name) == "no main program") {
        EXPECT_TRUE(tool->ui.hexParser->toPlainText().endsWith("There is no main program. Base Address is 1FFF8000"));
    }
}

INSTANTIATE_TEST_SUITE_P(InvalidImages, WriteFlowPerInvalidImage, ::testing::ValuesIn(kInvalidImages), caseName);

TEST_F(WriteFlow, ClosedPortAndOtherPagesPrintOnlyTheirLines)
{
    start();
    prepareJob(folder.path() + "/none.hex");
    // The flow picks its work by the exact tab text, so the added blank makes this an unknown
    // page. Had the HEX job run, the missing file would have printed a failure line.
    tool->ui.flashTabWidget->setTabText(tool->ui.flashTabWidget->currentIndex(), "HEX ");
    EXPECT_TRUE(run([&] { tool->runWriteFlow(); }).isEmpty());
    tool->closeSerialPort();
    // The tab text is still the unknown one, so the port must be checked before the page.
    EXPECT_EQ(run([&] { tool->runWriteFlow(); }), QStringList{"Device not connect!"});
}

TEST_F(WriteFlow, ImageTableRowIsCutAt64KBoundaries)
{
    const auto segments = mkimage::makeSegments({{0x12000, 0x1F000}}, 4);
    start();
    const QString path = writeFile("app.bin", bytesOf(segments[0]));
    selectTab(tool->ui.flashTabWidget, "IMG");
    // The table takes ownership of the items set below. The columns used are type, file, size,
    // flash address and run address; the flow fills in the size itself.
    QTableWidget* table = tool->ui.imgWriteTable;
    table->setItem(0, 0, new QTableWidgetItem("M4"));
    table->setItem(0, 1, new QTableWidgetItem(path));
    table->setItem(0, 3, new QTableWidgetItem("12000"));
    table->setItem(0, 4, new QTableWidgetItem("1fff4000"));
    const QStringList out = run([&] { tool->runWriteFlow(); });
    EXPECT_EQ(resultLines(out), QStringList{"Write images successfully!"});
    EXPECT_EQ(flash(0x12000, 0x1F000), bytesOf(segments[0]));
    // The range 12000 to 31000 is cut at 20000 and 30000, giving e000, 10000 and 1000 bytes. Each
    // piece names the same run address.
    EXPECT_EQ(commands().filter("apbin "),
              QStringList({"apbin 0 12000 e000 1fff4000", "apbin 1 20000 10000 1fff4000", "apbin 2 30000 1000 1fff4000"}));
    EXPECT_EQ(table->item(0, 2)->text(), "1f000");

    // A typed flash address that is no number is refused before anything is sent.
    table->setItem(0, 3, new QTableWidgetItem("12OOO"));
    // The address just set contains the letter O three times instead of zeros. The command list
    // keeps growing from the start, so an equal count means nothing was sent.
    const int before = commands().size();
    EXPECT_EQ(resultLines(run([&] { tool->runWriteFlow(); })), QStringList{"Write images failed!"});
    EXPECT_EQ(commands().size(), before);
}

TEST_F(WriteFlow, RegisterTableWritesMacAtAndMtRows)
{
    start();
    // One hex word per line, stored four bytes apart. The comment line uses up no address, so
    // aabbccdd goes to 5004.
    const QString at = writeFile("words.at", "11223344\n# comment\naabbccdd\n");
    QTableWidget* table = tool->ui.regWriteTable;
    // The type is read from a combo box placed in the cell. setCellWidget hands it to the table,
    // which deletes it later.
    auto addRow = [&](int row, const char* type) {
        auto* box = new QComboBox;
        box->addItems({"", "AT", "MT", "MAC"});
        box->setCurrentText(type);
        table->setCellWidget(row, 0, box);
    };
    addRow(0, "AT");
    table->setItem(0, 1, new QTableWidgetItem(at));
    table->setItem(0, 3, new QTableWidgetItem("5000"));
    addRow(1, "MT");
    table->setItem(1, 3, new QTableWidgetItem("5100"));
    table->setItem(1, 4, new QTableWidgetItem("abc"));
    addRow(2, "MAC");
    // The MAC comes from an edit field in the cell and may contain colons. The row has no address:
    // it goes to 4000.
    table->setCellWidget(2, 4, new QLineEdit("AA:BB:CC:DD:EE:FF"));
    // Page 0 is the table and page 1 the batch list; writeRegisterTable follows whichever is
    // shown.
    tool->ui.flashCfgTab->setCurrentIndex(0);
    int result = -1;
    const QStringList out = run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sim->word(0x5000), 0x11223344u);
    EXPECT_EQ(sim->word(0x5004), 0xaabbccddu);
    // Still in the erased state, so the AT file wrote exactly two words.
    EXPECT_EQ(flash(0x5008, 4), QByteArray(4, '\xff'));  // the final line end adds no word
    EXPECT_EQ(sim->word(0x5100), 0xabcu);
    EXPECT_EQ(flash(0x4000, 8), QByteArray::fromHex("ccddeeffaabb0000"));
    // Two AT words, one MT word and two words for the MAC.
    EXPECT_EQ(out.filter("write address: 0x").size(), 5);

    // An MT value with a blank is refused, and the other words still go.
    table->setItem(1, 4, new QTableWidgetItem("ab c"));
    run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 1);
}

TEST_F(WriteFlow, BatchListWritesOneLinePerRunAndFailsWhenUsedUp)
{
    start();
    const QString csv = writeFile("batch.csv",
                                  "SN,MAC,NAME\n5000-0,4000-M,5010-S\n1234,11-22-33-44-55-66,AB\n"
                                  "// skipped\n99,665544332211,XYZW\n");
    tool->ui.batchCfgLine->setText(csv);
    tool->ui.cfgNumLine->setText("2,1");
    tool->ui.flaReChkBox->setChecked(false);
    run([&] { tool->GetFlashCfgPack(); });
    EXPECT_TRUE(tool->ui.csvParser->toPlainText().startsWith("The CSV file has 2 lines."));
    EXPECT_TRUE(tool->ui.csvParser->toPlainText().contains("Current line number: 2 "));
    tool->ui.flashCfgTab->setCurrentIndex(1);

    int result = -1;
    run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sim->word(0x5000), 0x99u);
    EXPECT_EQ(flash(0x4000, 8), QByteArray::fromHex("4433221166550000"));  // 4000 = 11223344, 4004 = 5566
    // The text is followed by zero bytes. The length is passed explicitly because a literal would
    // otherwise end at its first zero.
    EXPECT_EQ(flash(0x5010, 8), QByteArray("XYZW\0\0\0\0", 8));

    run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sim->word(0x5000), 0x1234u);
    EXPECT_EQ(flash(0x5010, 4), QByteArray("AB\0\0", 4));
    // The run that takes the last line still succeeds; only the next one fails.
    EXPECT_TRUE(tool->ui.csvParser->toPlainText().contains("At the end of the line number list!"));

    const int before = commands().size();
    const QStringList out = run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, QStringList{"No batch CSV line left to write!"});
    EXPECT_EQ(commands().size(), before);

    // Loading again starts over.
    run([&] { tool->GetFlashCfgPack(); });
    // The same list had just been refused as used up, so a success here shows that loading clears
    // that state.
    run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 0);
}

TEST_F(WriteFlow, RepeatRestartsTheSelectionAfterItsLastLine)
{
    start();
    const QString csv = writeFile("batch.csv", "SN\n5000-0\n1\n2\n3\n");
    tool->ui.batchCfgLine->setText(csv);
    tool->ui.cfgNumLine->setText("3,1");
    tool->ui.flaReChkBox->setChecked(true);
    run([&] { tool->GetFlashCfgPack(); });
    tool->ui.flashCfgTab->setCurrentIndex(1);
    for (uint32_t expected : {3u, 1u, 3u, 1u}) {
        int result = -1;
        run([&] { result = tool->writeRegisterTable(); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(sim->word(0x5000), expected);
    }
    EXPECT_EQ(csvEntries.size(), 3);
}
