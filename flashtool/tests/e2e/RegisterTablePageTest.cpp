/*
 * Fills the register table through its own cell widgets and items, runs writeRegisterTable(), and
 * checks the result in the simulated chip. A blank table must have its own result, and a failed
 * ufifo3 must stop the operation before any register is written.
 */
#include "FlashE2EFixture.h"

#include <QTableWidget>
#include <QTabWidget>

// The register table as the window builds it: its typed rows reach the chip.
class RegisterTablePage : public FlashE2E
{
};

TEST_F(RegisterTablePage, RowsTypedInTheWindowAreWrittenAndABlankTableSaysSo)
{
    start();
    QTableWidget* t = tool->ui.regWriteTable;
    // Column 0 of a row holds a combo box. The cast gives null for any other widget, so a changed
    // layout breaks the test here.
    auto type = [&](int row) { return qobject_cast<QComboBox*>(t->cellWidget(row, 0)); };
    tool->ui.flashCfgTab->setCurrentIndex(0);

    int result = -1;
    QStringList out = run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, Dorvek::kNothingWritten);
    EXPECT_EQ(out, QStringList{"No registers written: every row of the register table is blank."});
    EXPECT_TRUE(commands().isEmpty());

    type(0)->setCurrentText("MAC");
    qobject_cast<QLineEdit*>(t->cellWidget(0, 4))->setText("a1b2c3d4e5f6");
    type(3)->setCurrentText("MT");
    t->item(3, 3)->setText("5100");
    t->item(3, 4)->setText("abcd");
    out = run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 0);
    // The MAC a1b2c3d4e5f6 is stored with its last four bytes first, then the first two, then two
    // zero bytes. Rows 1 and 2 stay blank and must not keep row 3 from being written.
    EXPECT_EQ(flash(0x4000, 8), QByteArray::fromHex("c3d4e5f6a1b20000"));
    EXPECT_EQ(sim->word(0x5100), 0xabcdu);
}

namespace {

struct PreambleCase
{
    const char* name;
    const char* fault;
    QStringList lines;
};

const PreambleCase kPreambleCases[] = {
    {"unanswered", "ufifo:1:silent", {"Receive #OK!", "write registers failed!"}},
    {"refused", "ufifo:1:er", {"write registers failed!"}},
};

void PrintTo(const PreambleCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

using RegisterTablePreamble = PerCase<FlashE2E, PreambleCase>;

// An old #OK is left in the receive buffer on purpose. Were it taken as the answer to ufifo3, the
// table would be written although the chip refused or stayed silent.
TEST_P(RegisterTablePreamble, IsJudgedByItsOwnAnswerNotTheDownloadsLastPrompt)
{
    const PreambleCase& c = GetParam();
    start({"--fault", c.fault});
    QTableWidget* t = tool->ui.regWriteTable;
    tool->ui.flashCfgTab->setCurrentIndex(0);
    qobject_cast<QComboBox*>(t->cellWidget(0, 0))->setCurrentText("MT");
    t->item(0, 3)->setText("5100");
    t->item(0, 4)->setText("abcd");
    // What the image download's accepted checksum leaves in the buffer.
    rxBuffer = "checksum is:0x0001a2b3\n#OK>>:";
    int result = -1;
    const QStringList out = run([&] { result = tool->writeRegisterTable(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, c.lines);
    EXPECT_EQ(commands(), QStringList{"ufifo3 "});
}

INSTANTIATE_TEST_SUITE_P(Faults, RegisterTablePreamble, ::testing::ValuesIn(kPreambleCases), caseName);
