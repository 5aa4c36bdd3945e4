/*
 * Builds the widget tree of a main window for flashing devices and testing their radio over a
 * UART, then gives it texts and starting selections. The helpers at the top create, name and style
 * widgets; setupUi arranges them into tabs, stacked pages, a splitter and menus and keeps the
 * pointers in members of the Ui class. It then calls retranslateUi, which reads those members to
 * set captions, combo box entries and default field values. The order matters: widgets first, then
 * texts, then starting indexes, and the connection of slots by object name last.
 */
#include "app/MainWindowForm.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPalette>

namespace {

// The caller names T and P is deduced, so a bare nullptr does not compile as parent; pages without
// a parent pass static_cast<QWidget*>(nullptr). A non-null parent owns the result, and its type
// decides what else happens: a layout made here becomes the main layout of that widget, so use it
// once per widget, and a child widget of a QSplitter is placed in the splitter at once, in order
// of creation.
template <class T, class P>
T* make(P* parent, const char* name)
{
    T* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Makes a row with no parent, meant for nesting. Nothing owns it until the caller passes it to
// addLayout. Use make<QHBoxLayout> with a widget instead when the row is to be that widget's main
// layout.
QHBoxLayout* hbox(const char* name)
{
    QHBoxLayout* l = new QHBoxLayout();
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Follows the same contract as hbox: the column has no owner until it is nested in another layout.
QVBoxLayout* vbox(const char* name)
{
    QVBoxLayout* l = new QVBoxLayout();
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Also without an owner until nested. Rows and columns are not declared up front; the grid grows
// to fit the cell numbers passed to addWidget, addLayout and addItem.
QGridLayout* grid(const char* name)
{
    QGridLayout* l = new QGridLayout();
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Push buttons share one rounded style and differ by background colour.
QString buttonStyle(const char* rgb, bool tall)
{
    // Both values go in through one two-argument arg call, so inserted text is not scanned again
    // for markers. With kGreen and tall false the sheet holds padding:5px and
    // background-color:rgb(170, 255, 127). With tall true the padding is 10px above and below and
    // 5px at the sides.
    return QStringLiteral("QPushButton{border-radius:8px;padding:%1;background-color:rgb(%2);"
                          "font: 75 8pt \"Verdana\";}\n"
                          "QPushButton:hover{border:1px solid rgb(0, 85, 255);}")
        .arg(tall ? QStringLiteral("10px 5px") : QStringLiteral("5px"), QLatin1String(rgb));
}

// Each colour is the text that goes between the brackets of rgb(), so it must stay three
// comma-separated numbers from 0 to 255. A typing error here shows up when Qt parses the style
// sheet at run time, not when compiling. Pink is used for the clear buttons; green marks write,
// send and start among others, and orange erase and end.
const char* const kGreen = "170, 255, 127";
const char* const kOrange = "255, 190, 143";
const char* const kPink = "255, 170, 255";
const char* const kCyan = "170, 255, 255";

// A sheet set on the button itself takes precedence over the window-wide one from setupUi. Calling
// this again replaces the button's whole sheet, so extra rules for one button must be part of the
// same string.
void styleButton(QPushButton* b, const char* rgb, bool tall = false)
{
    b->setStyleSheet(buttonStyle(rgb, tall));
}

// Starts from the default palette and overrides the roles that matter for a log. Colours are set
// per group: Active applies while the window has focus, Inactive while another window has it, and
// Disabled when the widget is switched off. Roles not named here keep their default.
QPalette logPalette()
{
    QPalette p;
    const QColor text(3, 35, 154);
    // Blue text goes to the two enabled groups; the disabled group gets its grey separately below,
    // so a disabled view is recognisable.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setColor(g, QPalette::Text, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    // The background is the same light grey in all three groups, so the view does not flicker
    // between shades when the window loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, QColor(240, 240, 240));
        p.setColor(g, QPalette::ButtonText, g == QPalette::Disabled ? QColor(120, 120, 120) : QColor(170, 0, 0));
        p.setColor(g, QPalette::Shadow, QColor(170, 255, 255));
    }
    p.setColor(QPalette::Active, QPalette::Highlight, QColor(51, 153, 255));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(51, 153, 255));
    // The selection changes to a light cyan when the window is inactive, which is why its text
    // colour below turns almost black: white would be hard to read on it.
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(85, 255, 255));
    p.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(1, 9, 2));
    return p;
}

// Gives the UART info title black text on white, with the same white in all three groups and grey
// text when disabled. It sets roles for frames and tool tips as well, so the label depends little
// on the system theme.
QPalette infoTitlePalette()
{
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool dis = g == QPalette::Disabled;
        p.setColor(g, QPalette::WindowText, dis ? QColor(127, 127, 127) : QColor(Qt::black));
        p.setColor(g, QPalette::Text, dis ? QColor(127, 127, 127) : QColor(Qt::black));
        p.setColor(g, QPalette::ButtonText, dis ? QColor(127, 127, 127) : QColor(Qt::black));
        p.setColor(g, QPalette::Shadow, Qt::black);
        // These seven roles are all background or highlight shades and share one value. A role
        // added to this list becomes white in the disabled group too.
        for (QPalette::ColorRole r : {QPalette::Button, QPalette::Light, QPalette::Midlight,
                                      QPalette::BrightText, QPalette::Base, QPalette::Window,
                                      QPalette::AlternateBase})
            p.setColor(g, r, Qt::white);
        p.setColor(g, QPalette::Dark, QColor(127, 127, 127));
        p.setColor(g, QPalette::Mid, QColor(170, 170, 170));
        p.setColor(g, QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(g, QPalette::ToolTipText, Qt::black);
    }
    return p;
}

// Used by both live views, logger and debugger, so a change here alters the two together. The
// palette is assigned whole, replacing one set on the view earlier.
void setupLogView(QTextBrowser* view)
{
    view->setFont(QFont(QStringLiteral("Consolas")));
    // Without a focus policy the view does not take the keyboard when it is clicked or reached
    // with Tab, so typing stays in the input field that was in use.
    view->setFocusPolicy(Qt::NoFocus);
    // A permanently visible bar keeps the text area at a constant width. If it appeared on demand,
    // the lines already shown would wrap anew once the log outgrew the view.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setAutoFillBackground(true);
    view->setPalette(logPalette());
}

// Prepares a view for generated summaries: grey background and an empty document with a default
// font. It replaces the view's content, so call it before filling the view.
void setupSummaryView(QTextBrowser* view, int pointSize, const char* family)
{
    view->setFont(QFont(QLatin1String(family)));
    // Works on a copy of the view's own palette, so the roles other than Base stay as they were.
    // The setColor overload without a group sets the colour for active, inactive and disabled
    // alike.
    QPalette p = view->palette();
    p.setColor(QPalette::Base, QColor(240, 240, 240));
    view->setPalette(p);
    // The family is given twice, once as widget font and once in the body style. The chained arg
    // calls fill the lowest marker first: with 9 and "Consolas", %1 becomes Consolas and %2pt
    // becomes 9pt. Swapping the two calls would put the number in the place of the family.
    view->setHtml(QStringLiteral("<html><head/><body style=\" font-family:'%1'; font-size:%2pt;\"></body></html>")
                      .arg(QLatin1String(family))
                      .arg(pointSize));
}

// Builds a horizontal slider from 0 to max. The starting value should lie in that range, because
// QSlider silently clamps anything outside it.
QSlider* slider(QWidget* parent, const char* name, int max, int value)
{
    QSlider* s = make<QSlider>(parent, name);
    s->setOrientation(Qt::Horizontal);
    // The range is set before the value, since setValue clamps against the range in force at that
    // moment and a new slider ends at 99. A start of 120 with a max of 200 would otherwise end up
    // as 99.
    s->setRange(0, max);
    s->setSingleStep(1);
    // Page steps equal single steps, so a click in the groove or Page Up moves by one as well.
    // With the default page step of 10, a slider with a max of 3 would jump straight to its end.
    s->setPageStep(1);
    s->setValue(value);
    s->setMinimumWidth(120);
    s->setMaximumWidth(320);
    return s;
}

// Narrow, right-aligned field that sits beside a slider. It is not linked to the slider here; its
// text comes from retranslateUi.
QLineEdit* rfField(QWidget* parent, const char* name)
{
    QLineEdit* e = make<QLineEdit>(parent, name);
    e->setMinimumWidth(60);
    e->setMaximumWidth(80);
    e->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return e;
}

// Caption at the left of an RF row. Only a maximum size is set, so the layout may still make it
// smaller.
QLabel* rowLabel(QWidget* parent, const char* name)
{
    QLabel* l = make<QLabel>(parent, name);
    l->setMaximumSize(150, 40);
    return l;
}

// Label shown to the right of an RF row, in a grid column of its own so that the units line up
// below each other.
QLabel* unitLabel(QWidget* parent, const char* name)
{
    QLabel* l = make<QLabel>(parent, name);
    l->setMinimumWidth(80);
    l->setMaximumWidth(100);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Replaces the entries instead of adding to them, so retranslateUi can run repeatedly without
// producing duplicates. Clearing also drops the current selection, and the first entry added to
// the empty box becomes the current one; code that wants another entry must select it afterwards.
// The texts are looked up in the "MainWindow" context and appear unchanged when no translation
// exists.
void setItems(QComboBox* box, std::initializer_list<const char*> items)
{
    box->clear();
    for (const char* item : items)
        box->addItem(QCoreApplication::translate("MainWindow", item));
}

}  // namespace

namespace Ui {

// Call once per window, before anything else uses the members. The parameter hides the class name
// inside this function, so MainWindow here means the window passed in. Widgets hang below that
// window in the object tree and are deleted with it, so the members must not be used after the
// window is gone.
void MainWindow::setupUi(QMainWindow* MainWindow)
{
    // A name chosen by the caller is kept.
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(1561, 965);
    MainWindow->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    // Set before the children exist, but Qt passes it down to them as well, except where a widget
    // sets a font of its own.
    MainWindow->setFont(QFont(QStringLiteral("Verdana")));
    // Applies to each QPushButton below the window, so a button without a styleButton call, such
    // as readFlashButton, still turns out green with 5px padding.
    MainWindow->setStyleSheet(buttonStyle(kGreen, false));
    MainWindow->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // Holds the addresses of the members, not their values, since the actions do not exist yet and
    // the loop below writes them through these pointers. Several names differ by an underscore
    // alone, such as actionCopy and action_Copy, and stand for separate actions.
    QAction** actions[] = {&actionOpenProject, &actionOpenScript, &actionOpenCmdList, &actionNewScript,
                           &actionNewCmdList, &actionNewProject, &actionCopy, &actionPaste,
                           &action_Device_Setting, &actionTest, &actionConnect_Device, &actionAddScripts,
                           &actionAddCmdList, &actionOpen_Project, &actionConfiguration,
                           &actionEdit_Project_File, &actionAddFiles, &actionHelp, &actionMemory_Watch,
                           &actionRegister_Search, &action_Copy, &action_Paste, &actionOpenSysFile,
                           &actionNewSysFile, &actionEditSysFile, &actionConfig, &actionOpenHelp,
                           &actionAbout_us, &actionAbout};
    // Runs parallel to the array above: entry i names action i. Both lists must keep the same
    // order and length, because the loop takes its bound from the first one and would read past
    // the end of a shorter name list.
    const char* actionNames[] = {"actionOpenProject", "actionOpenScript", "actionOpenCmdList", "actionNewScript",
                                 "actionNewCmdList", "actionNewProject", "actionCopy", "actionPaste",
                                 "action_Device_Setting", "actionTest", "actionConnect_Device", "actionAddScripts",
                                 "actionAddCmdList", "actionOpen_Project", "actionConfiguration",
                                 "actionEdit_Project_File", "actionAddFiles", "actionHelp", "actionMemory_Watch",
                                 "actionRegister_Search", "action_Copy", "action_Paste", "actionOpenSysFile",
                                 "actionNewSysFile", "actionEditSysFile", "actionConfig", "actionOpenHelp",
                                 "actionAbout_us", "actionAbout"};
    // Creating an action does not make it visible. It belongs to the window from here on and
    // appears in a menu only through the addAction calls near the end of this function.
    for (size_t i = 0; i < sizeof(actions) / sizeof(actions[0]); ++i)
        *actions[i] = make<QAction>(MainWindow, actionNames[i]);

    centralwidget = make<QWidget>(MainWindow, "centralwidget");
    // Main layout of the central widget. Its two rows are filled near the end: the splitter in row
    // 0 and the UART info line in row 1.
    gridLayout_4 = make<QGridLayout>(centralwidget, "gridLayout_4");

    // Bottom row (moved into the status bar by the window later)
    horizontalLayout_31 = hbox("horizontalLayout_31");
    uartInfoTitle = make<QLabel>(centralwidget, "uartInfoTitle");
    uartInfoTitle->setMaximumHeight(40);
    uartInfoTitle->setMargin(0);
    uartInfoTitle->setPalette(infoTitlePalette());
    horizontalLayout_31->addWidget(uartInfoTitle);
    uartInfoLabel = make<QLabel>(centralwidget, "uartInfoLabel");
    uartInfoLabel->setMaximumHeight(45);
    horizontalLayout_31->addWidget(uartInfoLabel);

    // The splitter places its children in the order they are created, without any addWidget call.
    // The tab widget therefore has to come before layoutWidget to stand on the left, with the port
    // and log panel on the right.
    splitter = make<QSplitter>(centralwidget, "splitter");
    splitter->setOrientation(Qt::Horizontal);
    splitter->setHandleWidth(6);
    splitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle{border:1px dashed grey;margin-left:6px;margin-right:6px;}"));
    tabWidget = make<QTabWidget>(splitter, "tabWidget");
    tabWidget->setTabShape(QTabWidget::Rounded);
    tabWidget->setMaximumWidth(2000);

    // ---- Page 0: Flash_Writer ----
    flash_writer_tab = make<QWidget>(static_cast<QWidget*>(nullptr), "flash_writer_tab");
    // The page has no parent yet; addTab gives it one further down. The widgets of the page can be
    // built on it beforehand, as they are parented to the page itself.
    verticalLayout_8 = make<QVBoxLayout>(flash_writer_tab, "verticalLayout_8");
    verticalLayout_8->setContentsMargins(18, 9, 9, 9);
    // Uses rows 4 and 5 of an eight-column grid; the unused rows above take no height. Row 4 holds
    // the configuration box across columns 0 to 4, then timeout, save and clear. Row 5 starts at
    // column 1 and ends with erase and write, so those two sit right below save and clear.
    gridLayout_3 = grid("gridLayout_3");
    horizontalLayout_21 = hbox("horizontalLayout_21");
    // A margin of -1 means not set. For a nested layout like this one that comes out as 0, so only
    // the left side is indented by 10 pixels.
    horizontalLayout_21->setContentsMargins(10, -1, -1, -1);
    label_19 = make<QLabel>(flash_writer_tab, "label_19");
    label_19->setMaximumWidth(80);
    horizontalLayout_21->addWidget(label_19);
    configComboBox = make<QComboBox>(flash_writer_tab, "configComboBox");
    configComboBox->setEditable(true);
    horizontalLayout_21->addWidget(configComboBox);
    gridLayout_3->addLayout(horizontalLayout_21, 4, 0, 1, 5);
    horizontalLayout_30 = hbox("horizontalLayout_30");
    label_30 = make<QLabel>(flash_writer_tab, "label_30");
    horizontalLayout_30->addWidget(label_30);
    timeoutLineEdit = make<QLineEdit>(flash_writer_tab, "timeoutLineEdit");
    timeoutLineEdit->setFixedWidth(110);
    horizontalLayout_30->addWidget(timeoutLineEdit);
    gridLayout_3->addLayout(horizontalLayout_30, 4, 5, 1, 1);
    saveConfigBtn = make<QPushButton>(flash_writer_tab, "saveConfigBtn");
    saveConfigBtn->setMinimumWidth(100);
    styleButton(saveConfigBtn, kCyan);
    gridLayout_3->addWidget(saveConfigBtn, 4, 6, 1, 1);
    clearImgTable = make<QPushButton>(flash_writer_tab, "clearImgTable");
    clearImgTable->setMinimumWidth(100);
    styleButton(clearImgTable, kPink);
    gridLayout_3->addWidget(clearImgTable, 4, 7, 1, 1);
    fctChangeButton = make<QPushButton>(flash_writer_tab, "fctChangeButton");
    styleButton(fctChangeButton, kCyan);
    gridLayout_3->addWidget(fctChangeButton, 5, 1, 1, 1);
    // Gets no colour of its own and takes the window-wide button style.
    readFlashButton = make<QPushButton>(flash_writer_tab, "readFlashButton");
    gridLayout_3->addWidget(readFlashButton, 5, 2, 1, 1);
    readAddrLineEdit = make<QLineEdit>(flash_writer_tab, "readAddrLineEdit");
    gridLayout_3->addWidget(readAddrLineEdit, 5, 3, 1, 1);
    horizontalLayout_28 = hbox("horizontalLayout_28");
    label_31 = make<QLabel>(flash_writer_tab, "label_31");
    label_31->setMaximumWidth(110);
    horizontalLayout_28->addWidget(label_31);
    eraTypeComboBox = make<QComboBox>(flash_writer_tab, "eraTypeComboBox");
    eraTypeComboBox->setEditable(true);
    eraTypeComboBox->setFixedWidth(80);
    horizontalLayout_28->addWidget(eraTypeComboBox);
    gridLayout_3->addLayout(horizontalLayout_28, 5, 4, 1, 1);
    horizontalLayout_5 = hbox("horizontalLayout_5");
    label_5 = make<QLabel>(flash_writer_tab, "label_5");
    label_5->setStyleSheet(QString());
    horizontalLayout_5->addWidget(label_5);
    eraAddrLineEdit = make<QLineEdit>(flash_writer_tab, "eraAddrLineEdit");
    eraAddrLineEdit->setFixedWidth(110);
    horizontalLayout_5->addWidget(eraAddrLineEdit);
    gridLayout_3->addLayout(horizontalLayout_5, 5, 5, 1, 1);
    eraseAllBtn = make<QPushButton>(flash_writer_tab, "eraseAllBtn");
    eraseAllBtn->setMinimumWidth(100);
    styleButton(eraseAllBtn, kOrange);
    gridLayout_3->addWidget(eraseAllBtn, 5, 6, 1, 1);
    writeImgBtn = make<QPushButton>(flash_writer_tab, "writeImgBtn");
    writeImgBtn->setMinimumWidth(100);
    styleButton(writeImgBtn, kGreen);
    gridLayout_3->addWidget(writeImgBtn, 5, 7, 1, 1);
    // The page asks for extra height in the ratio 1:2:1 for these controls, the stacked widget and
    // the command row, as far as minimum and maximum sizes allow.
    verticalLayout_8->addLayout(gridLayout_3, 1);

    // Holds two alternative middle parts of the page, of which one is visible at a time: index 0
    // is page with the image and configuration tabs, index 1 is page_2 with the sequence table.
    // The index follows the order of the addWidget calls.
    stackedWidget = make<QStackedWidget>(flash_writer_tab, "stackedWidget");
    stackedWidget->setMaximumWidth(2000);
    page = make<QWidget>(static_cast<QWidget*>(nullptr), "page");
    verticalLayout_10 = make<QVBoxLayout>(page, "verticalLayout_10");
    // This is the main layout of a page, so -1 here gives the margin of the widget style; the
    // right side alone is forced to 0.
    verticalLayout_10->setContentsMargins(-1, -1, 0, -1);
    flashTabWidget = make<QTabWidget>(page, "flashTabWidget");
    flashTabWidget->setTabShape(QTabWidget::Triangular);
    flashTabWidget->setMinimumWidth(700);
    // The height limit of 350 lets the configuration tabs below take the space when the window
    // grows.
    flashTabWidget->setMaximumSize(2000, 350);
    tab = make<QWidget>(static_cast<QWidget*>(nullptr), "tab");
    gridLayout_2 = make<QGridLayout>(tab, "gridLayout_2");
    imgWriteTable = make<QTableWidget>(tab, "imgWriteTable");
    // Text too long for a cell is shortened at its start, so the end of it stays readable. For a
    // long path that keeps the file name in view.
    imgWriteTable->setTextElideMode(Qt::ElideLeft);
    gridLayout_2->addWidget(imgWriteTable, 0, 0, 1, 1);
    // Tabs are added with empty titles. retranslateUi sets them by looking up the page with
    // indexOf, so changing the tab order does not mix up the titles, though it does affect the
    // starting indexes at the end of setupUi.
    flashTabWidget->addTab(tab, QString());
    tab_2 = make<QWidget>(static_cast<QWidget*>(nullptr), "tab_2");
    verticalLayout_3 = make<QVBoxLayout>(tab_2, "verticalLayout_3");
    horizontalLayout_4 = hbox("horizontalLayout_4");
    hexTypeBox = make<QComboBox>(tab_2, "hexTypeBox");
    hexTypeBox->setMinimumWidth(60);
    hexTypeBox->setMaximumWidth(80);
    horizontalLayout_4->addWidget(hexTypeBox);
    hexFileLineEdit = make<QLineEdit>(tab_2, "hexFileLineEdit");
    horizontalLayout_4->addWidget(hexFileLineEdit);
    label = make<QLabel>(tab_2, "label");
    horizontalLayout_4->addWidget(label);
    startAddrLineEdit = make<QLineEdit>(tab_2, "startAddrLineEdit");
    // Disabled and read-only are separate states. Enabling the field later still does not let the
    // user type in it until the read-only flag is cleared too; setText from code works in either
    // state.
    startAddrLineEdit->setEnabled(false);
    startAddrLineEdit->setReadOnly(true);
    startAddrLineEdit->setMinimumWidth(60);
    startAddrLineEdit->setMaximumWidth(100);
    horizontalLayout_4->addWidget(startAddrLineEdit);
    label_run = make<QLabel>(tab_2, "label_run");
    horizontalLayout_4->addWidget(label_run);
    // Stands beside the RUN_ADDR caption, while startAddrLineEdit stands beside FLA_ADDR. Unlike
    // that field, this one can be edited from the start.
    baseAddrLineEdit = make<QLineEdit>(tab_2, "baseAddrLineEdit");
    baseAddrLineEdit->setMaximumWidth(100);
    horizontalLayout_4->addWidget(baseAddrLineEdit);
    verticalLayout_3->addLayout(horizontalLayout_4);
    hexParser = make<QTextBrowser>(tab_2, "hexParser");
    hexParser->setMinimumHeight(200);
    // Puts an empty styled document into the view, which later output then replaces or extends.
    setupSummaryView(hexParser, 9, "Consolas");
    verticalLayout_3->addWidget(hexParser);
    flashTabWidget->addTab(tab_2, QString());
    verticalLayout_10->addWidget(flashTabWidget);

    // The lower tab widget of the same page: index 0 is the register table titled Single, index 1
    // the view titled Batch with the path, line, MAC and key fields.
    flashCfgTab = make<QTabWidget>(page, "flashCfgTab");
    flashCfgTab->setTabShape(QTabWidget::Triangular);
    flashCfgTab->setMinimumWidth(200);
    config_reg = make<QWidget>(static_cast<QWidget*>(nullptr), "config_reg");
    verticalLayout_13 = make<QVBoxLayout>(config_reg, "verticalLayout_13");
    regWriteTable = make<QTableWidget>(config_reg, "regWriteTable");
    verticalLayout_13->addWidget(regWriteTable);
    flashCfgTab->addTab(config_reg, QString());
    csv_reg = make<QWidget>(static_cast<QWidget*>(nullptr), "csv_reg");
    verticalLayout_14 = make<QVBoxLayout>(csv_reg, "verticalLayout_14");
    horizontalLayout_12 = hbox("horizontalLayout_12");
    label_3 = make<QLabel>(csv_reg, "label_3");
    horizontalLayout_12->addWidget(label_3);
    batchCfgLine = make<QLineEdit>(csv_reg, "batchCfgLine");
    horizontalLayout_12->addWidget(batchCfgLine);
    label_2 = make<QLabel>(csv_reg, "label_2");
    horizontalLayout_12->addWidget(label_2);
    cfgNumLine = make<QLineEdit>(csv_reg, "cfgNumLine");
    cfgNumLine->setFixedWidth(160);
    horizontalLayout_12->addWidget(cfgNumLine);
    flaReChkBox = make<QCheckBox>(csv_reg, "flaReChkBox");
    // Right-to-left direction puts the check mark to the right of its text. Nothing else about the
    // box changes.
    flaReChkBox->setLayoutDirection(Qt::RightToLeft);
    horizontalLayout_12->addWidget(flaReChkBox);
    flashCfgResetBtn = make<QPushButton>(csv_reg, "flashCfgResetBtn");
    flashCfgResetBtn->setMinimumWidth(106);
    styleButton(flashCfgResetBtn, kCyan);
    horizontalLayout_12->addWidget(flashCfgResetBtn);
    verticalLayout_14->addLayout(horizontalLayout_12);
    horizontalLayout_49 = hbox("horizontalLayout_49");
    label_26 = make<QLabel>(csv_reg, "label_26");
    horizontalLayout_49->addWidget(label_26);
    macLineEdit = make<QLineEdit>(csv_reg, "macLineEdit");
    macLineEdit->setMaximumWidth(150);
    horizontalLayout_49->addWidget(macLineEdit);
    // A spacer is a layout item and not a QObject, so it can have neither a parent nor an object
    // name and is created without make. addItem hands it over to the layout, which deletes it.
    horizontalSpacer_mac = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_49->addItem(horizontalSpacer_mac);
    label_43 = make<QLabel>(csv_reg, "label_43");
    horizontalLayout_49->addWidget(label_43);
    KeyLineEdit = make<QLineEdit>(csv_reg, "KeyLineEdit");
    KeyLineEdit->setMinimumWidth(330);
    horizontalLayout_49->addWidget(KeyLineEdit);
    verticalLayout_14->addLayout(horizontalLayout_49);
    csvParser = make<QTextBrowser>(csv_reg, "csvParser");
    csvParser->setMinimumHeight(102);
    csvParser->setMaximumHeight(1000);
    setupSummaryView(csvParser, 9, "Consolas");
    verticalLayout_14->addWidget(csvParser);
    flashCfgTab->addTab(csv_reg, QString());
    verticalLayout_10->addWidget(flashCfgTab);
    stackedWidget->addWidget(page);

    page_2 = make<QWidget>(static_cast<QWidget*>(nullptr), "page_2");
    gridLayout_9 = make<QGridLayout>(page_2, "gridLayout_9");
    groupBox_12 = make<QGroupBox>(page_2, "groupBox_12");
    gridLayout_8 = make<QGridLayout>(groupBox_12, "gridLayout_8");
    seqSetTable = make<QTableWidget>(groupBox_12, "seqSetTable");
    // Shortened at the left, like the cells of imgWriteTable.
    seqSetTable->setTextElideMode(Qt::ElideLeft);
    gridLayout_8->addWidget(seqSetTable, 0, 0, 1, 1);
    gridLayout_9->addWidget(groupBox_12, 0, 0, 1, 1);
    stackedWidget->addWidget(page_2);
    verticalLayout_8->addWidget(stackedWidget, 2);

    // Command row at the foot of the page. It lies outside the stacked widget, so it stays visible
    // whichever of the two pages is shown.
    horizontalLayout_24 = hbox("horizontalLayout_24");
    label_25 = make<QLabel>(flash_writer_tab, "label_25");
    label_25->setMaximumWidth(120);
    horizontalLayout_24->addWidget(label_25);
    cmdComboBox = make<QComboBox>(flash_writer_tab, "cmdComboBox");
    cmdComboBox->setEditable(true);
    horizontalLayout_24->addWidget(cmdComboBox);
    hexSendCheckBox = make<QCheckBox>(flash_writer_tab, "hexSendCheckBox");
    horizontalLayout_24->addWidget(hexSendCheckBox);
    sendCmdBtn = make<QPushButton>(flash_writer_tab, "sendCmdBtn");
    sendCmdBtn->setMinimumWidth(100);
    styleButton(sendCmdBtn, kGreen);
    horizontalLayout_24->addWidget(sendCmdBtn);
    clearBufBtn = make<QPushButton>(flash_writer_tab, "clearBufBtn");
    clearBufBtn->setMinimumWidth(100);
    styleButton(clearBufBtn, kPink);
    horizontalLayout_24->addWidget(clearBufBtn);
    verticalLayout_8->addLayout(horizontalLayout_24, 1);
    tabWidget->addTab(flash_writer_tab, QString());

    // ---- Page 1: RF_CMD ----
    cmdTab = make<QWidget>(static_cast<QWidget*>(nullptr), "cmdTab");
    // Three rows from top to bottom: choice of the configuration file, the vertical splitter and
    // the command line.
    gridLayout = make<QGridLayout>(cmdTab, "gridLayout");
    horizontalLayout_3 = hbox("horizontalLayout_3");
    cfgFileComboBox = make<QComboBox>(cmdTab, "cfgFileComboBox");
    horizontalLayout_3->addWidget(cfgFileComboBox);
    cfgEditButton = make<QPushButton>(cmdTab, "cfgEditButton");
    cfgEditButton->setFixedWidth(80);
    styleButton(cfgEditButton, kCyan);
    horizontalLayout_3->addWidget(cfgEditButton);
    gridLayout->addLayout(horizontalLayout_3, 0, 0, 1, 1);
    // Stacks its three children in the order of creation: tree, command table, comment view. They
    // are parented to the splitter, so no layout call for them is needed.
    splitter_2 = make<QSplitter>(cmdTab, "splitter_2");
    splitter_2->setOrientation(Qt::Vertical);
    treeWidget = make<QTreeWidget>(splitter_2, "treeWidget");
    // Header text set here is not touched by retranslateUi and therefore does not change with the
    // language.
    treeWidget->headerItem()->setText(0, QStringLiteral("1"));
    treeWidget->header()->setDefaultSectionSize(40);
    rfCmdTable = make<QTableWidget>(splitter_2, "rfCmdTable");
    commentTextBrowser = make<QTextBrowser>(splitter_2, "commentTextBrowser");
    setupSummaryView(commentTextBrowser, 9, "Verdana");
    gridLayout->addWidget(splitter_2, 1, 0, 1, 1);
    horizontalLayout = hbox("horizontalLayout");
    // An editable combo box, in spite of its name: read the typed text with currentText, not text.
    cmdLineEdit = make<QComboBox>(cmdTab, "cmdLineEdit");
    cmdLineEdit->setEditable(true);
    // The box takes focus on a click but is skipped when moving through the page with Tab.
    cmdLineEdit->setFocusPolicy(Qt::ClickFocus);
    horizontalLayout->addWidget(cmdLineEdit);
    dbgMonitorCheckBox = make<QCheckBox>(cmdTab, "dbgMonitorCheckBox");
    dbgMonitorCheckBox->setMaximumWidth(240);
    horizontalLayout->addWidget(dbgMonitorCheckBox);
    sendButton = make<QPushButton>(cmdTab, "sendButton");
    sendButton->setFixedWidth(80);
    styleButton(sendButton, kGreen);
    horizontalLayout->addWidget(sendButton);
    bufClearButton = make<QPushButton>(cmdTab, "bufClearButton");
    bufClearButton->setFixedWidth(80);
    styleButton(bufClearButton, kPink);
    horizontalLayout->addWidget(bufClearButton);
    gridLayout->addLayout(horizontalLayout, 2, 0, 1, 1);
    tabWidget->addTab(cmdTab, QString());

    // ---- Page 2: RF_QuickSet ----
    quick_set_tab = make<QWidget>(static_cast<QWidget*>(nullptr), "quick_set_tab");
    verticalLayout_16 = make<QVBoxLayout>(quick_set_tab, "verticalLayout_16");
    groupBox_13 = make<QGroupBox>(quick_set_tab, "groupBox_13");
    groupBox_13->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_34 = make<QHBoxLayout>(groupBox_13, "horizontalLayout_34");
    groupBox_14 = make<QGroupBox>(groupBox_13, "groupBox_14");
    groupBox_14->setAlignment(Qt::AlignCenter);
    groupBox_14->setFlat(false);
    groupBox_14->setCheckable(false);
    // The sheet covers the group box and everything inside it. Its QLabel rule therefore also
    // reaches the captions and unit labels created further down with g14 as parent.
    groupBox_14->setStyleSheet(QStringLiteral(
        "QGroupBox{background-color:rgb(246, 246, 246);border:1px dashed;}\nQLabel{min-width:120px;}"));
    verticalLayout_5 = make<QVBoxLayout>(groupBox_14, "verticalLayout_5");
    // Column 1 carries the rows with caption, slider and field, column 2 the unit and column 3
    // extra controls. Columns 0 and 4 hold nothing but spacers, which push the block to the
    // middle.
    gridLayout_6 = grid("gridLayout_6");
    gridLayout_6->setContentsMargins(0, 0, 0, 0);
    gridLayout_6->setSizeConstraint(QLayout::SetNoConstraint);
    QWidget* g14 = groupBox_14;

    horizontalLayout_10 = hbox("horizontalLayout_10");
    label_13 = rowLabel(g14, "label_13");
    // Shared by later widgets of this page, including the two result boxes, so a change here
    // alters them together. Each setFont call takes its own copy.
    QFont bold;
    bold.setBold(true);
    bold.setWeight(75);
    label_13->setFont(bold);
    horizontalLayout_10->addWidget(label_13);
    phyComboBox = make<QComboBox>(g14, "phyComboBox");
    phyComboBox->setMinimumWidth(120);
    phyComboBox->setMaximumWidth(132);
    horizontalLayout_10->addWidget(phyComboBox);
    horizontalSpacer_phy = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_10->addItem(horizontalSpacer_phy);
    label_11 = rowLabel(g14, "label_11");
    label_11->setFont(bold);
    horizontalLayout_10->addWidget(label_11);
    rfModeComboBox = make<QComboBox>(g14, "rfModeComboBox");
    rfModeComboBox->setMinimumWidth(198);
    rfModeComboBox->setMaximumWidth(206);
    horizontalLayout_10->addWidget(rfModeComboBox);
    gridLayout_6->addLayout(horizontalLayout_10, 0, 1, 1, 1);

    // Describes one slider row. Widgets are given as addresses of the members, because the loop
    // below creates the objects and stores them through these pointers; plain pointers would copy
    // values that are not set yet.
    struct RfRow {
        QHBoxLayout** layout;
        const char* layoutName;
        QLabel** label;
        const char* labelName;
        QSlider** slider;
        const char* sliderName;
        int max, value;
        QLineEdit** field;
        const char* fieldName;
        QLabel** unit;
        const char* unitName;
    };
    // The order decides the position in the grid: the first entry lands in row 1, the last in row
    // 6. The start values must match the field texts in retranslateUi, as nothing here links them:
    // 37 is shown as 25 in hexadecimal, 10 as A, and the frequency offset starts at 10, the middle
    // of 0 to 20, with the text 0.
    const RfRow rows[] = {
        {&horizontalLayout_11, "horizontalLayout_11", &label_7, "label_7", &rfFreqSlider, "rfFreqSlider", 39, 12,
         &rfFreqLineEdit, "rfFreqLineEdit", &chnFreqLabel, "chnFreqLabel"},
        {&horizontalLayout_13, "horizontalLayout_13", &label_14, "label_14", &rfLenSlider, "rfLenSlider", 63, 37,
         &rfLenLineEdit, "rfLenLineEdit", &label_15, "label_15"},
        {&horizontalLayout_14, "horizontalLayout_14", &label_9, "label_9", &rfPktSlider, "rfPktSlider", 3, 0,
         &rfPktLineEdit, "rfPktLineEdit", &label_16, "label_16"},
        {&horizontalLayout_9, "horizontalLayout_9", &label_6, "label_6", &rfFreqOffSlider, "rfFreqOffSlider", 20,
         10, &rfFreqOffLineEdit, "rfFreqOffLineEdit", &label_21, "label_21"},
        {&horizontalLayout_15, "horizontalLayout_15", &label_10, "label_10", &rfPowerSlider, "rfPowerSlider", 31,
         10, &rfPowerLineEdit, "rfPowerLineEdit", &label_17, "label_17"},
        {&horizontalLayout_8, "horizontalLayout_8", &label_12, "label_12", &rfTpCalSlider, "rfTpCalSlider", 63, 0,
         &rfTpCalLineEdit, "rfTpCalLineEdit", &label_20, "label_20"},
    };
    // Row 0 is taken by the PHY and mode boxes.
    int gridRow = 1;
    for (const RfRow& r : rows) {
        *r.layout = hbox(r.layoutName);
        *r.label = rowLabel(g14, r.labelName);
        (*r.layout)->addWidget(*r.label);
        *r.slider = slider(g14, r.sliderName, r.max, r.value);
        (*r.layout)->addWidget(*r.slider);
        *r.field = rfField(g14, r.fieldName);
        (*r.layout)->addWidget(*r.field);
        // The unit is kept out of this row layout and gets its own grid column, so the units align
        // even though each row divides its width by itself.
        gridLayout_6->addLayout(*r.layout, gridRow, 1, 1, 1);
        *r.unit = unitLabel(g14, r.unitName);
        gridLayout_6->addWidget(*r.unit, gridRow, 2, 1, 1);
        ++gridRow;
    }
    // Replaces the limits from unitLabel for this one label, 90 instead of 80 at the least. It has
    // to follow the loop, which creates the label.
    chnFreqLabel->setMinimumWidth(90);
    chnFreqLabel->setMaximumWidth(100);
    rfFreqOffSlider->setTickPosition(QSlider::NoTicks);
    // Slider and field of the TX_TPCAL row start disabled, in step with tpcalManuCheckBox, which
    // starts unchecked.
    rfTpCalSlider->setEnabled(false);
    rfTpCalLineEdit->setEnabled(false);
    horizontalSpacer_pkt0 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_6->addItem(horizontalSpacer_pkt0, 3, 0, 1, 1);
    horizontalSpacer_pkt4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_6->addItem(horizontalSpacer_pkt4, 3, 4, 1, 1);
    // Placed in row 5, which is the TX power row, not the frequency offset row its name suggests.
    // Its entries are power levels. Reordering the row table means moving this box too.
    rfFreqOffBox = make<QComboBox>(g14, "rfFreqOffBox");
    rfFreqOffBox->setToolTipDuration(0);
    gridLayout_6->addWidget(rfFreqOffBox, 5, 3, 1, 1);
    // Row 6 belongs to TX_TPCAL, the last entry of the row table, so this box stands beside the
    // controls it is captioned for.
    tpcalManuCheckBox = make<QCheckBox>(g14, "tpcalManuCheckBox");
    tpcalManuCheckBox->setFont(bold);
    tpcalManuCheckBox->setLayoutDirection(Qt::RightToLeft);
    tpcalManuCheckBox->setStyleSheet(QStringLiteral("padding-left:-1px;"));
    gridLayout_6->addWidget(tpcalManuCheckBox, 6, 3, 1, 1);
    // Spare height is shared 1:3:1 between the rows 0, 1 and 4. The others keep a stretch of 0 and
    // stay near their natural height.
    gridLayout_6->setRowStretch(0, 1);
    gridLayout_6->setRowStretch(1, 3);
    gridLayout_6->setRowStretch(4, 1);
    verticalLayout_5->addLayout(gridLayout_6);
    horizontalLayout_51 = hbox("horizontalLayout_51");
    // Expanding spacers on both sides keep the start and end buttons centred, while each button is
    // limited to 300 pixels.
    horizontalSpacer_start = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_51->addItem(horizontalSpacer_start);
    txStartBtn = make<QPushButton>(g14, "txStartBtn");
    txStartBtn->setMaximumWidth(300);
    styleButton(txStartBtn, kGreen, true);
    horizontalLayout_51->addWidget(txStartBtn);
    txEndBtn = make<QPushButton>(g14, "txEndBtn");
    txEndBtn->setMaximumWidth(300);
    styleButton(txEndBtn, kOrange, true);
    horizontalLayout_51->addWidget(txEndBtn);
    horizontalSpacer_end = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_51->addItem(horizontalSpacer_end);
    verticalLayout_5->addLayout(horizontalLayout_51);
    horizontalLayout_34->addWidget(groupBox_14);
    // Settings and response share the page height 2:1.
    verticalLayout_16->addWidget(groupBox_13, 2);

    groupBox_15 = make<QGroupBox>(quick_set_tab, "groupBox_15");
    horizontalLayout_52 = make<QHBoxLayout>(groupBox_15, "horizontalLayout_52");
    // Shared by both result boxes so that they look the same.
    const QString resultStyle = QStringLiteral("QGroupBox{background-color:rgb(246, 246, 246);border:1px dashed;}");
    groupBox_16 = make<QGroupBox>(groupBox_15, "groupBox_16");
    groupBox_16->setFont(bold);
    groupBox_16->setStyleSheet(resultStyle);
    groupBox_16->setMaximumSize(1200, 600);
    verticalLayout_15 = make<QVBoxLayout>(groupBox_16, "verticalLayout_15");
    horizontalLayout_53 = hbox("horizontalLayout_53");
    label_53 = make<QLabel>(groupBox_16, "label_53");
    horizontalLayout_53->addWidget(label_53);
    tpcalLineEdit = make<QLineEdit>(groupBox_16, "tpcalLineEdit");
    horizontalLayout_53->addWidget(tpcalLineEdit);
    verticalLayout_15->addLayout(horizontalLayout_53);
    horizontalLayout_52->addWidget(groupBox_16);
    groupBox_17 = make<QGroupBox>(groupBox_15, "groupBox_17");
    groupBox_17->setFont(bold);
    groupBox_17->setStyleSheet(resultStyle);
    groupBox_17->setMaximumSize(1200, 600);
    gridLayout_14 = make<QGridLayout>(groupBox_17, "gridLayout_14");
    // Follows the same pattern as RfRow: addresses of members that the loop fills, here without
    // slider and unit.
    struct ResultRow {
        QHBoxLayout** layout;
        const char* layoutName;
        QLabel** label;
        const char* labelName;
        QLineEdit** field;
        const char* fieldName;
    };
    const ResultRow results[] = {
        {&horizontalLayout_54, "horizontalLayout_54", &label_54, "label_54", &countLineEdit, "countLineEdit"},
        {&horizontalLayout_55, "horizontalLayout_55", &label_55, "label_55", &foffLineEdit, "foffLineEdit"},
        {&horizontalLayout_56, "horizontalLayout_56", &label_56, "label_56", &rssiLineEdit, "rssiLineEdit"},
        {&horizontalLayout_57, "horizontalLayout_57", &label_57, "label_57", &carrSensLineEdit,
         "carrSensLineEdit"},
    };
    // Counts from 0, unlike the RF rows, since this grid has nothing above the first result. COUNT
    // lands in row 0 and CARR_SENS in row 3.
    int resultRow = 0;
    for (const ResultRow& r : results) {
        *r.layout = hbox(r.layoutName);
        (*r.layout)->setContentsMargins(20, -1, -1, -1);
        *r.label = make<QLabel>(groupBox_17, r.labelName);
        (*r.label)->setMinimumWidth(100);
        (*r.label)->setMaximumWidth(280);
        (*r.layout)->addWidget(*r.label);
        *r.field = make<QLineEdit>(groupBox_17, r.fieldName);
        (*r.layout)->addWidget(*r.field);
        gridLayout_14->addLayout(*r.layout, resultRow++, 0, 1, 1);
    }
    // The list copies the pointers when it is built, so this must come after the loop that creates
    // the fields. tpcalLineEdit was made separately but gets the same width and alignment.
    for (QLineEdit* e : {tpcalLineEdit, countLineEdit, foffLineEdit, rssiLineEdit, carrSensLineEdit}) {
        e->setFixedWidth(100);
        e->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    }
    horizontalLayout_52->addWidget(groupBox_17);
    verticalLayout_16->addWidget(groupBox_15, 1);
    tabWidget->addTab(quick_set_tab, QString());

    // ---- Page 3: Multi_FW ----
    multi_fw_tab = make<QWidget>(static_cast<QWidget*>(nullptr), "multi_fw_tab");
    // This page repeats much of the first page with widgets of its own. The two sets share no
    // state here, so a change to one page does not carry over to the other.
    verticalLayout_11 = make<QVBoxLayout>(multi_fw_tab, "verticalLayout_11");
    // Five columns in two rows. The configuration box covers columns 0 and 1; the spacer in row 1
    // fills column 0, so the erase size starts at column 1 and timeout, save and clear stand above
    // address, erase and write.
    gridLayout_7 = grid("gridLayout_7");
    horizontalLayout_25 = hbox("horizontalLayout_25");
    horizontalLayout_25->setContentsMargins(10, -1, -1, -1);
    label_39 = make<QLabel>(multi_fw_tab, "label_39");
    label_39->setMaximumWidth(80);
    horizontalLayout_25->addWidget(label_39);
    multiFwCfgBox = make<QComboBox>(multi_fw_tab, "multiFwCfgBox");
    multiFwCfgBox->setEditable(true);
    horizontalLayout_25->addWidget(multiFwCfgBox);
    gridLayout_7->addLayout(horizontalLayout_25, 0, 0, 1, 2);
    horizontalLayout_32 = hbox("horizontalLayout_32");
    label_40 = make<QLabel>(multi_fw_tab, "label_40");
    horizontalLayout_32->addWidget(label_40);
    multiFwToutLine = make<QLineEdit>(multi_fw_tab, "multiFwToutLine");
    multiFwToutLine->setFixedWidth(110);
    horizontalLayout_32->addWidget(multiFwToutLine);
    gridLayout_7->addLayout(horizontalLayout_32, 0, 2, 1, 1);
    multiFwSaveBtn = make<QPushButton>(multi_fw_tab, "multiFwSaveBtn");
    multiFwSaveBtn->setMinimumWidth(80);
    styleButton(multiFwSaveBtn, kCyan);
    gridLayout_7->addWidget(multiFwSaveBtn, 0, 3, 1, 1);
    multiFwClrBtn = make<QPushButton>(multi_fw_tab, "multiFwClrBtn");
    multiFwClrBtn->setMinimumWidth(80);
    styleButton(multiFwClrBtn, kPink);
    gridLayout_7->addWidget(multiFwClrBtn, 0, 4, 1, 1);
    horizontalSpacer_multi = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_7->addItem(horizontalSpacer_multi, 1, 0, 1, 1);
    horizontalLayout_29 = hbox("horizontalLayout_29");
    label_41 = make<QLabel>(multi_fw_tab, "label_41");
    label_41->setMaximumWidth(110);
    horizontalLayout_29->addWidget(label_41);
    multiEraTypeBox = make<QComboBox>(multi_fw_tab, "multiEraTypeBox");
    multiEraTypeBox->setEditable(true);
    multiEraTypeBox->setFixedWidth(80);
    horizontalLayout_29->addWidget(multiEraTypeBox);
    gridLayout_7->addLayout(horizontalLayout_29, 1, 1, 1, 1);
    horizontalLayout_26 = hbox("horizontalLayout_26");
    label_42 = make<QLabel>(multi_fw_tab, "label_42");
    label_42->setStyleSheet(QString());
    horizontalLayout_26->addWidget(label_42);
    multiEraAddrLine = make<QLineEdit>(multi_fw_tab, "multiEraAddrLine");
    multiEraAddrLine->setFixedWidth(110);
    horizontalLayout_26->addWidget(multiEraAddrLine);
    gridLayout_7->addLayout(horizontalLayout_26, 1, 2, 1, 1);
    multiEraseBtn = make<QPushButton>(multi_fw_tab, "multiEraseBtn");
    multiEraseBtn->setMinimumWidth(80);
    styleButton(multiEraseBtn, kOrange);
    gridLayout_7->addWidget(multiEraseBtn, 1, 3, 1, 1);
    multiWriteBtn = make<QPushButton>(multi_fw_tab, "multiWriteBtn");
    multiWriteBtn->setMinimumWidth(80);
    styleButton(multiWriteBtn, kGreen);
    gridLayout_7->addWidget(multiWriteBtn, 1, 4, 1, 1);
    // Controls, image box and port box divide the height 1:1:2, which leaves the most room to the
    // register table.
    verticalLayout_11->addLayout(gridLayout_7, 1);

    groupBox_4 = make<QGroupBox>(multi_fw_tab, "groupBox_4");
    verticalLayout_12 = make<QVBoxLayout>(groupBox_4, "verticalLayout_12");
    horizontalLayout_23 = hbox("horizontalLayout_23");
    multiHexTypeBox = make<QComboBox>(groupBox_4, "multiHexTypeBox");
    multiHexTypeBox->setMinimumWidth(60);
    multiHexTypeBox->setMaximumWidth(80);
    horizontalLayout_23->addWidget(multiHexTypeBox);
    multiHexFileLine = make<QLineEdit>(groupBox_4, "multiHexFileLine");
    horizontalLayout_23->addWidget(multiHexFileLine);
    label_32 = make<QLabel>(groupBox_4, "label_32");
    horizontalLayout_23->addWidget(label_32);
    multiFwAddrLine = make<QLineEdit>(groupBox_4, "multiFwAddrLine");
    // Same double lock as startAddrLineEdit: enabling alone does not make it editable.
    multiFwAddrLine->setEnabled(false);
    multiFwAddrLine->setReadOnly(true);
    multiFwAddrLine->setMinimumWidth(60);
    multiFwAddrLine->setMaximumWidth(100);
    horizontalLayout_23->addWidget(multiFwAddrLine);
    verticalLayout_12->addLayout(horizontalLayout_23);
    multiHexParser = make<QTextBrowser>(groupBox_4, "multiHexParser");
    setupSummaryView(multiHexParser, 9, "Consolas");
    verticalLayout_12->addWidget(multiHexParser);
    verticalLayout_11->addWidget(groupBox_4, 1);

    groupBox_18 = make<QGroupBox>(multi_fw_tab, "groupBox_18");
    gridLayout_10 = make<QGridLayout>(groupBox_18, "gridLayout_10");
    horizontalLayout_22 = hbox("horizontalLayout_22");
    horizontalLayout_22->setSpacing(12);
    label_27 = make<QLabel>(groupBox_18, "label_27");
    horizontalLayout_22->addWidget(label_27);
    // Separate from baudRateComboBox in the right-hand panel, with a shorter list of its own. The
    // same rate therefore has a different index in each box.
    multiBaudRateBox = make<QComboBox>(groupBox_18, "multiBaudRateBox");
    multiBaudRateBox->setEditable(true);
    multiBaudRateBox->setMinimumWidth(100);
    horizontalLayout_22->addWidget(multiBaudRateBox);
    label_28 = make<QLabel>(groupBox_18, "label_28");
    horizontalLayout_22->addWidget(label_28);
    multiStopBitsBox = make<QComboBox>(groupBox_18, "multiStopBitsBox");
    multiStopBitsBox->setEditable(true);
    multiStopBitsBox->setMinimumWidth(60);
    horizontalLayout_22->addWidget(multiStopBitsBox);
    label_29 = make<QLabel>(groupBox_18, "label_29");
    horizontalLayout_22->addWidget(label_29);
    multiParityBox = make<QComboBox>(groupBox_18, "multiParityBox");
    multiParityBox->setEditable(true);
    multiParityBox->setMinimumWidth(60);
    horizontalLayout_22->addWidget(multiParityBox);
    multiConBtn = make<QPushButton>(groupBox_18, "multiConBtn");
    multiConBtn->setFixedWidth(190);
    styleButton(multiConBtn, kCyan, true);
    horizontalLayout_22->addWidget(multiConBtn);
    gridLayout_10->addLayout(horizontalLayout_22, 0, 0, 1, 1);
    multiRegTable = make<QTableWidget>(groupBox_18, "multiRegTable");
    gridLayout_10->addWidget(multiRegTable, 1, 0, 1, 1);
    verticalLayout_11->addWidget(groupBox_18, 2);
    tabWidget->addTab(multi_fw_tab, QString());

    // ---- Right-hand panel ----
    layoutWidget = make<QWidget>(splitter, "layoutWidget");
    // layoutWidget is the second child of the splitter and so becomes the right-hand pane. Zero
    // margins let the panel reach the splitter handle.
    verticalLayout_log = make<QVBoxLayout>(layoutWidget, "verticalLayout_log");
    verticalLayout_log->setContentsMargins(0, 0, 0, 0);
    verticalLayout_4 = vbox("verticalLayout_4");
    horizontalLayout_7 = hbox("horizontalLayout_7");
    label_port = make<QLabel>(layoutWidget, "label_port");
    horizontalLayout_7->addWidget(label_port);
    uartPortComboBox = make<QComboBox>(layoutWidget, "uartPortComboBox");
    uartPortComboBox->setMinimumWidth(80);
    horizontalLayout_7->addWidget(uartPortComboBox);
    label_baudrate = make<QLabel>(layoutWidget, "label_baudrate");
    horizontalLayout_7->addWidget(label_baudrate);
    baudRateComboBox = make<QComboBox>(layoutWidget, "baudRateComboBox");
    baudRateComboBox->setEditable(true);
    baudRateComboBox->setMinimumWidth(110);
    horizontalLayout_7->addWidget(baudRateComboBox);
    label_stopbits = make<QLabel>(layoutWidget, "label_stopbits");
    horizontalLayout_7->addWidget(label_stopbits);
    // Not editable, as is the parity box, so the user can choose only from the list. The matching
    // boxes on the Multi_FW page accept typed text as well.
    stopBitsComboBox = make<QComboBox>(layoutWidget, "stopBitsComboBox");
    stopBitsComboBox->setMinimumWidth(60);
    horizontalLayout_7->addWidget(stopBitsComboBox);
    label_parity = make<QLabel>(layoutWidget, "label_parity");
    horizontalLayout_7->addWidget(label_parity);
    parityComboBox = make<QComboBox>(layoutWidget, "parityComboBox");
    parityComboBox->setMinimumWidth(60);
    horizontalLayout_7->addWidget(parityComboBox);
    verticalLayout_4->addLayout(horizontalLayout_7);
    horizontalLayout_6 = hbox("horizontalLayout_6");
    connectButton = make<QPushButton>(layoutWidget, "connectButton");
    connectButton->setMinimumWidth(100);
    styleButton(connectButton, kCyan, true);
    horizontalLayout_6->addWidget(connectButton);
    autoChkButton = make<QPushButton>(layoutWidget, "autoChkButton");
    autoChkButton->setMinimumWidth(100);
    styleButton(autoChkButton, kGreen, true);
    horizontalLayout_6->addWidget(autoChkButton);
    udtBdButton = make<QPushButton>(layoutWidget, "udtBdButton");
    udtBdButton->setMinimumWidth(100);
    styleButton(udtBdButton, kOrange, true);
    horizontalLayout_6->addWidget(udtBdButton);
    verticalLayout_4->addLayout(horizontalLayout_6);
    verticalLayout_log->addLayout(verticalLayout_4);

    groupBox = make<QGroupBox>(layoutWidget, "groupBox");
    QFont boldVerdana(QStringLiteral("Verdana"));
    boldVerdana.setBold(true);
    boldVerdana.setWeight(75);
    // The bold font also reaches the contents of the box, apart from what a child sets itself; the
    // log views keep their own font family.
    groupBox->setFont(boldVerdana);
    verticalLayout_9 = make<QVBoxLayout>(groupBox, "verticalLayout_9");
    verticalLayout_9->setContentsMargins(4, 4, 4, 4);
    // Two alternative contents for the log box: index 0 is the plain log, index 1 the UART debug
    // page. Both pages stay in memory, and switching changes only which one is visible.
    stackedDebugger = make<QStackedWidget>(groupBox, "stackedDebugger");
    stackedDebugger->setFrameShape(QFrame::NoFrame);
    page_log = make<QWidget>(static_cast<QWidget*>(nullptr), "page_log");
    verticalLayout_6 = make<QVBoxLayout>(page_log, "verticalLayout_6");
    logger = make<QTextBrowser>(page_log, "logger");
    setupLogView(logger);
    verticalLayout_6->addWidget(logger);
    horizontalLayout_36 = hbox("horizontalLayout_36");
    timeTickCheckBox = make<QCheckBox>(page_log, "timeTickCheckBox");
    timeTickCheckBox->setFocusPolicy(Qt::ClickFocus);
    timeTickCheckBox->setMinimumWidth(116);
    timeTickCheckBox->setMaximumWidth(126);
    // A bare declaration without a selector applies to this check box itself.
    timeTickCheckBox->setStyleSheet(QStringLiteral("margin-left:0;"));
    horizontalLayout_36->addWidget(timeTickCheckBox);
    label_34 = make<QLabel>(page_log, "label_34");
    horizontalLayout_36->addWidget(label_34);
    dbgFilterComboBox = make<QComboBox>(page_log, "dbgFilterComboBox");
    dbgFilterComboBox->setFixedWidth(100);
    horizontalLayout_36->addWidget(dbgFilterComboBox);
    logSaveButton = make<QPushButton>(page_log, "logSaveButton");
    // Tab skips this button, so it does not get in the way of keyboard use.
    logSaveButton->setFocusPolicy(Qt::ClickFocus);
    styleButton(logSaveButton, kCyan);
    horizontalLayout_36->addWidget(logSaveButton);
    logClearButton = make<QPushButton>(page_log, "logClearButton");
    logClearButton->setFocusPolicy(Qt::ClickFocus);
    styleButton(logClearButton, kPink);
    horizontalLayout_36->addWidget(logClearButton);
    verticalLayout_6->addLayout(horizontalLayout_36);
    stackedDebugger->addWidget(page_log);

    page_uart_debug = make<QWidget>(static_cast<QWidget*>(nullptr), "page_uart_debug");
    verticalLayout_7 = make<QVBoxLayout>(page_uart_debug, "verticalLayout_7");
    // The single item of the tool box is page_1. Despite the similar name, that page has nothing
    // to do with page and page_2 of stackedWidget.
    toolBox = make<QToolBox>(page_uart_debug, "toolBox");
    page_1 = make<QWidget>(static_cast<QWidget*>(nullptr), "page_1");
    // Just an initial size; the tool box lays the page out again when it is added and shown.
    page_1->setGeometry(QRect(0, 0, 501, 276));
    verticalLayout_2 = make<QVBoxLayout>(page_1, "verticalLayout_2");
    debugger = make<QTextBrowser>(page_1, "debugger");
    // Same look as logger, but a separate view with its own content and its own save and clear
    // buttons below.
    setupLogView(debugger);
    verticalLayout_2->addWidget(debugger);
    groupBox_10 = make<QGroupBox>(page_1, "groupBox_10");
    horizontalLayout_45 = make<QHBoxLayout>(groupBox_10, "horizontalLayout_45");
    horizontalLayout_45->setSpacing(12);
    horizontalLayout_2 = hbox("horizontalLayout_2");
    // Separate from dbgFilterComboBox on the plain log page; choosing an entry in one leaves the
    // other as it is.
    dbgFilterComboBox_debug = make<QComboBox>(groupBox_10, "dbgFilterComboBox_debug");
    dbgFilterComboBox_debug->setFixedWidth(80);
    horizontalLayout_2->addWidget(dbgFilterComboBox_debug);
    horizontalLayout_45->addLayout(horizontalLayout_2);
    horizontalLayout_38 = hbox("horizontalLayout_38");
    label_8 = make<QLabel>(groupBox_10, "label_8");
    horizontalLayout_38->addWidget(label_8);
    uartRxFeedLine = make<QLineEdit>(groupBox_10, "uartRxFeedLine");
    horizontalLayout_38->addWidget(uartRxFeedLine);
    horizontalLayout_45->addLayout(horizontalLayout_38);
    horizontalLayout_41 = hbox("horizontalLayout_41");
    label_33 = make<QLabel>(groupBox_10, "label_33");
    horizontalLayout_41->addWidget(label_33);
    uartRxTimeout = make<QLineEdit>(groupBox_10, "uartRxTimeout");
    horizontalLayout_41->addWidget(uartRxTimeout);
    horizontalLayout_45->addLayout(horizontalLayout_41);
    filterLineBox = make<QCheckBox>(groupBox_10, "filterLineBox");
    filterLineBox->setFixedWidth(140);
    horizontalLayout_45->addWidget(filterLineBox);
    horizontalSpacer_rx = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_45->addItem(horizontalSpacer_rx);
    verticalLayout_2->addWidget(groupBox_10);
    groupBox_11 = make<QGroupBox>(page_1, "groupBox_11");
    verticalLayout = make<QVBoxLayout>(groupBox_11, "verticalLayout");
    // This row is built from small nested rows that tie each caption to its field. The spacing of
    // 12 separates the pairs, while caption and field inside a pair stay closer together.
    horizontalLayout_16 = hbox("horizontalLayout_16");
    horizontalLayout_16->setSpacing(12);
    horizontalLayout_33 = hbox("horizontalLayout_33");
    uartTxBox = make<QComboBox>(groupBox_11, "uartTxBox");
    uartTxBox->setFixedWidth(80);
    horizontalLayout_33->addWidget(uartTxBox);
    horizontalLayout_16->addLayout(horizontalLayout_33);
    horizontalLayout_37 = hbox("horizontalLayout_37");
    label_36 = make<QLabel>(groupBox_11, "label_36");
    horizontalLayout_37->addWidget(label_36);
    uartTxBatchSize = make<QLineEdit>(groupBox_11, "uartTxBatchSize");
    horizontalLayout_37->addWidget(uartTxBatchSize);
    horizontalLayout_16->addLayout(horizontalLayout_37);
    horizontalLayout_40 = hbox("horizontalLayout_40");
    label_37 = make<QLabel>(groupBox_11, "label_37");
    horizontalLayout_40->addWidget(label_37);
    uartTxBatchGap = make<QLineEdit>(groupBox_11, "uartTxBatchGap");
    horizontalLayout_40->addWidget(uartTxBatchGap);
    horizontalLayout_16->addLayout(horizontalLayout_40);
    horizontalLayout_42 = hbox("horizontalLayout_42");
    // No gap, so the check box and its interval field read as one control.
    horizontalLayout_42->setSpacing(0);
    uartTxLoopCkBox = make<QCheckBox>(groupBox_11, "uartTxLoopCkBox");
    uartTxLoopCkBox->setFixedWidth(90);
    horizontalLayout_42->addWidget(uartTxLoopCkBox);
    uartTxLoopLine = make<QLineEdit>(groupBox_11, "uartTxLoopLine");
    uartTxLoopLine->setFixedWidth(50);
    horizontalLayout_42->addWidget(uartTxLoopLine);
    horizontalLayout_16->addLayout(horizontalLayout_42);
    // Takes up the spare width, so the controls stay together at the left.
    horizontalSpacer_tx = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_16->addItem(horizontalSpacer_tx);
    verticalLayout->addLayout(horizontalLayout_16);
    horizontalLayout_43 = hbox("horizontalLayout_43");
    uartTxLineEdit = make<QLineEdit>(groupBox_11, "uartTxLineEdit");
    horizontalLayout_43->addWidget(uartTxLineEdit);
    uartTxSendBtn = make<QPushButton>(groupBox_11, "uartTxSendBtn");
    uartTxSendBtn->setMinimumWidth(80);
    styleButton(uartTxSendBtn, kGreen);
    horizontalLayout_43->addWidget(uartTxSendBtn);
    verticalLayout->addLayout(horizontalLayout_43);
    verticalLayout_2->addWidget(groupBox_11);
    horizontalLayout_39 = hbox("horizontalLayout_39");
    debugSaveButton = make<QPushButton>(page_1, "debugSaveButton");
    styleButton(debugSaveButton, kCyan);
    horizontalLayout_39->addWidget(debugSaveButton);
    debugClearButton = make<QPushButton>(page_1, "debugClearButton");
    debugClearButton->setFocusPolicy(Qt::ClickFocus);
    styleButton(debugClearButton, kPink);
    horizontalLayout_39->addWidget(debugClearButton);
    verticalLayout_2->addLayout(horizontalLayout_39);
    toolBox->addItem(page_1, QString());
    verticalLayout_7->addWidget(toolBox);
    stackedDebugger->addWidget(page_uart_debug);
    verticalLayout_9->addWidget(stackedDebugger);
    verticalLayout_log->addWidget(groupBox);
    // Gives the short captions of the receive and send boxes one width, so their fields start in
    // line. It runs here because the pointers are valid only once both boxes are built.
    for (QLabel* l : {label_8, label_33, label_36, label_37})
        l->setFixedWidth(50);

    // Nesting the info row here gives it its owner. Its two labels are already children of
    // centralwidget, so a layout in that same widget can manage them directly.
    gridLayout_4->addWidget(splitter, 0, 0, 1, 1);
    gridLayout_4->addLayout(horizontalLayout_31, 1, 0, 1, 1);

    // The window takes ownership and sizes the widget from now on, as it does with the status bar
    // and menu bar below.
    MainWindow->setCentralWidget(centralwidget);
    statusbar = make<QStatusBar>(MainWindow, "statusbar");
    statusbar->setEnabled(true);
    MainWindow->setStatusBar(statusbar);
    menuBar = make<QMenuBar>(MainWindow, "menuBar");
    menuBar->setGeometry(QRect(0, 0, 1560, 22));
    // The parent given to a menu settles who deletes it, not where it appears. A submenu shows up
    // once its menuAction has been added to the menu above it.
    menuFile = make<QMenu>(menuBar, "menuFile");
    menuNew = make<QMenu>(menuFile, "menuNew");
    menuOpen = make<QMenu>(menuFile, "menuOpen");
    menuEdit = make<QMenu>(menuBar, "menuEdit");
    // Not the same as menuEdit: this is a submenu inside it, and both carry the title Edit.
    menu_Edit = make<QMenu>(menuEdit, "menu_Edit");
    menu_Setting = make<QMenu>(menuBar, "menu_Setting");
    menuHelp = make<QMenu>(menuBar, "menuHelp");
    MainWindow->setMenuBar(menuBar);

    // The order of the calls is the order on screen: File, Edit, Settings, Help. Inside File, Open
    // comes before New although New was created first.
    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menuEdit->menuAction());
    menuBar->addAction(menu_Setting->menuAction());
    menuBar->addAction(menuHelp->menuAction());
    menuFile->addAction(menuOpen->menuAction());
    menuFile->addAction(menuNew->menuAction());
    menuOpen->addAction(actionOpenSysFile);
    menuNew->addAction(actionNewSysFile);
    menuEdit->addAction(menu_Edit->menuAction());
    // The Edit menu uses action_Copy and action_Paste, the pair that gets the keyboard shortcuts
    // in retranslateUi, not actionCopy and actionPaste.
    menuEdit->addAction(action_Copy);
    menuEdit->addAction(action_Paste);
    menu_Edit->addAction(actionEditSysFile);
    menu_Setting->addAction(actionConfig);
    menuHelp->addAction(actionOpenHelp);
    menuHelp->addSeparator();

    // Has to come after all widgets exist, since it uses their pointers, and before the starting
    // indexes, since it fills the combo boxes.
    retranslateUi(MainWindow);

    tabWidget->setCurrentIndex(0);
    stackedWidget->setCurrentIndex(0);
    // Index 1 is the HEX tab, the second one added, so the window opens there and not on IMG.
    flashTabWidget->setCurrentIndex(1);
    // Opens on Batch; index 0 would be Single.
    flashCfgTab->setCurrentIndex(1);
    rfModeComboBox->setCurrentIndex(0);
    // Both baud rate boxes start at 115200. It is entry 3 here and entry 4 in baudRateComboBox,
    // whose list begins with the additional 1500000. Changing either list in retranslateUi means
    // checking these numbers; in an empty box the call would select nothing.
    multiBaudRateBox->setCurrentIndex(3);
    baudRateComboBox->setCurrentIndex(4);
    stackedDebugger->setCurrentIndex(0);
    toolBox->setCurrentIndex(0);

    // Looks for slots of the window named on_<object name>_<signal> and connects them to the
    // children with that name, so renaming an object breaks such a connection without a compile
    // error. It runs last for two reasons: children must already be in the window's tree to be
    // found, and the changes made while filling boxes and setting indexes do not reach those
    // slots.
    QMetaObject::connectSlotsByName(MainWindow);
}

// Can be called again, for example after a language change, but needs the members set by setupUi.
// It sets more than captions: combo boxes are refilled and fall back to their first entry, and
// several input fields return to their default text. A caller that repeats it has to save and
// restore what the user entered and apply the starting indexes again.
void MainWindow::retranslateUi(QMainWindow* MainWindow)
{
    // Shortens the lookup and fixes the context to the one setItems uses, so translations for both
    // are found in the same place.
    auto tr = [](const char* s) { return QCoreApplication::translate("MainWindow", s); };
    MainWindow->setWindowTitle(tr("Brackmoor"));

    // Copies the action pointers, unlike the tables in setupUi that hold addresses, so the actions
    // must exist by now. An action missing from the table would have no text. Different actions
    // may share a text, and the & in "&Device Setting" marks the D as its access key.
    const struct {
        QAction* action;
        const char* text;
    } actionTexts[] = {
        {actionOpenProject, "Project"}, {actionOpenScript, "Script"}, {actionOpenCmdList, "CmdList"},
        {actionNewScript, "Script"}, {actionNewCmdList, "CmdList"}, {actionNewProject, "Project"},
        {actionCopy, "Copy"}, {actionPaste, "Paste"}, {action_Device_Setting, "&Device Setting"},
        {actionTest, "Test"}, {actionConnect_Device, "Connect Device"}, {actionAddScripts, "Scripts"},
        {actionAddCmdList, "CmdList"}, {actionOpen_Project, "Open Project"},
        {actionConfiguration, "Configuration"}, {actionEdit_Project_File, "Edit Project File"},
        {actionAddFiles, "AddFiles"}, {actionHelp, "Help"}, {actionMemory_Watch, "Memory Watch"},
        {actionRegister_Search, "Register Search"}, {action_Copy, "Copy"}, {action_Paste, "Paste"},
        {actionOpenSysFile, "Program File"}, {actionNewSysFile, "File"}, {actionEditSysFile, "Program File"},
        {actionConfig, "Configuration"}, {actionOpenHelp, "About us"}, {actionAbout_us, "About us"},
        {actionAbout, "About..."},
    };
    for (const auto& a : actionTexts)
        a.action->setText(tr(a.text));
    // The key sequence passes through the translation too, so a translation can assign other keys.
    // One action each gets the shortcut, because the same keys on two active actions would be
    // ambiguous and trigger neither.
    action_Copy->setShortcut(QKeySequence(tr("Ctrl+C")));
    action_Paste->setShortcut(QKeySequence(tr("Ctrl+V")));

    uartInfoTitle->setText(tr("UART INFO:"));
    uartInfoLabel->setText(QString());

    // Flash_Writer
    label_19->setText(tr("Config"));
    label_30->setText(tr("Timeout"));
    // A placeholder is only a hint in an empty field; text() still returns an empty string until
    // something is entered.
    timeoutLineEdit->setPlaceholderText(tr("ms"));
    saveConfigBtn->setText(tr("Save"));
    clearImgTable->setText(tr("Clear"));
    fctChangeButton->setText(tr("fct_Mode"));
    readFlashButton->setText(tr("Read"));
    label_31->setText(tr("Erase Size"));
    // This list has "Preserve" as its second entry, which multiEraTypeBox lacks. From there on the
    // indexes differ, for instance 4k is 3 here and 2 there, so compare the text rather than
    // sharing an index between the boxes.
    setItems(eraTypeComboBox, {"512k", "Preserve", "256k", "4k", "32k", "64k"});
    label_5->setText(tr("Address"));
    eraseAllBtn->setText(tr("Erase"));
    writeImgBtn->setText(tr("Write"));
    // indexOf finds the tab by its page, so the title stays right if tabs are reordered.
    flashTabWidget->setTabText(flashTabWidget->indexOf(tab), tr("IMG"));
    flashTabWidget->setTabText(flashTabWidget->indexOf(tab_2), tr("HEX"));
    setItems(hexTypeBox, {"M0", "M4"});
    label->setText(tr("FLA_ADDR"));
    label_run->setText(tr("RUN_ADDR"));
    flashCfgTab->setTabText(flashCfgTab->indexOf(config_reg), tr("Single"));
    flashCfgTab->setTabText(flashCfgTab->indexOf(csv_reg), tr("Batch"));
    label_3->setText(tr("Path"));
    label_2->setText(tr("Lines"));
    // Shows the expected form, ranges and single numbers separated by commas, without putting a
    // value into the field.
    cfgNumLine->setPlaceholderText(tr("e.g. 1-5, 8"));
    flaReChkBox->setText(tr("Repeat"));
    flashCfgResetBtn->setText(tr("Reload"));
    label_26->setText(tr("MAC"));
    label_43->setText(tr("Secret_Key"));
    groupBox_12->setTitle(tr("Sequence"));
    label_25->setText(tr("Command:"));
    hexSendCheckBox->setText(tr("HEX"));
    sendCmdBtn->setText(tr("Send"));
    clearBufBtn->setText(tr("ClearBuf"));
    tabWidget->setTabText(tabWidget->indexOf(flash_writer_tab), tr("Flash_Writer"));

    // RF_CMD
    cfgEditButton->setText(tr("EditFile"));
    dbgMonitorCheckBox->setText(tr("Auto parsing"));
    sendButton->setText(tr("Send"));
    bufClearButton->setText(tr("CLR RxBuf"));
    tabWidget->setTabText(tabWidget->indexOf(cmdTab), tr("RF_CMD"));

    // RF_QuickSet
    groupBox_13->setTitle(tr("RF Setting"));
    groupBox_14->setTitle(QString());
    label_13->setText(tr("PHY"));
    setItems(phyComboBox, {"BLE 1M", "BLE 2M", "BLE 500K", "BLE 125K", "ZigBee"});
    label_11->setText(tr("Mode"));
    setItems(rfModeComboBox, {"TX_BURST_TEST", "TX_Single Tone", "TX_Modulation", "RX_BURST_TEST", "RX_AUTO"});
    label_7->setText(tr("RF_CHN"));
    // Matches the start value 12 of rfFreqSlider. The two are set separately, so change them
    // together.
    rfFreqLineEdit->setText(tr("12"));
    chnFreqLabel->setText(tr("(MHZ)"));
    label_14->setText(tr("Length"));
    // Hexadecimal for the slider value 37: 2 times 16 plus 5.
    rfLenLineEdit->setText(tr("25"));
    label_15->setText(tr("(HEX)"));
    label_9->setText(tr("PKT"));
    rfPktLineEdit->setText(tr("0"));
    label_16->setText(tr("(HEX)"));
    label_6->setText(tr("FREQ_OFF"));
    // Belongs to slider position 10, so the text is not the raw slider value in this row.
    rfFreqOffLineEdit->setText(tr("0"));
    label_21->setText(tr("(KHz)"));
    label_10->setText(tr("TX_Power"));
    // Hexadecimal for the start value 10 of rfPowerSlider.
    rfPowerLineEdit->setText(tr("A"));
    label_17->setText(tr("(HEX)"));
    // The first entry becomes the selection, so the box starts on "(xdBm)" and not on a particular
    // power level.
    setItems(rfFreqOffBox, {"(xdBm)", "EXTRA", "MAX", "MIN", "5dBm", "0dBm", "-5dBm", "-10dBm", "-15dBm", "-20dBm"});
    label_12->setText(tr("TX_TPCAL"));
    rfTpCalLineEdit->setText(tr("0"));
    label_20->setText(tr("(HEX)"));
    tpcalManuCheckBox->setText(tr("MANU"));
    txStartBtn->setText(tr("Start"));
    txEndBtn->setText(tr("End"));
    groupBox_15->setTitle(tr("RESPONSE"));
    groupBox_16->setTitle(tr("TX"));
    label_53->setText(tr("TPCAL"));
    groupBox_17->setTitle(tr("RX"));
    label_54->setText(tr("COUNT"));
    label_55->setText(tr("FOFF"));
    label_56->setText(tr("RSSI"));
    label_57->setText(tr("CARR_SENS"));
    tabWidget->setTabText(tabWidget->indexOf(quick_set_tab), tr("RF_QuickSet"));

    // Multi_FW
    label_39->setText(tr("Config"));
    label_40->setText(tr("Timeout"));
    multiFwToutLine->setPlaceholderText(tr("ms"));
    multiFwSaveBtn->setText(tr("Save"));
    multiFwClrBtn->setText(tr("Clear"));
    label_41->setText(tr("Erase Size"));
    setItems(multiEraTypeBox, {"512k", "256k", "4k", "32k", "64k"});
    label_42->setText(tr("Address"));
    multiEraseBtn->setText(tr("Erase"));
    multiWriteBtn->setText(tr("Write"));
    groupBox_4->setTitle(tr("Image"));
    setItems(multiHexTypeBox, {"M0", "M4"});
    label_32->setText(tr("FLA_ADDR"));
    groupBox_18->setTitle(tr("Port"));
    label_27->setText(tr("Baud Rate"));
    // The position of 115200 in this list is fixed by setCurrentIndex(3) in setupUi. As the box is
    // editable, "other" is an ordinary entry that the user can overwrite with a number.
    setItems(multiBaudRateBox, {"1000000", "500000", "250000", "115200", "76800", "38400", "9600", "other"});
    label_28->setText(tr("Stop Bits"));
    setItems(multiStopBitsBox, {"1", "2"});
    label_29->setText(tr("Parity"));
    setItems(multiParityBox, {"No", "Even", "Odd"});
    multiConBtn->setText(tr("Multi-Connect"));
    tabWidget->setTabText(tabWidget->indexOf(multi_fw_tab), tr("Multi_FW"));

    // Right-hand panel
    label_port->setText(tr("Port"));
    // Cleared first so that a repeated call leaves one blank entry. It also removes port names
    // added at run time, which then have to be listed again.
    uartPortComboBox->clear();
    uartPortComboBox->addItem(QString());
    label_baudrate->setText(tr("Baud Rate"));
    // One entry longer than multiBaudRateBox, at the front, which moves the shared rates down by
    // one.
    setItems(baudRateComboBox,
             {"1500000", "1000000", "500000", "250000", "115200", "76800", "38400", "9600", "other"});
    label_stopbits->setText(tr("Stop Bits"));
    setItems(stopBitsComboBox, {"1", "2"});
    label_parity->setText(tr("Parity"));
    setItems(parityComboBox, {"No", "Even", "Odd"});
    connectButton->setText(tr("Connect"));
    autoChkButton->setText(tr("AutoCheck"));
    udtBdButton->setText(tr("Update"));
    groupBox->setTitle(tr("Log"));
    timeTickCheckBox->setText(tr("TimeTic"));
    label_34->setText(tr("Mode"));
    setItems(dbgFilterComboBox, {"ASCII", "HEX"});
    logSaveButton->setText(tr("Save"));
    logClearButton->setText(tr("Clear"));
    groupBox_10->setTitle(tr("Receive Setting"));
    setItems(dbgFilterComboBox_debug, {"ASCII", "HEX"});
    dbgFilterComboBox_debug->setToolTip(tr("<html><head/><body><p>Just for Rx</p></body></html>"));
    label_8->setText(tr("Byte"));
    // Real text, not a placeholder, so reading the field yields 0 even if the user never touches
    // it. The same holds for the other numeric defaults of the receive and send boxes.
    uartRxFeedLine->setText(tr("0"));
    label_33->setText(tr("TO(ms)"));
    uartRxTimeout->setText(tr("1000"));
    filterLineBox->setText(tr("Filter CR/LF"));
    groupBox_11->setTitle(tr("Send Setting"));
    // Has three file entries that the receive box lacks, so only the indexes 0 and 1 mean the same
    // in both.
    setItems(uartTxBox, {"ASCII", "HEX", "FILE(ASCII)", "FILE(HEX)", "FILE(CMD)"});
    label_36->setText(tr("Byte"));
    uartTxBatchSize->setText(tr("0"));
    label_37->setText(tr("Intv"));
    uartTxBatchGap->setText(tr("0"));
    uartTxLoopCkBox->setText(tr("Loop(ms)"));
    uartTxLoopLine->setText(tr("500"));
    uartTxSendBtn->setText(tr("Send"));
    debugSaveButton->setText(tr("Save"));
    debugClearButton->setText(tr("Clear"));
    // Tool box items are looked up by page as well, like the tabs.
    toolBox->setItemText(toolBox->indexOf(page_1), tr("Uart Debug"));

    menuFile->setTitle(tr("File"));
    menuNew->setTitle(tr("New"));
    menuOpen->setTitle(tr("Open"));
    menuEdit->setTitle(tr("Edit"));
    // Title of the submenu inside Edit, so the same word appears on two levels.
    menu_Edit->setTitle(tr("Edit"));
    menu_Setting->setTitle(tr("Settings"));
    menuHelp->setTitle(tr("Help"));
}

}  // namespace Ui
