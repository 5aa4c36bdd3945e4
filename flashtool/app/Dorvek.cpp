/*
 * Sets up the main window: the constructor completes the generated form, fills its tables and
 * lists, moves the port controls into a folding box, wraps three wide pages in scroll areas and
 * prepares the window's state. It calls connectSignals() last, so the changes it makes to widgets
 * along the way do not trigger the slots wired there. The connections are listed in one table and
 * made at run time from signature strings; those Qt refuses are collected in refusedConnections.
 * The port list is read into portList first and then copied into the combo box by
 * refreshPortComboBox(). Globals defined at the top hold state outside the window object.
 */
#include "app/Dorvek.h"

#include "app/ExtendedGroupBox.h"
#include "app/ParsingSetting.h"
#include "app/Platform.h"
#include "app/SettingsFile.h"
#include "core/Constants.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

QByteArray rxBuffer;
// Starting value for both timeout fields, which the constructor fills from it. As a quint16 it can
// hold at most 65535.
quint16 replyTimeout = 4000;
bool operationBusy = false;
bool newTxFlag = false;
bool showLeFeature = false;
bool showDescription = false;
bool meshMode = false;
bool cliStream = false;
int menuRow = 0;

namespace {

// Layout of one table: the number of headers decides the number of columns, and modes holds one
// resize mode per column, counted from the left. There may be fewer modes than headers, leaving
// the other columns at Qt's default, but never more.
struct TableSetup
{
    QTableWidget* table;
    int rows;
    QStringList headers;
    QList<QHeaderView::ResizeMode> modes;
};

void setupTable(const TableSetup& t)
{
    // Columns come first, because header labels and resize modes can only be applied to sections
    // that already exist.
    t.table->setColumnCount(t.headers.size());
    t.table->setRowCount(t.rows);
    t.table->setHorizontalHeaderLabels(t.headers);
    for (int c = 0; c < t.modes.size(); ++c)
        t.table->horizontalHeader()->setSectionResizeMode(c, t.modes[c]);
    t.table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Makes a right click emit customContextMenuRequested instead of opening a built-in menu.
    // connectSignals() routes that signal to TableMenuRequested() for the image, register and
    // sequence tables.
    t.table->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace

// The order of the steps matters: tables get their columns before they are filled, pages are
// wrapped before the tab signal is connected, and parsingDialog and rxFeedTimer are created before
// connectSignals() uses them as senders.
Dorvek::Dorvek(QWidget* parent) : QMainWindow(parent)
{
    // First initialisation: the form and the widgets it leaves unfinished.
    ui.setupUi(this);
    setGeometry(0, 0, 1250, 650);
    // Not a repeat of the call above: for a window, setGeometry() positions the area inside the
    // frame, whereas move() counts the frame too. This call places the frame itself, title bar
    // included, at the screen corner.
    move(0, 0);

    QLabel* version = new QLabel(appVersion, this);
    // A permanent widget sits at the right and stays visible while the status bar shows a
    // temporary message; the two connection labels added below with addWidget() can be covered by
    // one.
    ui.statusbar->addPermanentWidget(version);
    ui.uartInfoLabel->setText(QStringLiteral("Not Connected"));
    ui.statusbar->setContentsMargins(0, 0, 0, 0);
    ui.statusbar->addWidget(ui.uartInfoTitle);
    ui.statusbar->addWidget(ui.uartInfoLabel);

    // Has to precede refreshPortComboBox(), which copies portList and does not query the system
    // itself.
    portList = listSerialPorts();
    refreshPortComboBox();

    ui.treeWidget->setHeaderHidden(true);
    ui.treeWidget->setAlternatingRowColors(true);
    ui.rfCmdTable->setAlternatingRowColors(true);
    ui.rfCmdTable->setColumnCount(3);
    ui.rfCmdTable->setHorizontalHeaderLabels({QStringLiteral("field"), QStringLiteral("length"), QStringLiteral("value")});
    ui.rfCmdTable->horizontalHeader()->setStretchLastSection(true);
    ui.rfCmdTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui.rfCmdTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ui.rfCmdTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    QFont headerFont = ui.rfCmdTable->horizontalHeader()->font();
    headerFont.setBold(true);
    headerFont.setWeight(75);
    ui.rfCmdTable->horizontalHeader()->setFont(headerFont);

    ui.cfgFileComboBox->addItem(QStringLiteral(" "));
    ui.timeoutLineEdit->setText(QString::number(replyTimeout));
    ui.cmdComboBox->addItem(QString());
    ui.cmdComboBox->addItem(QStringLiteral("quit"));
    ui.stackedWidget->setContentsMargins(0, 5, 5, 0);

    // F sizes a column to its contents and S lets it share the remaining width, which keeps the
    // rows below readable.
    const auto F = QHeaderView::ResizeToContents;
    const auto S = QHeaderView::Stretch;
    // Each entry lists as many modes as headers. The blanks around some captions are deliberate
    // padding: a column sized to its contents also measures its header, so the blanks keep it
    // usably wide while its cells are empty.
    const TableSetup tables[] = {
        {ui.imgWriteTable, 16,
         {QStringLiteral("TYPE"), QStringLiteral("PATH"), QStringLiteral("  SIZE  "), QStringLiteral(" FLA_ADDR "),
          QStringLiteral(" RUN_ADDR ")},
         {F, S, F, F, F}},
        {ui.regWriteTable, 16,
         {QStringLiteral("TYPE"), QStringLiteral("PATH"), QStringLiteral("  SIZE  "),
          QStringLiteral("   ADDRESS   "), QStringLiteral("              VALUE              ")},
         {F, S, F, F, F}},
        {ui.seqSetTable, 16, {QStringLiteral("FILE"), QStringLiteral("  LOOP  "), QStringLiteral("  DELAY(ms)  ")},
         {S, F, F}},
        {ui.multiRegTable, 17,
         {QStringLiteral("  PORT  "), QStringLiteral("  ADDRESS  "), QStringLiteral("     VALUE     "),
          QStringLiteral("  ADDRESS  "), QStringLiteral("     VALUE     ")},
         {F, S, S, S, S}},
    };
    for (const TableSetup& t : tables)
        setupTable(t);
    ClearRegTable();
    resetMultiPortTable();

    // The slider's slot is not connected yet, so the first label is computed here. BLE modes start
    // at 2402 MHz in steps of 2, giving 2440 for slider value 19; other modes start at 2405 in
    // steps of 5, giving 2420 for value 3.
    const int channel = ui.rfFreqSlider->value();
    const int mhz = ui.phyComboBox->currentText().contains(QStringLiteral("BLE")) ? 2402 + 2 * channel
                                                                                  : 2405 + 5 * channel;
    ui.chnFreqLabel->setText(QStringLiteral("(") + QString::number(mhz) + QStringLiteral("MHz)"));
    ui.multiFwToutLine->setText(QString::number(replyTimeout));

    // The port bar folds away into a collapsible box above the log.
    ExtendedGroupBox* portBox = new ExtendedGroupBox(QStringLiteral("UART Setting"), nullptr, 0);
    QFont boxFont(QStringLiteral("Verdana"), 8);
    boxFont.setBold(true);
    portBox->setFont(boxFont);
    QVBoxLayout* boxLayout = new QVBoxLayout(portBox);
    boxLayout->setSizeConstraint(QLayout::SetMinimumSize);
    // The casts give the list one common element type, which the loop needs because the form's
    // members may have different static types.
    for (QLayout* row : {static_cast<QLayout*>(ui.horizontalLayout_7), static_cast<QLayout*>(ui.horizontalLayout_6)}) {
        ui.verticalLayout_4->removeItem(row);
        // addLayout() refuses a layout that still has a parent, so the row must be detached
        // completely before the box can adopt it.
        row->setParent(nullptr);
        boxLayout->addLayout(row);
    }
    for (QWidget* w : {static_cast<QWidget*>(ui.label_port), static_cast<QWidget*>(ui.uartPortComboBox),
                       static_cast<QWidget*>(ui.label_baudrate), static_cast<QWidget*>(ui.baudRateComboBox),
                       static_cast<QWidget*>(ui.label_stopbits), static_cast<QWidget*>(ui.stopBitsComboBox),
                       static_cast<QWidget*>(ui.label_parity), static_cast<QWidget*>(ui.parityComboBox),
                       static_cast<QWidget*>(ui.connectButton), static_cast<QWidget*>(ui.autoChkButton),
                       static_cast<QWidget*>(ui.udtBdButton)})
        portBox->addWidget(w);
    // Position 0 places the box above the rest of the column. The box was created without a
    // parent, and this insertion gives it one.
    ui.verticalLayout_log->insertWidget(0, portBox);

    // The widest pages scroll instead of holding the window wider than a 1366-pixel screen.
    const int shownTab = ui.tabWidget->currentIndex();
    // Each page is replaced at its own index by a scroll area that contains it. From then on the
    // tab widget knows only the scroll area: indexOf() with one of these three pages returns -1,
    // and widget(index) returns the scroll area.
    for (QWidget* page : {ui.flash_writer_tab, ui.quick_set_tab, ui.multi_fw_tab}) {
        const int index = ui.tabWidget->indexOf(page);
        // Read before removeTab(), which discards the caption along with the tab.
        const QString text = ui.tabWidget->tabText(index);
        QScrollArea* scroll = new QScrollArea;
        scroll->setObjectName(page->objectName() + QStringLiteral("_scroll"));
        // Lets the page grow with the window; scroll bars appear only once the area is smaller
        // than the page's minimum size.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Takes the page out of the tab widget without deleting it; setWidget() then hands its
        // ownership to the scroll area.
        ui.tabWidget->removeTab(index);
        scroll->setWidget(page);
        ui.tabWidget->insertTab(index, scroll, text);
    }
    ui.tabWidget->setCurrentIndex(shownTab);

    ui.logger->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.debugger->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.stackedDebugger->setContentsMargins(0, 5, 5, 0);

    // Second initialisation: window state, settings file, event filters.
    rfEventCount = 0;
    rfRxFlag = false;
    cmdTableFilled = false;
    clipboard = QApplication::clipboard();
    // Captured once at startup. sysFileDir is built from it, so a later change of the working
    // folder does not move the command list folder.
    appDir = QDir::currentPath();
    parsingDialog = new ParsingSetting(this);
    rxFeedTimer = new QTimer(this);
    sysFileDir = appDir + QStringLiteral("/cmdEvtList");
    eventItemNames = QStringList{QStringLiteral("Command Status Event"), QStringLiteral("Command Complete Event")};
    eventItemOpcodes = QStringList{QStringLiteral("11002000"), QStringLiteral("11012000")};
    // Setup and reset share the code "00", so a name leads to one code but "00" does not lead back
    // to a single name.
    testCmdMap = {{QStringLiteral("[Test_Setup_Command]"), QStringLiteral("00")},
                  {QStringLiteral("[Test_Reset_Command]"), QStringLiteral("00")},
                  {QStringLiteral("[Test_Receiver_Command]"), QStringLiteral("01")},
                  {QStringLiteral("[Test_Transmitter_Command]"), QStringLiteral("10")},
                  {QStringLiteral("[Test_End_Command]"), QStringLiteral("11")}};
    chipModelFlag = 0;
    listConfigNames();
    listMultiConfigNames();
    // A cell widget belongs to its table and can sit in only one cell, hence a new combo box for
    // each row of the FILE column.
    for (int r = 0; r < ui.seqSetTable->rowCount(); ++r)
        ui.seqSetTable->setCellWidget(r, 0, newSequenceFileCombo());

    // Comes before ResetConfig() so that a missing settings file has been created by then if
    // possible. A failure is only logged and startup continues.
    if (!settings::createIfMissing())
        toolHelper.logColored(ui, QStringLiteral("Cannot write ") + settings::fileName(), colorFailure);
    ResetConfig();

    // Events for these objects pass through this window's eventFilter() before the objects handle
    // them. A further widget that needs such handling has to be added to this list.
    for (QObject* w : {static_cast<QObject*>(ui.uartPortComboBox), static_cast<QObject*>(ui.cfgFileComboBox),
                       static_cast<QObject*>(ui.cmdLineEdit), static_cast<QObject*>(ui.cmdComboBox),
                       static_cast<QObject*>(ui.dbgMonitorCheckBox), static_cast<QObject*>(ui.uartTxLineEdit),
                       static_cast<QObject*>(ui.hexFileLineEdit), static_cast<QObject*>(ui.batchCfgLine),
                       static_cast<QObject*>(ui.multiHexFileLine), static_cast<QObject*>(ui.statusbar),
                       static_cast<QObject*>(ui.rfPowerSlider)})
        w->installEventFilter(this);
    // Without this attribute Qt sends the check box no hover events, and the filter installed
    // above would have none to see.
    ui.dbgMonitorCheckBox->setAttribute(Qt::WA_Hover);

    platform::raiseProcessPriority();
    // Kept last: by now the senders exist and the widgets hold their first values, so filling them
    // has not set off these slots.
    connectSignals();
}

// Deletes nothing itself. While the dialog is still a child of this window, Qt destroys it with
// the other children after this body has run, and clearing the pointer leaves no stale address
// behind in the meantime.
Dorvek::~Dorvek()
{
    // The popup goes with the window.
    if (parsingDialog && parsingDialog->parent() == this)
        parsingDialog = nullptr;
}

// Empty while every page's slots are built.
const QStringList Dorvek::laterSlots = {};

// Goes through the table once, skipping rows whose slot is named in laterSlots and noting those Qt
// will not connect. Signatures are plain strings, so a misspelt or changed slot still compiles and
// shows up only at run time, in refusedConnections. Call it once per window, since a second call
// would connect each pair again and run the slots twice.
void Dorvek::connectSignals()
{
    struct Connection
    {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* method;
    };
    QObject* const w = this;
    // Where one signal has several rows, the slots run in row order: logClearButton first clears
    // the logger and then calls ClearRxBuffer(). A slot may take fewer arguments than its signal,
    // as ReadConfig() does with currentIndexChanged(int); Qt drops the extra ones.
    const Connection connections[] = {
        {ui.connectButton, SIGNAL(clicked()), w, SLOT(DeviceConnect())},
        {ui.autoChkButton, SIGNAL(clicked()), w, SLOT(AOP_CheckBaudRate())},
        {ui.udtBdButton, SIGNAL(clicked()), w, SLOT(AOP_UpdateBaudRate())},
        {ui.sendButton, SIGNAL(clicked()), w, SLOT(DeviceSend())},
        {ui.logSaveButton, SIGNAL(clicked()), w, SLOT(SaveLog())},
        {ui.cfgEditButton, SIGNAL(clicked()), w, SLOT(EditCfgFile())},
        {ui.bufClearButton, SIGNAL(clicked()), w, SLOT(ClearRxBuffer())},
        {ui.logClearButton, SIGNAL(clicked()), ui.logger, SLOT(clear())},
        {ui.logClearButton, SIGNAL(clicked()), w, SLOT(ClearRxBuffer())},
        {ui.treeWidget, SIGNAL(itemClicked(QTreeWidgetItem*, int)), w, SLOT(GetSelectedData(QTreeWidgetItem*, int))},
        {ui.treeWidget, SIGNAL(itemDoubleClicked(QTreeWidgetItem*, int)), w,
         SLOT(SendClickedCommand(QTreeWidgetItem*, int))},
        {ui.rfCmdTable, SIGNAL(itemClicked(QTableWidgetItem*)), w, SLOT(LoadCmdComment(QTableWidgetItem*))},
        {ui.cfgFileComboBox, SIGNAL(currentIndexChanged(int)), w, SLOT(LoadSysFile(int))},
        {ui.actionOpenSysFile, SIGNAL(triggered()), w, SLOT(OpenSysFile())},
        {ui.actionNewSysFile, SIGNAL(triggered()), w, SLOT(NewSysFile())},
        {ui.actionEditSysFile, SIGNAL(triggered()), w, SLOT(EditSysFile())},
        {ui.action_Copy, SIGNAL(triggered()), w, SLOT(CopyAction())},
        {ui.action_Paste, SIGNAL(triggered()), w, SLOT(PasteAction())},
        {ui.actionConfig, SIGNAL(triggered()), w, SLOT(ProgramConfiguration())},
        {ui.phyComboBox, SIGNAL(currentTextChanged(const QString&)), w, SLOT(PhyModeChanged(const QString&))},
        {ui.rfFreqSlider, SIGNAL(valueChanged(int)), w, SLOT(SetTxFreqText(int))},
        {ui.rfLenSlider, SIGNAL(valueChanged(int)), w, SLOT(SetTxLenText(int))},
        {ui.rfPktSlider, SIGNAL(valueChanged(int)), w, SLOT(SetTxPktText(int))},
        {ui.rfPowerSlider, SIGNAL(valueChanged(int)), w, SLOT(SetTxPowerText(int))},
        {ui.rfTpCalSlider, SIGNAL(valueChanged(int)), w, SLOT(SetTxTpCalText(int))},
        {ui.rfFreqOffSlider, SIGNAL(valueChanged(int)), w, SLOT(SetFreqOffText(int))},
        {ui.rfFreqLineEdit, SIGNAL(textChanged(const QString&)), w, SLOT(SetTxFreqValue(const QString&))},
        {ui.rfLenLineEdit, SIGNAL(textChanged(const QString&)), w, SLOT(SetTxLenValue(const QString&))},
        {ui.rfPktLineEdit, SIGNAL(textChanged(const QString&)), w, SLOT(SetTxPktValue(const QString&))},
        {ui.rfPowerLineEdit, SIGNAL(textChanged(const QString&)), w, SLOT(SetTxPowerValue(const QString&))},
        {ui.rfTpCalLineEdit, SIGNAL(textChanged(const QString&)), w, SLOT(SetTxTpCalValue(const QString&))},
        {ui.rfFreqOffLineEdit, SIGNAL(textChanged(const QString&)), w, SLOT(SetFreqOffValue(const QString&))},
        {ui.rfFreqOffBox, SIGNAL(currentIndexChanged(int)), w, SLOT(FreqOffChanged(int))},
        {ui.tpcalManuCheckBox, SIGNAL(stateChanged(int)), w, SLOT(EnableSetTpcal(int))},
        {ui.txStartBtn, SIGNAL(clicked()), w, SLOT(AOP_QuickRFStart())},
        {ui.txEndBtn, SIGNAL(clicked()), w, SLOT(AOP_QuickRFEnd())},
        {&serialPort, SIGNAL(readyRead()), w, SLOT(ReceiveMoniter())},
        {&serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), w,
         SLOT(PortErrorOccurred(QSerialPort::SerialPortError))},
        {ui.imgWriteTable, SIGNAL(cellDoubleClicked(int, int)), w, SLOT(SelectImagePathAction(int, int))},
        {ui.imgWriteTable, SIGNAL(cellChanged(int, int)), w, SLOT(UpperTableData(int, int))},
        {ui.regWriteTable, SIGNAL(cellDoubleClicked(int, int)), w, SLOT(SelectImagePathAction(int, int))},
        {ui.regWriteTable, SIGNAL(cellChanged(int, int)), w, SLOT(UpperTableData(int, int))},
        {ui.seqSetTable, SIGNAL(cellChanged(int, int)), w, SLOT(UpperTableData(int, int))},
        {ui.configComboBox, SIGNAL(currentIndexChanged(int)), w, SLOT(ReadConfig())},
        {ui.configComboBox, SIGNAL(editTextChanged(const QString)), w, SLOT(SwitchFlashWriteMode(const QString))},
        {ui.writeImgBtn, SIGNAL(clicked()), w, SLOT(AOP_FlashWriteAction())},
        {ui.readFlashButton, SIGNAL(clicked()), w, SLOT(AOP_ReadFlash())},
        {ui.multiEraseBtn, SIGNAL(clicked()), w, SLOT(FwThreadErase())},
        {ui.multiWriteBtn, SIGNAL(clicked()), w, SLOT(FwThreadWrite())},
        {ui.multiConBtn, SIGNAL(clicked()), w, SLOT(MultiFwConnect())},
        {ui.clearImgTable, SIGNAL(clicked()), w, SLOT(ClearTableAction())},
        {ui.sendCmdBtn, SIGNAL(clicked()), w, SLOT(WriteCmdAction())},
        {ui.fctChangeButton, SIGNAL(clicked()), w, SLOT(AOP_ChangeFctMode())},
        {ui.saveConfigBtn, SIGNAL(clicked()), w, SLOT(SaveConfig())},
        {ui.eraseAllBtn, SIGNAL(clicked()), w, SLOT(AOP_WriteErase())},
        {ui.clearBufBtn, SIGNAL(clicked()), w, SLOT(ClearReceiveBuf())},
        {ui.debugSaveButton, SIGNAL(clicked()), w, SLOT(SaveDebugLog())},
        {ui.debugClearButton, SIGNAL(clicked()), ui.debugger, SLOT(clear())},
        {parsingDialog, SIGNAL(elementChanged(bool, bool)), w, SLOT(ChangeParsingSetting(bool, bool))},
        {ui.tabWidget, SIGNAL(currentChanged(int)), w, SLOT(ClearRxBuffer())},
        {ui.imgWriteTable, SIGNAL(customContextMenuRequested(QPoint)), w, SLOT(TableMenuRequested(QPoint))},
        {ui.regWriteTable, SIGNAL(customContextMenuRequested(QPoint)), w, SLOT(TableMenuRequested(QPoint))},
        {ui.seqSetTable, SIGNAL(customContextMenuRequested(QPoint)), w, SLOT(TableMenuRequested(QPoint))},
        {ui.logger, SIGNAL(customContextMenuRequested(QPoint)), w, SLOT(LogMenuRequested(QPoint))},
        {ui.uartTxSendBtn, SIGNAL(clicked()), w, SLOT(UartDebugSend())},
        {rxFeedTimer, SIGNAL(timeout()), w, SLOT(PrintRxDebugInfo())},
        {ui.debugger, SIGNAL(customContextMenuRequested(QPoint)), w, SLOT(LogMenuRequested(QPoint))},
        {ui.multiFwSaveBtn, SIGNAL(clicked()), w, SLOT(SaveMultiConfig())},
        {ui.multiRegTable, SIGNAL(cellChanged(int, int)), w, SLOT(UpperTableData(int, int))},
        {ui.multiFwClrBtn, SIGNAL(clicked()), w, SLOT(ClearTableAction())},
        {ui.multiFwCfgBox, SIGNAL(currentIndexChanged(int)), w, SLOT(ReadMultiConfig())},
        {ui.flashCfgResetBtn, SIGNAL(clicked()), w, SLOT(GetFlashCfgPack())},
    };
    // Counts the whole table, including rows skipped because of laterSlots.
    connectionRows = int(sizeof(connections) / sizeof(connections[0]));
    for (const Connection& c : connections) {
        // SLOT() puts a marker digit in front of the signature, and + 1 steps over it, so
        // "1DeviceConnect()" becomes "DeviceConnect()". Entries in laterSlots must have this exact
        // form, with the parameter list spelled and spaced as in the table.
        const QString slot = QString::fromLatin1(c.method + 1);
        if (laterSlots.contains(slot))
            continue;
        // A refused connection does not stop the loop, so one bad row leaves the remaining
        // controls working.
        if (!QObject::connect(c.sender, c.signal, c.receiver, c.method))
            refusedConnections << slot;
    }
}

// Rebuilds the list from portList, so portList must be brought up to date first. The earlier
// selection is lost and the first port becomes current; with no ports the box stays empty and has
// no current entry.
void Dorvek::refreshPortComboBox()
{
    ui.uartPortComboBox->clear();
    for (const SerialPortEntry& port : portList)
        ui.uartPortComboBox->addItem(port.portName, port.systemLocation);
    if (ui.uartPortComboBox->count() > 0)
        ui.uartPortComboBox->setCurrentIndex(0);
}
