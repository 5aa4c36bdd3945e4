/*
 * Pins down the state of a freshly built main window: widget names and classes, combo box items,
 * tab and header texts, start values, menus, the folded port box and the minimum width. Each test
 * builds its own Dorvek once the fixture has made sure of an application object, then reads the
 * widgets through w.ui or finds them by object name. The larger checks are tables walked by one
 * loop, and small helpers turn a widget's texts into a QStringList so that one comparison covers
 * content and order. Two tests also show the window, one to save a picture and one to measure it.
 */
#include "app/Dorvek.h"
#include "app/ExtendedGroupBox.h"
#include "core/window/TableItems.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// GoogleTest builds a new fixture object for each test, so the folder exists before SetUp runs and
// outlives the Dorvek, which is local to the test body.
class MainWindowForm : public ::testing::Test
{
protected:
    // Qt aborts when a widget is built without a QApplication, so this has to run before the test
    // body creates its Dorvek.
    void SetUp() override { ensureApplication(); }
    ScratchFolder folder;
};

// Keeps the items in index order, so a comparison fails on a moved item as well as on a missing or
// extra one.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QStringList tabTexts(const QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

QStringList headerTexts(const QTableWidget* table)
{
    QStringList texts;
    // horizontalHeaderItem returns null for a column without a header item, so this helper needs
    // tables in which each column was given one.
    for (int c = 0; c < table->columnCount(); ++c)
        texts << table->horizontalHeaderItem(c)->text();
    return texts;
}

}  // namespace

TEST_F(MainWindowForm, WidgetsHaveTheirNamesAndClasses)
{
    Dorvek w;
    // className() names the most derived class declared with Q_OBJECT, so a row must give the
    // exact class: QGroupBox in the ExtendedGroupBox row would fail although it is a base class.
    // Object names can mislead here, as cmdLineEdit is a QComboBox.
    const struct {
        const char* name;
        const char* className;
    } table[] = {
        {"uartPortComboBox", "QComboBox"},   {"baudRateComboBox", "QComboBox"}, {"connectButton", "QPushButton"},
        {"logger", "QTextBrowser"},          {"debugger", "QTextBrowser"},     {"timeTickCheckBox", "QCheckBox"},
        {"timeoutLineEdit", "QLineEdit"},    {"eraTypeComboBox", "QComboBox"}, {"eraAddrLineEdit", "QLineEdit"},
        {"flashTabWidget", "QTabWidget"},    {"imgWriteTable", "QTableWidget"}, {"hexFileLineEdit", "QLineEdit"},
        {"startAddrLineEdit", "QLineEdit"},  {"baseAddrLineEdit", "QLineEdit"}, {"macLineEdit", "QLineEdit"},
        {"KeyLineEdit", "QLineEdit"},        {"flashCfgTab", "QTabWidget"},    {"cmdLineEdit", "QComboBox"},
        {"treeWidget", "QTreeWidget"},       {"rfCmdTable", "QTableWidget"},   {"stackedDebugger", "QStackedWidget"},
        {"toolBox", "QToolBox"},             {"rfFreqSlider", "QSlider"},      {"multiRegTable", "QTableWidget"},
        {"statusbar", "QStatusBar"},         {"splitter_2", "QSplitter"},      {"layoutWidget", "QWidget"},
        {"ExtendedGroupBox", "ExtendedGroupBox"},
    };
    for (const auto& row : table) {
        // The search goes through all levels of children. Asking for a plain QObject lets a widget
        // of the wrong class be found too, so the class check reports it instead of a missing
        // name.
        QObject* o = w.findChild<QObject*>(QLatin1String(row.name));
        // ASSERT leaves the test at a missing widget, because the next check dereferences the
        // pointer.
        ASSERT_NE(o, nullptr) << row.name;
        EXPECT_STREQ(o->metaObject()->className(), row.className) << row.name;
    }
    EXPECT_EQ(w.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Brackmoor"));
}

TEST_F(MainWindowForm, ComboBoxesHoldTheirItemsInOrderWithStartIndexes)
{
    Dorvek w;
    // The start index counts from 0 in the list beside it. Index 4 of baudRateComboBox and index 3
    // of multiBaudRateBox both mean 115200, because the second list lacks 1500000. Adding a rate
    // above 115200 therefore shifts the index that belongs in the row. A box without items, such
    // as cmdLineEdit, has the index -1.
    const struct {
        QComboBox* box;
        QStringList items;
        int current;
        bool editable;
    } table[] = {
        {w.ui.baudRateComboBox,
         {"1500000", "1000000", "500000", "250000", "115200", "76800", "38400", "9600", "other"}, 4, true},
        {w.ui.stopBitsComboBox, {"1", "2"}, 0, false},
        {w.ui.parityComboBox, {"No", "Even", "Odd"}, 0, false},
        {w.ui.eraTypeComboBox, {"512k", "Preserve", "256k", "4k", "32k", "64k"}, 0, true},
        {w.ui.multiEraTypeBox, {"512k", "256k", "4k", "32k", "64k"}, 0, true},
        {w.ui.multiBaudRateBox, {"1000000", "500000", "250000", "115200", "76800", "38400", "9600", "other"}, 3, true},
        {w.ui.multiStopBitsBox, {"1", "2"}, 0, true},
        {w.ui.multiParityBox, {"No", "Even", "Odd"}, 0, true},
        {w.ui.hexTypeBox, {"M0"}, 0, false},
        {w.ui.multiHexTypeBox, {"M0"}, 0, false},
        {w.ui.dbgFilterComboBox, {"ASCII", "HEX"}, 0, false},
        {w.ui.dbgFilterComboBox_debug, {"ASCII", "HEX"}, 0, false},
        {w.ui.uartTxBox, {"ASCII", "HEX", "FILE(ASCII)", "FILE(HEX)", "FILE(CMD)"}, 0, false},
        {w.ui.phyComboBox, {"BLE 1M", "BLE 2M", "BLE 500K", "BLE 125K", "ZigBee"}, 0, false},
        {w.ui.rfModeComboBox, {"TX_BURST_TEST", "TX_Single Tone", "TX_Modulation", "RX_BURST_TEST", "RX_AUTO"}, 0,
         false},
        {w.ui.rfFreqOffBox,
         {"(xdBm)", "EXTRA", "MAX", "MIN", "5dBm", "0dBm", "-5dBm", "-10dBm", "-15dBm", "-20dBm"}, 0, false},
        {w.ui.cmdComboBox, {"", "quit"}, 0, true},
        {w.ui.cfgFileComboBox, {" "}, 0, false},
        {w.ui.configComboBox, {""}, 0, true},  // no saved configuration yet
        {w.ui.multiFwCfgBox, {""}, 0, true},
        {w.ui.cmdLineEdit, {}, -1, true},
    };
    for (const auto& row : table) {
        // The rows hold bare pointers, so the object name is what tells a reader which box failed.
        const QString name = row.box->objectName();
        EXPECT_EQ(itemsOf(row.box), row.items) << name.toStdString();
        EXPECT_EQ(row.box->currentIndex(), row.current) << name.toStdString();
        EXPECT_EQ(row.box->isEditable(), row.editable) << name.toStdString();
    }
}

TEST_F(MainWindowForm, PagesTabsAndTablesStartAsDocumented)
{
    Dorvek w;
    EXPECT_EQ(tabTexts(w.ui.tabWidget), QStringList({"Flash_Writer", "RF_CMD", "RF_QuickSet", "Multi_FW"}));
    EXPECT_EQ(w.ui.tabWidget->currentIndex(), 0);
    EXPECT_EQ(tabTexts(w.ui.flashTabWidget), QStringList({"IMG", "HEX"}));
    // Index 1 is the second page, so the window opens on HEX, not on IMG.
    EXPECT_EQ(w.ui.flashTabWidget->currentIndex(), 1);
    EXPECT_EQ(tabTexts(w.ui.flashCfgTab), QStringList({"Single", "Batch"}));
    // Here too the second page, Batch, is the one on show at the start.
    EXPECT_EQ(w.ui.flashCfgTab->currentIndex(), 1);
    EXPECT_EQ(w.ui.stackedWidget->currentIndex(), 0);
    EXPECT_EQ(w.ui.stackedDebugger->currentIndex(), 0);
    // Checking the page as well as the index catches a page inserted in front of page_log, which
    // the index alone would miss.
    EXPECT_EQ(w.ui.stackedDebugger->currentWidget(), w.ui.page_log);
    EXPECT_EQ(w.ui.toolBox->itemText(0), QStringLiteral("Uart Debug"));

    // The spaces around the header texts belong to the expected strings, since the comparison is
    // exact. rfCmdTable starts without rows but already has its three headers.
    const struct {
        QTableWidget* table;
        int rows;
        QStringList headers;
    } tables[] = {
        {w.ui.imgWriteTable, 16, {"TYPE", "PATH", "  SIZE  ", " FLA_ADDR ", " RUN_ADDR "}},
        {w.ui.regWriteTable, 16, {"TYPE", "PATH", "  SIZE  ", "   ADDRESS   ", "              VALUE              "}},
        {w.ui.seqSetTable, 16, {"FILE", "  LOOP  ", "  DELAY(ms)  "}},
        {w.ui.multiRegTable, 17, {"  PORT  ", "  ADDRESS  ", "     VALUE     ", "  ADDRESS  ", "     VALUE     "}},
        {w.ui.rfCmdTable, 0, {"field", "length", "value"}},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(t.table->rowCount(), t.rows) << t.table->objectName().toStdString();
        EXPECT_EQ(headerTexts(t.table), t.headers) << t.table->objectName().toStdString();
    }
}

TEST_F(MainWindowForm, TextsAndStartValuesAreTheQuotedOnes)
{
    Dorvek w;
    // The texts are read while the table is being built, so they show the window right after its
    // constructor. Some fields hold hexadecimal: the length "25" stands for 37, which is the value
    // expected of rfLenSlider below. The frequency field is decimal, with "12" matching both the
    // slider's 12 and the 2426MHz label.
    const struct {
        QString actual;
        const char* expected;
    } table[] = {
        {w.ui.connectButton->text(), "Connect"},        {w.ui.autoChkButton->text(), "AutoCheck"},
        {w.ui.udtBdButton->text(), "Update"},           {w.ui.eraseAllBtn->text(), "Erase"},
        {w.ui.writeImgBtn->text(), "Write"},            {w.ui.fctChangeButton->text(), "fct_Mode"},
        {w.ui.readFlashButton->text(), "Read"},         {w.ui.clearBufBtn->text(), "ClearBuf"},
        {w.ui.bufClearButton->text(), "CLR RxBuf"},     {w.ui.cfgEditButton->text(), "EditFile"},
        {w.ui.flashCfgResetBtn->text(), "Reload"},      {w.ui.multiConBtn->text(), "Multi-Connect"},
        {w.ui.timeTickCheckBox->text(), "TimeTic"},     {w.ui.dbgMonitorCheckBox->text(), "Auto parsing"},
        {w.ui.filterLineBox->text(), "Filter CR/LF"},   {w.ui.uartTxLoopCkBox->text(), "Loop(ms)"},
        {w.ui.tpcalManuCheckBox->text(), "MANU"},       {w.ui.flaReChkBox->text(), "Repeat"},
        {w.ui.uartInfoTitle->text(), "UART INFO:"},     {w.ui.uartInfoLabel->text(), "Not Connected"},
        {w.ui.timeoutLineEdit->text(), "4000"},         {w.ui.multiFwToutLine->text(), "4000"},
        {w.ui.timeoutLineEdit->placeholderText(), "ms"}, {w.ui.cfgNumLine->placeholderText(), "e.g. 1-5, 8"},
        {w.ui.startAddrLineEdit->text(), "9000"},       {w.ui.multiFwAddrLine->text(), "9000"},
        {w.ui.baseAddrLineEdit->text(), "1FFF4000"},    {w.ui.uartRxFeedLine->text(), "0"},
        {w.ui.uartRxTimeout->text(), "1000"},           {w.ui.uartTxLoopLine->text(), "500"},
        {w.ui.rfFreqLineEdit->text(), "12"},            {w.ui.rfLenLineEdit->text(), "25"},
        {w.ui.rfPowerLineEdit->text(), "A"},            {w.ui.chnFreqLabel->text(), "(2426MHz)"},
        {w.ui.dbgFilterComboBox_debug->toolTip(), "<html><head/><body><p>Just for Rx</p></body></html>"},
        {w.ui.groupBox->title(), "Log"},                {w.ui.macLineEdit->text(), ""},
    };
    // A failure prints both texts but no widget name, so the expected text is the way back to the
    // row.
    for (const auto& row : table)
        EXPECT_EQ(row.actual, QLatin1String(row.expected));

    EXPECT_FALSE(w.ui.rfTpCalSlider->isEnabled());
    EXPECT_FALSE(w.ui.rfTpCalLineEdit->isEnabled());
    // This field is disabled and read-only at once, so enabling it does not by itself let a user
    // type into it.
    EXPECT_FALSE(w.ui.startAddrLineEdit->isEnabled());
    EXPECT_TRUE(w.ui.startAddrLineEdit->isReadOnly());
    EXPECT_TRUE(w.ui.multiFwAddrLine->isReadOnly());
    // With NoFocus neither a click nor the Tab key gives the two text panes the keyboard focus.
    EXPECT_EQ(w.ui.logger->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.ui.debugger->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(w.ui.timeTickCheckBox->isChecked());
    EXPECT_EQ(w.ui.rfFreqSlider->value(), 12);
    EXPECT_EQ(w.ui.rfLenSlider->value(), 37);
    // 31 is 1F in hexadecimal, the highest power value the slider can show.
    EXPECT_EQ(w.ui.rfPowerSlider->maximum(), 31);
}

TEST_F(MainWindowForm, RetranslateResetsEveryComboBoxToItsFirstItem)
{
    Dorvek w;
    // The constructor leaves both boxes on 115200, and this call moves them back to item 0. Code
    // that retranslates a running window has to select the wanted entries again afterwards.
    w.ui.retranslateUi(&w);
    EXPECT_EQ(w.ui.baudRateComboBox->currentText(), QStringLiteral("1500000"));
    EXPECT_EQ(w.ui.multiBaudRateBox->currentText(), QStringLiteral("1000000"));
}

TEST_F(MainWindowForm, MenusHoldTheirEntriesInOrder)
{
    Dorvek w;
    // A submenu appears among the actions as an entry that carries the submenu's title. A
    // separator is written as "|", so that its place in the order can be checked like that of a
    // named entry.
    auto texts = [](QMenu* menu) {
        QStringList t;
        for (QAction* a : menu->actions())
            t << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return t;
    };
    EXPECT_EQ(texts(w.ui.menuFile), QStringList({"Open", "New"}));
    EXPECT_EQ(texts(w.ui.menuOpen), QStringList({"Program File"}));
    EXPECT_EQ(texts(w.ui.menuNew), QStringList({"File"}));
    EXPECT_EQ(texts(w.ui.menuEdit), QStringList({"Edit", "Copy", "Paste"}));
    EXPECT_EQ(texts(w.ui.menu_Setting), QStringList({"Configuration"}));
    EXPECT_EQ(texts(w.ui.menuHelp), QStringList({"About us", "|"}));
    // toString() uses the portable format by default, so the text is "Ctrl+C" whatever the
    // platform's own notation is.
    EXPECT_EQ(w.ui.action_Copy->shortcut().toString(), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(w.ui.action_Paste->shortcut().toString(), QStringLiteral("Ctrl+V"));
    EXPECT_EQ(w.ui.menuBar->actions().size(), 4);
}

TEST_F(MainWindowForm, PortBarLivesFoldedInTheCollapsibleBoxAboveTheLog)
{
    Dorvek w;
    // findChild also accepts derived classes, so the ExtendedGroupBox is found through its base
    // class, which is enough for title and check state.
    auto* box = w.findChild<QGroupBox*>(QStringLiteral("ExtendedGroupBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("UART Setting"));
    // Item 0 of the vertical layout is its topmost entry, which puts the box above the rest of the
    // log column.
    EXPECT_EQ(w.ui.verticalLayout_log->itemAt(0)->widget(), box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(w.ui.connectButton->isHidden());
    // isAncestorOf looks through all levels, so the port box may sit in a container inside the
    // group box.
    EXPECT_TRUE(box->isAncestorOf(w.ui.uartPortComboBox));
}

TEST_F(MainWindowForm, WindowRendersToAnImage)
{
    Dorvek w;
    w.show();
    // Showing only queues part of the layout and paint work. Running the events now lets the
    // window reach its real size before the picture is taken.
    QApplication::processEvents();
    // grab() renders the widget itself and does not copy from a screen, so it works on an
    // off-screen platform too.
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 1000);
    // save() does not create folders, so the target folder is made first. SCREENSHOT_DIR must be a
    // string literal, because it is joined to the file name at compile time.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(SCREENSHOT_DIR "/sleetwick_window.png")));  // for a look by hand
}

TEST_F(MainWindowForm, WindowFitsAScreen1366PixelsWideWithThePortBarUnfolded)
{
    Dorvek w;
    // The exact class is needed here because onChecked is not a member of QGroupBox.
    auto* box = w.findChild<ExtendedGroupBox*>(QStringLiteral("ExtendedGroupBox"));
    ASSERT_NE(box, nullptr);
    // QGroupBox::setChecked emits toggled but not clicked, so checking the box from code does not
    // fully stand in for a user's click.
    box->setChecked(true);
    box->onChecked(true);  // as a click on its title does
    w.show();
    QApplication::processEvents();
    EXPECT_FALSE(w.ui.connectButton->isHidden());
    // The minimum size hint is the least width the layouts ask for, so a value above 1366 would
    // push the window past the edge of such a screen.
    EXPECT_LE(w.minimumSizeHint().width(), 1366);
    // Every page's layout fits too, not only the page on show.
    for (int i = 0; i < w.ui.tabWidget->count(); ++i) {
        // The events run after each switch, so that pending layout requests are dealt with before
        // the hint is read again.
        w.ui.tabWidget->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_LE(w.minimumSizeHint().width(), 1366) << w.ui.tabWidget->tabText(i).toStdString();
    }
}
