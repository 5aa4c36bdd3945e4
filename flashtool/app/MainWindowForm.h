/*
 * Gathers the pointers through which code reaches the main window's actions, widgets, layouts and
 * spacers. setupUi has to run before anything reads them, because the members have no
 * initializers. MainWindowUi derives from this record: it runs this setupUi, collects the item
 * texts of the window's combo boxes, and reloads those before it calls this retranslateUi. Nothing
 * here resets a pointer when Qt deletes the object behind it, so the pointers are usable only
 * while the window's objects live.
 */
#pragma once

// The main window's form record: one non-owning pointer per object, named after
// the object. Written by hand; setupUi builds the widgets, retranslateUi sets texts.

#include <QtCore/QVariant>
#include <QtWidgets/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBox>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace Ui {

// Some names differ only by an underscore yet are separate pointers: actionCopy and action_Copy,
// actionOpenProject and actionOpen_Project, menuEdit and menu_Edit. Using the wrong one still
// compiles, so check the spelling when connecting signals.
class MainWindow
{
public:
    // Actions
    QAction *actionOpenProject, *actionOpenScript, *actionOpenCmdList, *actionNewScript,
        *actionNewCmdList, *actionNewProject, *actionCopy, *actionPaste, *action_Device_Setting,
        *actionTest, *actionConnect_Device, *actionAddScripts, *actionAddCmdList,
        *actionOpen_Project, *actionConfiguration, *actionEdit_Project_File, *actionAddFiles,
        *actionHelp, *actionMemory_Watch, *actionRegister_Search, *action_Copy, *action_Paste,
        *actionOpenSysFile, *actionNewSysFile, *actionEditSysFile, *actionConfig,
        *actionOpenHelp, *actionAbout_us, *actionAbout;

    // Central area and bottom row
    QWidget* centralwidget;
    // Numbers in layout names give no order or nesting. Widgets placed in a layout are children of
    // the widget carrying it, not of the layout, so deleting a layout does not delete them.
    QGridLayout* gridLayout_4;
    QHBoxLayout* horizontalLayout_31;
    QLabel *uartInfoTitle, *uartInfoLabel;
    QSplitter* splitter;
    // QTabWidget counts pages by position from 0, as the page headings below do. Inserting a page
    // at 1 would move cmdTab from 1 to 2, so indexOf(cmdTab) outlasts a fixed number.
    QTabWidget* tabWidget;

    // Page 0: Flash_Writer
    QWidget* flash_writer_tab;
    QVBoxLayout* verticalLayout_8;
    QGridLayout* gridLayout_3;
    QHBoxLayout *horizontalLayout_21, *horizontalLayout_30, *horizontalLayout_28, *horizontalLayout_5;
    QLabel *label_19, *label_30, *label_31, *label_5;
    QComboBox *configComboBox, *eraTypeComboBox;
    QLineEdit *timeoutLineEdit, *readAddrLineEdit, *eraAddrLineEdit;
    // clearImgTable is a button; the table itself is imgWriteTable.
    QPushButton *saveConfigBtn, *clearImgTable, *fctChangeButton, *readFlashButton, *eraseAllBtn,
        *writeImgBtn;
    QStackedWidget* stackedWidget;
    QWidget* page;
    QVBoxLayout* verticalLayout_10;
    QTabWidget* flashTabWidget;
    QWidget* tab;
    QGridLayout* gridLayout_2;
    // QTableWidget::item() returns null for a cell that never had an item set, even when its row
    // and column exist, so test the result before reading its text.
    QTableWidget* imgWriteTable;
    QWidget* tab_2;
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* horizontalLayout_4;
    QComboBox* hexTypeBox;
    QLineEdit *hexFileLineEdit, *startAddrLineEdit, *baseAddrLineEdit;
    QLabel *label, *label_run;
    // A text view, not a parser: it only displays what other code puts into it.
    QTextBrowser* hexParser;
    QTabWidget* flashCfgTab;
    QWidget* config_reg;
    QVBoxLayout* verticalLayout_13;
    QTableWidget* regWriteTable;
    QWidget* csv_reg;
    QVBoxLayout* verticalLayout_14;
    QHBoxLayout *horizontalLayout_12, *horizontalLayout_49;
    QLabel *label_3, *label_2, *label_26, *label_43;
    QLineEdit *batchCfgLine, *cfgNumLine, *macLineEdit, *KeyLineEdit;
    QCheckBox* flaReChkBox;
    QPushButton* flashCfgResetBtn;
    QSpacerItem* horizontalSpacer_mac;
    QTextBrowser* csvParser;
    QWidget* page_2;
    QGridLayout* gridLayout_9;
    QGroupBox* groupBox_12;
    QGridLayout* gridLayout_8;
    QTableWidget* seqSetTable;
    QHBoxLayout* horizontalLayout_24;
    QLabel* label_25;
    QComboBox* cmdComboBox;
    QCheckBox* hexSendCheckBox;
    QPushButton *sendCmdBtn, *clearBufBtn;

    // Page 1: RF_CMD
    QWidget* cmdTab;
    QGridLayout* gridLayout;
    QHBoxLayout *horizontalLayout_3, *horizontalLayout;
    QComboBox* cfgFileComboBox;
    QPushButton *cfgEditButton, *sendButton, *bufClearButton;
    QSplitter* splitter_2;
    QTreeWidget* treeWidget;
    QTableWidget* rfCmdTable;
    QTextBrowser* commentTextBrowser;
    // A combo box despite its name, so its text comes from currentText(), not text().
    QComboBox* cmdLineEdit;
    QCheckBox* dbgMonitorCheckBox;

    // Page 2: RF_QuickSet
    QWidget* quick_set_tab;
    QVBoxLayout *verticalLayout_16, *verticalLayout_5, *verticalLayout_15;
    QGroupBox *groupBox_13, *groupBox_14, *groupBox_15, *groupBox_16, *groupBox_17;
    QHBoxLayout *horizontalLayout_34, *horizontalLayout_51, *horizontalLayout_52, *horizontalLayout_53,
        *horizontalLayout_54, *horizontalLayout_55, *horizontalLayout_56, *horizontalLayout_57;
    QGridLayout *gridLayout_6, *gridLayout_14;
    QHBoxLayout *horizontalLayout_10, *horizontalLayout_11, *horizontalLayout_13, *horizontalLayout_14,
        *horizontalLayout_9, *horizontalLayout_15, *horizontalLayout_8;
    QLabel *label_13, *label_11, *label_7, *chnFreqLabel, *label_14, *label_15, *label_9, *label_16,
        *label_6, *label_21, *label_10, *label_17, *label_12, *label_20, *label_53, *label_54,
        *label_55, *label_56, *label_57;
    QComboBox *phyComboBox, *rfModeComboBox, *rfFreqOffBox;
    // A slider holds an int and a line edit holds text; declaring them side by side links nothing,
    // so keeping them in step takes signal connections. setValue clamps to the current range: with
    // Qt's default 0 to 99, setValue(120) stores 99, so set the range before the value.
    QSlider *rfFreqSlider, *rfLenSlider, *rfPktSlider, *rfFreqOffSlider, *rfPowerSlider, *rfTpCalSlider;
    QLineEdit *rfFreqLineEdit, *rfLenLineEdit, *rfPktLineEdit, *rfFreqOffLineEdit, *rfPowerLineEdit,
        *rfTpCalLineEdit;
    QCheckBox* tpcalManuCheckBox;
    QPushButton *txStartBtn, *txEndBtn;
    QSpacerItem *horizontalSpacer_phy, *horizontalSpacer_pkt0, *horizontalSpacer_pkt4,
        *horizontalSpacer_start, *horizontalSpacer_end;
    QLineEdit *tpcalLineEdit, *countLineEdit, *foffLineEdit, *rssiLineEdit, *carrSensLineEdit;

    // Page 3: Multi_FW
    QWidget* multi_fw_tab;
    QVBoxLayout *verticalLayout_11, *verticalLayout_12;
    QGridLayout *gridLayout_7, *gridLayout_10;
    QHBoxLayout *horizontalLayout_25, *horizontalLayout_32, *horizontalLayout_29, *horizontalLayout_26,
        *horizontalLayout_23, *horizontalLayout_22;
    QLabel *label_39, *label_40, *label_41, *label_42, *label_32, *label_27, *label_28, *label_29;
    QComboBox *multiFwCfgBox, *multiEraTypeBox, *multiHexTypeBox, *multiBaudRateBox,
        *multiStopBitsBox, *multiParityBox;
    QLineEdit *multiFwToutLine, *multiEraAddrLine, *multiHexFileLine, *multiFwAddrLine;
    QPushButton *multiFwSaveBtn, *multiFwClrBtn, *multiEraseBtn, *multiWriteBtn, *multiConBtn;
    // QSpacerItem is not a QObject: findChildren cannot find it, and the layout it is added to
    // owns it.
    QSpacerItem* horizontalSpacer_multi;
    QGroupBox *groupBox_4, *groupBox_18;
    QTextBrowser* multiHexParser;
    QTableWidget* multiRegTable;

    // Right-hand panel
    QWidget* layoutWidget;
    QVBoxLayout *verticalLayout_log, *verticalLayout_4, *verticalLayout_9, *verticalLayout_6,
        *verticalLayout_7, *verticalLayout_2, *verticalLayout;
    QHBoxLayout *horizontalLayout_7, *horizontalLayout_6, *horizontalLayout_36, *horizontalLayout_45,
        *horizontalLayout_2, *horizontalLayout_38, *horizontalLayout_41, *horizontalLayout_16,
        *horizontalLayout_33, *horizontalLayout_37, *horizontalLayout_40, *horizontalLayout_42,
        *horizontalLayout_43, *horizontalLayout_39;
    QLabel *label_port, *label_baudrate, *label_stopbits, *label_parity, *label_34, *label_8,
        *label_33, *label_36, *label_37;
    QComboBox *uartPortComboBox, *baudRateComboBox, *stopBitsComboBox, *parityComboBox,
        *dbgFilterComboBox, *dbgFilterComboBox_debug, *uartTxBox;
    QPushButton *connectButton, *autoChkButton, *udtBdButton, *logSaveButton, *logClearButton,
        *uartTxSendBtn, *debugSaveButton, *debugClearButton;
    QGroupBox *groupBox, *groupBox_10, *groupBox_11;
    QStackedWidget* stackedDebugger;
    // page_1 is grouped with this panel; page and page_2 are declared under page 0.
    QWidget *page_log, *page_uart_debug, *page_1;
    QTextBrowser *logger, *debugger;
    QCheckBox *timeTickCheckBox, *filterLineBox, *uartTxLoopCkBox;
    QToolBox* toolBox;
    // These are edit fields, not numbers. QString::toInt() yields 0 for text such as "12a" or an
    // empty field, so use its ok flag to tell a failure from a typed 0.
    QLineEdit *uartRxFeedLine, *uartRxTimeout, *uartTxBatchSize, *uartTxBatchGap, *uartTxLoopLine,
        *uartTxLineEdit;
    QSpacerItem *horizontalSpacer_rx, *horizontalSpacer_tx;

    // Frame
    QStatusBar* statusbar;
    QMenuBar* menuBar;
    QMenu *menuFile, *menuNew, *menuOpen, *menuEdit, *menu_Edit, *menu_Setting, *menuHelp;

    // Not virtual: MainWindowUi hides it with its own version. A call through a Ui::MainWindow
    // pointer runs this one alone and records no combo box items.
    void setupUi(QMainWindow* MainWindow);
    void retranslateUi(QMainWindow* MainWindow);
};

}  // namespace Ui
