/*
 * Drives Dorvek windows inside the test process: tests fill tables and fields, save them under
 * config, load them back and compare what the cells show, and others cover refused names, menus,
 * keys, clicks and the parsing popup. Free helpers create files, flatten a table to a string list
 * and send events straight to widgets. Helpers that return a ModalAnswer must be called before the
 * action that opens the dialog, because that action does not return until the dialog is closed.
 * Windows are local to each test, so a second one can show what a fresh start reads from the saved
 * files.
 */
#include "app/Dorvek.h"
#include "app/ParsingSetting.h"
#include "core/window/TableItems.h"
#include "ModalAnswer.h"
#include "SleetwickTestSupport.h"
#include "UnwritableFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// Returns the absolute path, so a table cell holding it does not depend on the working directory.
// An existing file is truncated, and the bytes are flushed when f is destroyed on return, so the
// file can be used as soon as the call ends.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return QFileInfo(f).absoluteFilePath();
}

// A file that cannot be opened gives an empty array, just like an empty file. A test that compares
// contents before and after should therefore first assert that the earlier result is not empty, as
// the locked-folder test does.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every cell of a table as the user sees it: combo box text, editor text or item text.
QStringList tableTexts(QTableWidget* t)
{
    QStringList out;
    // Goes row by row, so cell (r, c) lands at index r * columnCount + c. Tests that patch single
    // expected entries rely on this order.
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) {
            QString text;
            // The widget is asked before the item, because it covers an item in the same cell. The
            // brackets keep the kinds apart: a reload that brought back "MAC" as plain text
            // instead of a combo box would not compare equal.
            if (auto* box = qobject_cast<QComboBox*>(t->cellWidget(r, c)))
                text = QStringLiteral("[") + box->currentText() + QStringLiteral("]");
            else if (auto* edit = qobject_cast<QLineEdit*>(t->cellWidget(r, c)))
                text = QStringLiteral("<") + edit->text() + QStringLiteral(">");
            else if (QTableWidgetItem* item = t->item(r, c))
                text = item->text();
            out << text;
        }
    return out;
}

// Splitting an empty log gives one empty string, not an empty list, so last() is valid even on a
// fresh window.
QStringList logLines(Dorvek& w)
{
    return w.ui.logger->toPlainText().split(QLatin1Char('\n'));
}

// sendEvent delivers at once and needs neither focus nor a visible window, so the effects can be
// checked as soon as this returns. The event may live on the stack for the same reason.
void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

void doubleClick(QWidget* target)
{
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &click);
}

// Chooses `path` in the next file dialog, or cancels it when `path` is empty.
ModalAnswer chooseFile(const QString& path)
{
    // The path is captured by value because the lambda runs later, when the dialog is up.
    return ModalAnswer([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // A failing ASSERT leaves only this lambda, not the test, and compiles here because the
        // lambda returns void.
        ASSERT_NE(dialog, nullptr);
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // QFileDialog declares accept as protected, so it is reached by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

// Clicks the real button, so the box closes the way it does for a user. The box must offer that
// button, since QMessageBox::button returns null for one it lacks.
ModalAnswer answerQuestion(QMessageBox::StandardButton button)
{
    return ModalAnswer([button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("WARNING!"));
        box->button(button)->click();
    });
}

// Passes through entry 0 because a combo box reports no change when its current index is set
// again. Without that step, choosing the name already selected, as after a save, might load
// nothing. An absent name gives -1 and leaves the box with no selection.
void selectConfig(QComboBox* box, const QString& name)
{
    box->setCurrentIndex(0);
    box->setCurrentIndex(box->findText(name));
}

// Emits the signal directly instead of faking a right click, then takes the last direct QMenu
// child. Children are kept in the order they were added, so a menu made by this request comes
// after those of earlier requests.
QMenu* openMenu(Dorvek& w, QWidget* sender)
{
    QMetaObject::invokeMethod(sender, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
    const QList<QMenu*> menus = w.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    return menus.isEmpty() ? nullptr : menus.last();
}

// Matches the whole text exactly and returns null when no action has it.
QAction* actionOf(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

class BenchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        resetStatusSwitch();
    }
    // Constructed with the fixture, before SetUp, and destroyed after the test body, so it
    // outlives the windows built there.
    ScratchFolder folder;
};

TEST_F(BenchWindow, ImagePageSavedAndReloadedGivesBackItsTablesAndFields)
{
    // 4096 bytes are 1000 in hex, the size entered in column 2 below.
    const QString image = writeFile("app.bin", QByteArray(4096, 'a'));
    const QString words = writeFile("words.at", "11223344\n");
    const struct {
        const char* name;
        const char* timeout;
        const char* csv;  // missing files are logged, the field still comes back
        const char* hex;
        const char* hexSummary;
        bool repeat;
        bool withRegisters;
    } cases[] = {
        {"job", "300", "", "", "filePath is empty", false, true},
        {"job two", "4000", "missing.csv", "missing.hex", "", true, false},
    };
    for (const auto& c : cases) {
        Dorvek w;
        w.ui.timeoutLineEdit->setText(c.timeout);
        QTableWidget* img = w.ui.imgWriteTable;
        // Two rows with blank ones between them show that rows come back at their own positions
        // and are not moved together.
        for (int row : {0, 3}) {
            img->setCellWidget(row, 0, w.ResetTypeComboBox());
            img->setItem(row, 1, new QTableWidgetItem(image));
            img->setItem(row, 2, new QTableWidgetItem("1000"));
            img->setItem(row, 3, new QTableWidgetItem(row == 0 ? "9000" : "B000"));
            img->setItem(row, 4, new QTableWidgetItem("1FFF4000"));
        }
        w.ui.batchCfgLine->setText(c.csv);
        w.ui.hexFileLineEdit->setText(c.hex);
        w.ui.cfgNumLine->setText("2-4");
        w.ui.flaReChkBox->setChecked(c.repeat);
        QTableWidget* reg = w.ui.regWriteTable;
        if (c.withRegisters) {
            auto type = [&](int row) { return qobject_cast<QComboBox*>(reg->cellWidget(row, 0)); };
            type(0)->setCurrentText("MAC");
            // The line edit in column 4 exists only after MAC is chosen, so the type has to be set
            // before this lookup.
            qobject_cast<QLineEdit*>(reg->cellWidget(0, 4))->setText("a1b2c3d4e5f6");
            type(1)->setCurrentText("AT");
            reg->item(1, 1)->setText(words);
            reg->item(1, 2)->setText("9");
            reg->item(1, 3)->setText("5000");
            type(4)->setCurrentText("MT");
            reg->item(4, 3)->setText("5100");
            reg->item(4, 4)->setText("abcd");
        }
        // Taken from the tables after the edits, not from the typed strings, because the window
        // rewrites some cells: "abcd" in the value column already reads "ABCD" here.
        const QStringList imgBefore = tableTexts(img);
        const QStringList regBefore = tableTexts(reg);

        w.ui.configComboBox->setEditText(c.name);
        w.SaveConfig();
        EXPECT_EQ(logLines(w).last(), "Save successfully!") << c.name;
        EXPECT_NE(w.ui.configComboBox->findText(c.name), -1);

        // The image table and the four fields below are changed first, so for them the values
        // found after loading must come from the file.
        w.ui.clearImgTable->click();
        w.ui.timeoutLineEdit->clear();
        w.ui.batchCfgLine->clear();
        w.ui.cfgNumLine->clear();
        w.ui.flaReChkBox->setChecked(!c.repeat);
        {
            // Closes any box that does appear, so an unexpected one fails the check below instead
            // of blocking the run. The inner block ends this watch once the load is over.
            ModalAnswer noBox([](QWidget* box) { box->close(); });
            selectConfig(w.ui.configComboBox, c.name);
            EXPECT_FALSE(noBox.answered()) << "loading showed a message box";
        }

        EXPECT_EQ(w.ui.timeoutLineEdit->text(), c.timeout) << c.name;
        EXPECT_EQ(tableTexts(img), imgBefore) << c.name;
        EXPECT_EQ(tableTexts(reg), regBefore) << c.name;
        EXPECT_EQ(w.ui.batchCfgLine->text(), c.csv);
        EXPECT_EQ(w.ui.cfgNumLine->text(), "2-4");
        EXPECT_EQ(w.ui.flaReChkBox->isChecked(), c.repeat);
        EXPECT_EQ(w.ui.hexFileLineEdit->text(), c.hex);
        EXPECT_EQ(w.ui.hexParser->toPlainText(), c.hexSummary);
        // Empty strings are skipped, so only the second case is checked here: it expects one log
        // line for the missing CSV and one for the missing hex file.
        for (const char* missing : {c.csv, c.hex})
            if (*missing) {
                EXPECT_TRUE(logLines(w).contains(QStringLiteral("Path: ") + missing)) << missing;
            }

        // A sequence step loads the same tables, register and MAC rows without a path included.
        w.ui.clearImgTable->click();
        EXPECT_TRUE(w.loadImageConfig(c.name)) << c.name;
        EXPECT_EQ(tableTexts(img), imgBefore) << c.name;
        EXPECT_EQ(tableTexts(reg), regBefore) << c.name;
    }
}

TEST_F(BenchWindow, SequencePageSavedAndReloadedGivesBackItsRows)
{
    Dorvek first;
    first.ui.configComboBox->setEditText("A");
    first.SaveConfig();
    first.ui.configComboBox->setEditText("B");
    first.SaveConfig();

    Dorvek w;  // offers A and B in the sequence rows
    // The name alone switches the page: once this text is in the box, the stacked widget shows
    // page 1, without a load or a click.
    w.ui.configComboBox->setEditText("quenmar_seq_bench");
    ASSERT_EQ(w.ui.stackedWidget->currentIndex(), 1);
    QTableWidget* seq = w.ui.seqSetTable;
    const struct {
        int row;
        const char* file;
        const char* loop;
        const char* delay;
    } rows[] = {{0, "A", "1", "0"}, {2, "B", "2", "250"}, {5, "A", "x", ""}};
    for (const auto& r : rows) {
        qobject_cast<QComboBox*>(seq->cellWidget(r.row, 0))->setCurrentText(r.file);
        seq->setItem(r.row, 1, new QTableWidgetItem(r.loop));
        seq->setItem(r.row, 2, new QTableWidgetItem(r.delay));
    }
    seq->setItem(1, 1, new QTableWidgetItem("7"));  // a row without a file is not kept
    w.ui.timeoutLineEdit->setText("900");
    w.SaveConfig();
    ASSERT_EQ(logLines(w).last(), "Save successfully!");

    w.ui.configComboBox->setEditText("A");
    selectConfig(w.ui.configComboBox, "quenmar_seq_bench");
    EXPECT_EQ(w.ui.stackedWidget->currentIndex(), 1);
    EXPECT_EQ(w.ui.timeoutLineEdit->text(), "900");
    // Starts from a blank table of three strings per row and patches the filled rows. Row 5 begins
    // at index 15, so its loop "x" is expected as "X" at 16 and its empty delay at 17.
    QStringList expected;
    for (int r = 0; r < seq->rowCount(); ++r)
        expected << "[]" << "" << "";
    for (const auto& r : rows) {
        expected[r.row * 3] = QStringLiteral("[%1]").arg(r.file);
        expected[r.row * 3 + 1] = QString(r.loop).toUpper();  // loaded in upper case
        expected[r.row * 3 + 2] = r.delay;
    }
    expected[4] = "";  // row 1 reloads without its loop
    EXPECT_EQ(tableTexts(seq), expected);
    EXPECT_EQ(seq->item(2, 1)->textAlignment(), int(Qt::AlignCenter));
    // The sequence rows offer image configurations only.
    auto* chooser = qobject_cast<QComboBox*>(seq->cellWidget(0, 0));
    for (int i = 0; i < chooser->count(); ++i)
        EXPECT_FALSE(chooser->itemText(i).startsWith("quenmar_seq"));
}

TEST_F(BenchWindow, SeveralPortsPageSavedAndReloadedGivesBackItsTable)
{
    // The variable belongs to the whole process, so the old value is put back at the end, after
    // the windows in the inner block are gone.
    const QByteArray before = qgetenv("SLEETWICK_EXTRA_PORTS");
    qputenv("SLEETWICK_EXTRA_PORTS", folder.path().toLocal8Bit() + "/ttyA:" + folder.path().toLocal8Bit() + "/ttyB");
    {
        Dorvek w;
        QTableWidget* t = w.ui.multiRegTable;
        auto port = [&](int row) { return qobject_cast<QComboBox*>(t->cellWidget(row, 0)); };
        // The rows below select entries 1 and 2 of the port boxes, so the boxes need at least
        // three entries.
        ASSERT_GE(port(1)->count(), 3);
        w.ui.multiFwToutLine->setText("1500");
        w.ui.multiBaudRateBox->setCurrentIndex(3);
        w.ui.multiStopBitsBox->setCurrentIndex(1);
        w.ui.multiParityBox->setCurrentIndex(2);
        const struct {
            int row;
            int port;  // entry of the PORT box
            const char* cells[4];
        } rows[] = {{0, -1, {"5000", "1", "", "ab"}}, {1, 2, {"5100", "2", "5104", "3"}}, {3, 1, {"", "", "", ""}}};
        for (const auto& r : rows) {
            // Row 0 carries -1 and keeps whatever its box already shows; its cells are still
            // expected back in full.
            if (r.port >= 0)
                port(r.row)->setCurrentIndex(r.port);
            for (int c = 0; c < 4; ++c)
                t->setItem(r.row, c + 1, new QTableWidgetItem(r.cells[c]));
        }
        t->setItem(2, 1, new QTableWidgetItem("6000"));  // no port chosen: not loaded back
        // Read back from the table, so "ab" in row 0 is already "AB" in this list.
        const QStringList saved = tableTexts(t);
        w.ui.multiFwCfgBox->setEditText("bench");
        w.SaveMultiConfig();
        ASSERT_EQ(logLines(w).last(), "Save successfully!");
        EXPECT_TRUE(QFile::exists("config/bench.multi.ini"));

        w.ui.multiFwClrBtn->click();
        w.ui.multiFwToutLine->clear();
        w.ui.multiBaudRateBox->setCurrentIndex(0);
        selectConfig(w.ui.multiFwCfgBox, "bench");
        QStringList expected = saved;
        // Five columns per row make this row 2, column 1: the 6000 typed without a port is the one
        // cell expected to be lost.
        expected[2 * 5 + 1] = "";
        EXPECT_EQ(tableTexts(t), expected);
        EXPECT_EQ(t->item(0, 4)->text(), "AB");
        EXPECT_EQ(w.ui.multiFwToutLine->text(), "1500");
        EXPECT_EQ(w.ui.multiBaudRateBox->currentIndex(), 3);
        EXPECT_EQ(w.ui.multiStopBitsBox->currentIndex(), 1);
        EXPECT_EQ(w.ui.multiParityBox->currentIndex(), 2);
        EXPECT_EQ(w.ui.multiHexParser->toPlainText(), "filePath is empty");

        // The single-port page does not list the several-ports file, and refuses its name.
        Dorvek again;
        EXPECT_EQ(again.ui.configComboBox->findText("bench.multi"), -1);
        EXPECT_NE(again.ui.multiFwCfgBox->findText("bench"), -1);
    }
    qputenv("SLEETWICK_EXTRA_PORTS", before);
}

TEST_F(BenchWindow, SaveIntoAnUnwritableFolderFailsAndKeepsTheOldFile)
{
    Dorvek w;
    w.ui.configComboBox->setEditText("job");
    w.ui.timeoutLineEdit->setText("100");
    w.SaveConfig();
    const QByteArray before = readAll("config/job.ini");
    ASSERT_FALSE(before.isEmpty());
    w.ui.timeoutLineEdit->setText("200");
    // Locked only after the first save, so that there is an old file whose bytes can be compared.
    UnwritableFolder locked("config");
    if (!locked.active())
        GTEST_SKIP() << "this file system lets the test write into a locked folder";
    // The name exists already, so the save asks before it replaces. Without a Yes it would end at
    // the question and never reach the failing write.
    ModalAnswer yes = answerQuestion(QMessageBox::Yes);
    w.SaveConfig();
    EXPECT_TRUE(yes.answered());
    EXPECT_TRUE(logLines(w).last().startsWith("Save failed: ")) << logLines(w).last().toStdString();
    EXPECT_EQ(logLines(w).count("Save successfully!"), 1);  // the first save only
    EXPECT_EQ(readAll("config/job.ini"), before);
}

TEST_F(BenchWindow, ReplacingAsksAndANoKeepsTheOldFile)
{
    Dorvek w;
    w.ui.configComboBox->setEditText("job");
    w.ui.timeoutLineEdit->setText("100");
    w.SaveConfig();
    const QByteArray before = readAll("config/job.ini");
    w.ui.timeoutLineEdit->setText("200");
    {
        // The block ends this answer before the Yes below is prepared, so two answers never wait
        // for the same question.
        ModalAnswer no = answerQuestion(QMessageBox::No);
        w.SaveConfig();
        EXPECT_TRUE(no.answered());
    }
    EXPECT_EQ(logLines(w).last(), "Save failed: File name repeat!");
    EXPECT_EQ(readAll("config/job.ini"), before);
    {
        ModalAnswer yes = answerQuestion(QMessageBox::Yes);
        w.SaveConfig();
        EXPECT_TRUE(yes.answered());
    }
    EXPECT_EQ(logLines(w).last(), "Save successfully!");
    EXPECT_TRUE(readAll("config/job.ini").contains("timeout=200"));
    // findText returns the first match, so it can equal the last index only when no earlier entry
    // has the same name.
    EXPECT_EQ(w.ui.configComboBox->findText("job"), w.ui.configComboBox->count() - 1);  // listed once
}

TEST_F(BenchWindow, RefusedNamesSayWhyAndWriteNothing)
{
    Dorvek w;
    const struct {
        QComboBox* box;
        const char* name;
        const char* line;
    } cases[] = {
        {w.ui.configComboBox, "", "Save failed: File name is NULL!"},
        {w.ui.configComboBox, "../escape", "Save failed: File name must not contain a path separator!"},
        {w.ui.configComboBox, "..", "Save failed: File name must not contain \"..\"!"},
        {w.ui.configComboBox, "bench.multi",
         "Save failed: File name must not end with \".multi\", the several-ports page uses it!"},
        {w.ui.multiFwCfgBox, "", "Save failed: File name is NULL!"},
        {w.ui.multiFwCfgBox, "a\\b", "Save failed: File name must not contain a path separator!"},
    };
    for (const auto& c : cases) {
        // Counted before the attempt, so a refused name that still slipped into the list would
        // show.
        const int entries = c.box->count();
        c.box->setEditText(c.name);
        (c.box == w.ui.configComboBox ? w.ui.saveConfigBtn : w.ui.multiFwSaveBtn)->click();
        EXPECT_EQ(logLines(w).last(), c.line) << c.name;
        EXPECT_EQ(c.box->count(), entries) << c.name;
    }
    // "../escape" taken from the config folder would land here, one level up. The next check also
    // holds when config does not exist, since listing a missing folder gives nothing.
    EXPECT_FALSE(QFile::exists("escape.ini"));
    EXPECT_TRUE(QDir("config").entryList(QDir::Files).isEmpty());
}

TEST_F(BenchWindow, EnterOnANewNameKeepsThePage)
{
    Dorvek w;
    w.ui.timeoutLineEdit->setText("123");
    w.ui.imgWriteTable->setItem(0, 1, new QTableWidgetItem("kept.bin"));
    w.ui.configComboBox->setEditText("fresh");
    // Return in an editable combo box can add the typed text as an entry and select it, which
    // looks like picking a configuration. No file of that name exists, so the page must stay as it
    // is.
    pressKey(w.ui.configComboBox->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(w.ui.configComboBox->currentText(), "fresh");
    EXPECT_EQ(w.ui.timeoutLineEdit->text(), "123");
    EXPECT_EQ(w.ui.imgWriteTable->item(0, 1)->text(), "kept.bin");
    // The empty entry only puts back the default time-out.
    w.ui.configComboBox->setCurrentIndex(0);
    EXPECT_EQ(w.ui.timeoutLineEdit->text(), "4000");
    EXPECT_EQ(w.ui.imgWriteTable->item(0, 1)->text(), "kept.bin");
}

TEST_F(BenchWindow, EditedCellsAreNormalisedByTable)
{
    Dorvek w;
    const int centre = int(Qt::AlignCenter);
    // Hex columns of the register and several-ports tables turn to upper case and are centred, as
    // "5a0f" to "5A0F". The sequence table only centres, so "3x" keeps its case, and the path
    // column and the image table are left alone.
    const struct {
        QTableWidget* table;
        int column;
        const char* typed;
        const char* shown;
        bool centred;
    } cases[] = {
        {w.ui.regWriteTable, 3, "5a0f", "5A0F", true},  {w.ui.regWriteTable, 4, "ab", "AB", true},
        {w.ui.regWriteTable, 1, "path/a.at", "path/a.at", false},
        {w.ui.multiRegTable, 1, "ff", "FF", true},      {w.ui.multiRegTable, 2, "c0", "C0", true},
        {w.ui.seqSetTable, 1, "3x", "3x", true},        {w.ui.seqSetTable, 2, "ab", "ab", true},
        {w.ui.imgWriteTable, 3, "9000a", "9000a", false},
    };
    for (const auto& c : cases) {
        // Putting a new item into the table makes it report a change, and that signal alone has to
        // start the normalising: nothing else is called before the check.
        c.table->setItem(1, c.column, new QTableWidgetItem(c.typed));
        QTableWidgetItem* item = c.table->item(1, c.column);
        EXPECT_EQ(item->text(), c.shown) << c.table->objectName().toStdString() << c.column;
        EXPECT_EQ(item->textAlignment() == centre, c.centred) << c.table->objectName().toStdString() << c.column;
    }
}

TEST_F(BenchWindow, RegisterRowTypeDecidesItsEditableCells)
{
    Dorvek w;
    QTableWidget* t = w.ui.regWriteTable;
    auto type = [&](int row) { return qobject_cast<QComboBox*>(t->cellWidget(row, 0)); };
    auto editable = [&](int row, int column) { return bool(t->item(row, column)->flags() & Qt::ItemIsEditable); };
    // Row 0 has MAC as a fourth entry at index 3, while row 1 offers three types.
    ASSERT_EQ(type(0)->count(), 4);
    EXPECT_EQ(type(0)->itemText(3), "MAC");
    EXPECT_EQ(type(1)->count(), 3);
    for (int c = 1; c < 5; ++c)
        EXPECT_FALSE(editable(2, c));
    EXPECT_EQ(t->item(2, 1)->background().color(), QColor("#F0F0F0"));

    // The steps build on each other and their order matters: a blank type after MAC keeps the line
    // edit, while a blank type after AT finds none to keep.
    const struct {
        const char* type;
        bool cells[4];  // PATH, SIZE, ADDRESS, VALUE editable
        bool macEditor;
    } steps[] = {
        {"MAC", {false, false, false, false}, true}, {"", {false, false, false, false}, true},  // the editor stays
        {"MT", {false, false, true, true}, false},   {"AT", {true, true, true, false}, false},
        {"", {false, false, false, false}, false},
    };
    for (const auto& s : steps) {
        type(0)->setCurrentText(s.type);
        // cells[0] belongs to column 1. Column 4 is left out while the line edit sits there,
        // because the editable flag describes the item and not the widget on top of it.
        for (int c = 1; c < 5; ++c)
            if (!(c == 4 && s.macEditor)) {
                EXPECT_EQ(editable(0, c), s.cells[c - 1]) << s.type << c;
            }
        EXPECT_EQ(qobject_cast<QLineEdit*>(t->cellWidget(0, 4)) != nullptr, s.macEditor) << s.type;
    }
    // A blank table writes nothing and says so instead of claiming success.
    w.ui.flashCfgTab->setCurrentIndex(0);
    // Relies on the last step above having left row 0 blank; a type left there would give the
    // write something to do.
    EXPECT_EQ(w.writeRegisterTable(), Dorvek::kNothingWritten);
    EXPECT_EQ(logLines(w).last(), "No registers written: every row of the register table is blank.");
}

TEST_F(BenchWindow, TableMenusClearARowOrTheWholeTable)
{
    Dorvek w;
    QTableWidget* reg = w.ui.regWriteTable;
    auto type = [&](int row) { return qobject_cast<QComboBox*>(reg->cellWidget(row, 0)); };
    type(1)->setCurrentText("MT");
    reg->item(1, 3)->setText("5000");
    reg->item(1, 4)->setText("1");
    type(2)->setCurrentText("MT");
    reg->item(2, 3)->setText("5004");

    // No current row: "Clear Row" changes nothing.
    QMenu* menu = openMenu(w, reg);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuRow, -1);
    actionOf(menu, "Clear Row")->trigger();
    EXPECT_EQ(type(1)->currentText(), "MT");

    // The row to clear follows the current cell, not the place of the click: openMenu sends the
    // same point (5, 5) each time, yet row 1 is the one cleared.
    reg->setCurrentCell(1, 3);
    menu = openMenu(w, reg);
    actionOf(menu, "Clear Row")->trigger();
    EXPECT_EQ(type(1)->currentIndex(), 0);
    for (int c = 1; c < 5; ++c)
        EXPECT_TRUE(reg->item(1, c)->text().isEmpty());
    EXPECT_EQ(reg->item(2, 3)->text(), "5004");

    // The current cell is still in row 1, so the emptied row 2 shows that this action ignores the
    // current row.
    menu = openMenu(w, reg);
    actionOf(menu, "Clear All")->trigger();
    EXPECT_EQ(type(2)->currentIndex(), 0);
    EXPECT_TRUE(reg->item(2, 3)->text().isEmpty());

    QTableWidget* img = w.ui.imgWriteTable;
    img->setCellWidget(0, 0, w.ResetTypeComboBox());
    img->setItem(0, 1, new QTableWidgetItem("a.bin"));
    img->setCurrentCell(0, 1);
    menu = openMenu(w, img);
    actionOf(menu, "Clear Row")->trigger();
    // Image rows lose their widget and items altogether, so null is expected. Register rows keep
    // both and are only emptied, and sequence rows lose the items but still have a combo box
    // afterwards.
    EXPECT_EQ(img->cellWidget(0, 0), nullptr);
    EXPECT_EQ(img->item(0, 1), nullptr);

    QTableWidget* seq = w.ui.seqSetTable;
    seq->setItem(3, 1, new QTableWidgetItem("2"));
    menu = openMenu(w, seq);
    actionOf(menu, "Clear All")->trigger();
    EXPECT_EQ(seq->item(3, 1), nullptr);
    EXPECT_NE(qobject_cast<QComboBox*>(seq->cellWidget(3, 0)), nullptr);

    // The several-ports table has no menu.
    const int menus = w.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size();
    QMetaObject::invokeMethod(w.ui.multiRegTable, "customContextMenuRequested", Q_ARG(QPoint, QPoint(1, 1)));
    EXPECT_EQ(w.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), menus);
}

TEST_F(BenchWindow, LogMenuCopiesTheSelectionAndTheWindowCopyEntryNothing)
{
    Dorvek w;
    w.toolHelper.log(w.ui, "alpha beta");
    // A known text is put on the clipboard first, so an unwanted copy would be noticed.
    QApplication::clipboard()->setText("before");
    w.ui.action_Copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    // find returns a cursor with the match selected. Making it the log's cursor gives the menu a
    // selection of exactly "alpha" and not the whole line.
    w.ui.logger->setTextCursor(w.ui.logger->document()->find("alpha"));
    QMenu* menu = openMenu(w, w.ui.logger);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(texts, QStringList({"Copy", "|", "Clear All"}));
    actionOf(menu, "Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha");

    menu = openMenu(w, w.ui.debugger);
    ASSERT_NE(menu, nullptr);
    // The text is set after the menu was opened, which shows that the clearing happens when the
    // action is triggered.
    w.ui.debugger->setPlainText("x");
    actionOf(menu, "Clear All")->trigger();
    EXPECT_TRUE(w.ui.debugger->toPlainText().isEmpty());
}

TEST_F(BenchWindow, PathPickerFillsTheRowOrKeepsItWhenCancelled)
{
    Dorvek w;
    const QString file = writeFile("image.bin", QByteArray(4096, 'x'));
    QTableWidget* img = w.ui.imgWriteTable;
    {
        // Only column 1 opens the picker. The other four columns are tried with an answer
        // prepared, which must still be unused at the end.
        ModalAnswer none = chooseFile(QString());
        for (int c : {0, 2, 3, 4})
            QMetaObject::invokeMethod(img, "cellDoubleClicked", Q_ARG(int, 1), Q_ARG(int, c));
        EXPECT_FALSE(none.answered());
    }
    {
        ModalAnswer pick = chooseFile(file);
        QMetaObject::invokeMethod(img, "cellDoubleClicked", Q_ARG(int, 1), Q_ARG(int, 1));
        EXPECT_TRUE(pick.answered());
    }
    EXPECT_EQ(img->item(1, 1)->text(), file);
    // The size is filled in from the chosen file in hex, so 4096 bytes show as 1000.
    EXPECT_EQ(img->item(1, 2)->text(), "1000");
    EXPECT_EQ(img->item(1, 2)->textAlignment(), int(Qt::AlignCenter));
    ASSERT_NE(qobject_cast<QComboBox*>(img->cellWidget(1, 0)), nullptr);
    EXPECT_EQ(qobject_cast<QComboBox*>(img->cellWidget(1, 0))->itemText(0), "M0");
    EXPECT_EQ(logLines(w).last(), "Selected file: " + file);
    {
        // Row 1 is filled by now, so a cancel that blanked the row or stored an empty path would
        // be seen in the text check below.
        ModalAnswer cancel = chooseFile(QString());
        QMetaObject::invokeMethod(img, "cellDoubleClicked", Q_ARG(int, 1), Q_ARG(int, 1));
        EXPECT_TRUE(cancel.answered());
    }
    EXPECT_EQ(logLines(w).last(), "File does not exist!");
    EXPECT_EQ(img->item(1, 1)->text(), file);

    // The path fields keep their path when their dialog is cancelled.
    w.ui.hexFileLineEdit->setText("/keep/app.hex");
    w.ui.multiHexFileLine->setText("/keep/multi.hex");
    for (QLineEdit* field : {w.ui.hexFileLineEdit, w.ui.multiHexFileLine}) {
        // Each double click opens its own dialog, so each field gets its own answer, and
        // answered() proves that the dialog really came up.
        ModalAnswer cancel = chooseFile(QString());
        doubleClick(field);
        EXPECT_TRUE(cancel.answered());
    }
    EXPECT_EQ(w.ui.hexFileLineEdit->text(), "/keep/app.hex");
    EXPECT_EQ(w.ui.multiHexFileLine->text(), "/keep/multi.hex");
    w.ui.batchCfgLine->setText("/keep/list.csv");
    {
        ModalAnswer cancel = chooseFile(QString());
        doubleClick(w.ui.batchCfgLine);
        EXPECT_TRUE(cancel.answered());
    }
    EXPECT_EQ(w.ui.batchCfgLine->text(), "/keep/list.csv");
}

TEST_F(BenchWindow, UpAndDownStayWithinTheCommandBoxes)
{
    Dorvek w;
    QComboBox* box = w.ui.cmdComboBox;  // "", "quit"
    // Up goes to the higher index and Down to the lower one, the reverse of a plain combo box. At
    // the ends the index stays: Up at 1 remains 1, and Down at 0 remains 0.
    const struct {
        int from;
        int key;
        int to;
    } cases[] = {{0, Qt::Key_Up, 1}, {1, Qt::Key_Up, 1}, {1, Qt::Key_Down, 0}, {0, Qt::Key_Down, 0}};
    for (const auto& c : cases) {
        box->setCurrentIndex(c.from);
        pressKey(box, c.key);
        EXPECT_EQ(box->currentIndex(), c.to) << c.from << " " << c.key;
    }
    // This is a combo box in spite of its name, so clear() removes its entries and leaves the
    // index at -1. Down must cope with that and not step below it.
    w.ui.cmdLineEdit->clear();
    pressKey(w.ui.cmdLineEdit, Qt::Key_Down);
    EXPECT_EQ(w.ui.cmdLineEdit->currentIndex(), -1);

    // Return sends from the box it is pressed in (here each send says what is missing).
    w.toolHelper.interactive = false;
    w.ui.cmdComboBox->setCurrentIndex(0);
    w.ui.uartTxLineEdit->clear();
    const struct {
        QWidget* target;
        const char* line;
    } sends[] = {{w.ui.cmdLineEdit, "Device not connected"},
                 {w.ui.cmdComboBox, "Please input the data"},
                 {w.ui.uartTxLineEdit, "Please input content!"}};
    for (const auto& c : sends) {
        // Captured separately for each key press, so a message can be tied to the box that
        // received the key.
        testing::internal::CaptureStdout();
        pressKey(c.target, Qt::Key_Return);
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(out.contains(c.line)) << c.target->objectName().toStdString() << ": " << out.toStdString();
    }
}

TEST_F(BenchWindow, ThreeQuickDoubleClicksOnTheStatusBarTogglePages)
{
    Dorvek w;
    // The third click switches the page and the count starts over: clicks 1 and 2 stay on page 0,
    // click 3 goes to page 1, and click 6 goes back to 0.
    const int expected[] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        doubleClick(w.ui.statusbar);
        EXPECT_EQ(w.ui.stackedDebugger->currentIndex(), expected[i]) << i;
    }
    // A slow click starts the count again.
    doubleClick(w.ui.statusbar);
    // Moves the stored time of the last click back by three seconds instead of waiting. The next
    // click then counts as the first of a new run, so two clicks leave page 0 and only the third
    // reaches page 1.
    statusClickTime = statusClickTime.addSecs(-3);
    doubleClick(w.ui.statusbar);
    doubleClick(w.ui.statusbar);
    EXPECT_EQ(w.ui.stackedDebugger->currentIndex(), 0);
    doubleClick(w.ui.statusbar);
    EXPECT_EQ(w.ui.stackedDebugger->currentIndex(), 1);
}

TEST_F(BenchWindow, ParsingPopupSetsTheDisplayOptions)
{
    Dorvek w;
    // The window creates the popup and is its parent, so the popup is deleted together with w and
    // the pointer must not be used after that.
    ASSERT_NE(parsingDialog, nullptr);
    EXPECT_EQ(parsingDialog->parent(), &w);
    EXPECT_EQ(parsingDialog->size(), QSize(354, 55));
    EXPECT_EQ(parsingDialog->ui.featureCheckBox->text(), "LE Feature");
    EXPECT_EQ(parsingDialog->ui.descriptionCheckBox->text(), "Description");
    parsingDialog->ui.featureCheckBox->setChecked(true);
    EXPECT_TRUE(showLeFeature);
    EXPECT_FALSE(showDescription);
    parsingDialog->ui.descriptionCheckBox->setChecked(true);
    parsingDialog->ui.featureCheckBox->setChecked(false);
    EXPECT_FALSE(showLeFeature);
    EXPECT_TRUE(showDescription);
    // Unchecked again because the two display flags are not members of the window and would carry
    // their value into later tests.
    parsingDialog->ui.descriptionCheckBox->setChecked(false);

    w.show();
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(w.ui.dbgMonitorCheckBox, &enter);
    EXPECT_TRUE(parsingDialog->isVisible());
    // The popup opens 12 pixels to the left of the check box and 60 above its top. With a height
    // of 55 that leaves a gap of 5 between the two.
    EXPECT_EQ(parsingDialog->pos(), w.ui.dbgMonitorCheckBox->mapToGlobal(QPoint(0, 0)) + QPoint(-12, -60));
    // Into the popup: it stays; leaving the popup hides it.
    QCursor::setPos(parsingDialog->geometry().center());
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(w.ui.dbgMonitorCheckBox, &leave);
    EXPECT_TRUE(parsingDialog->isVisible());
    QEvent leavePopup(QEvent::Leave);
    QApplication::sendEvent(parsingDialog, &leavePopup);
    EXPECT_FALSE(parsingDialog->isVisible());
    // Leaving the check box elsewhere hides it at once.
    QApplication::sendEvent(w.ui.dbgMonitorCheckBox, &enter);
    QCursor::setPos(parsingDialog->geometry().bottomRight() + QPoint(200, 200));
    QApplication::sendEvent(w.ui.dbgMonitorCheckBox, &leave);
    EXPECT_FALSE(parsingDialog->isVisible());
}

// Pictures of the bench pages for a look by hand, kept in the build tree: an
// image configuration loaded, and a loaded sequence configuration filling its page.
// The build also runs this test under xvfb-run on the X11 platform.
TEST_F(BenchWindow, ScreenshotsOfLoadedConfigurationAndSequencePage)
{
    const QString a = writeFile("app_a.bin", QByteArray(0x1A40, 'a'));
    const QString b = writeFile("app_b.bin", QByteArray(0x800, 'b'));
    {
        // This window saves both configurations and is gone before the pictured one is built, so
        // the lists of the later window can offer them.
        Dorvek setup;
        // Each pair holds the configuration name and the path of its image file.
        for (const auto& job : {std::make_pair(QStringLiteral("board_A"), a), std::make_pair(QStringLiteral("board_B"), b)}) {
            setup.ui.clearImgTable->click();
            setup.ui.imgWriteTable->setCellWidget(0, 0, setup.ResetTypeComboBox());
            setup.ui.imgWriteTable->setItem(0, 1, new QTableWidgetItem(job.second));
            setup.ui.imgWriteTable->setItem(0, 3, new QTableWidgetItem("9000"));
            setup.ui.imgWriteTable->setItem(0, 4, new QTableWidgetItem("1FFF4000"));
            qobject_cast<QComboBox*>(setup.ui.regWriteTable->cellWidget(0, 0))->setCurrentText("MAC");
            qobject_cast<QLineEdit*>(setup.ui.regWriteTable->cellWidget(0, 4))->setText("112233445566");
            setup.ui.configComboBox->setEditText(job.first);
            setup.SaveConfig();
        }
    }
    Dorvek w;
    w.resize(1366, 768);
    w.show();
    w.ui.flashTabWidget->setCurrentIndex(0);  // IMG: the loaded image table
    w.ui.flashCfgTab->setCurrentIndex(0);     // Single: the loaded register table
    selectConfig(w.ui.configComboBox, "board_A");
    ASSERT_EQ(w.ui.imgWriteTable->item(0, 1)->text(), a);
    // Lets pending layout and paint work finish, so the grabbed picture shows the loaded state.
    QApplication::processEvents();
    const QPixmap image = w.grab();
    ASSERT_FALSE(image.isNull());
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QString platform = QGuiApplication::platformName();
    // The platform name is part of the file name, so runs on different platforms keep separate
    // pictures.
    EXPECT_TRUE(image.save(QStringLiteral(SCREENSHOT_DIR "/sleetwick_bench_image_%1.png").arg(platform)));

    w.ui.configComboBox->setEditText("quenmar_seq_bench");
    QTableWidget* seq = w.ui.seqSetTable;
    const char* rows[][3] = {{"board_A", "1", "0"}, {"board_B", "2", "500"}, {"board_A", "1", "1000"}};
    for (int r = 0; r < 3; ++r) {
        qobject_cast<QComboBox*>(seq->cellWidget(r, 0))->setCurrentText(rows[r][0]);
        seq->setItem(r, 1, new QTableWidgetItem(rows[r][1]));
        seq->setItem(r, 2, new QTableWidgetItem(rows[r][2]));
    }
    w.SaveConfig();
    // Clears the image table and loads another configuration, so the sequence page has to be
    // reached again through loading and not just left open from the typing above.
    w.ui.clearImgTable->click();
    selectConfig(w.ui.configComboBox, "board_B");
    w.ui.configComboBox->addItem("quenmar_seq_bench");
    selectConfig(w.ui.configComboBox, "quenmar_seq_bench");
    ASSERT_EQ(w.ui.stackedWidget->currentIndex(), 1);
    ASSERT_EQ(qobject_cast<QComboBox*>(seq->cellWidget(1, 0))->currentText(), "board_B");
    QApplication::processEvents();
    const QPixmap sequence = w.grab();
    ASSERT_FALSE(sequence.isNull());
    EXPECT_GE(sequence.width(), 1000);
    EXPECT_TRUE(sequence.save(QStringLiteral(SCREENSHOT_DIR "/sleetwick_bench_sequence_%1.png").arg(platform)));
}

TEST_F(BenchWindow, PressesKeepAnUnchangedPortAndClearThePowerPreset)
{
    const QByteArray before = qgetenv("SLEETWICK_EXTRA_PORTS");
    qputenv("SLEETWICK_EXTRA_PORTS", folder.path().toLocal8Bit() + "/ttyA:" + folder.path().toLocal8Bit() + "/ttyB");
    {
        Dorvek w;
        auto press = [](QWidget* target) {
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        QComboBox* ports = w.ui.uartPortComboBox;
        ASSERT_GE(ports->count(), 2);
        // Takes the last entry, which cannot be entry 0 here, so a press that fell back to the
        // first port would be noticed.
        ports->setCurrentIndex(ports->count() - 1);
        const QString chosen = ports->currentText();
        press(ports);
        // Runs what the press has queued, then closes the list it may have opened, before the text
        // is compared.
        QApplication::processEvents();
        ports->hidePopup();
        EXPECT_EQ(ports->currentText(), chosen);

        // Any entry other than 0 will do; starting from 0, the reset could not be told from no
        // change.
        w.ui.rfFreqOffBox->setCurrentIndex(3);
        press(w.ui.rfPowerSlider);
        EXPECT_EQ(w.ui.rfFreqOffBox->currentIndex(), 0);
    }
    qputenv("SLEETWICK_EXTRA_PORTS", before);
}
