#pragma once

#include "app/MainWindowUi.h"
#include "core/BootCommands.h"
#include "core/FlashPack.h"
#include "core/FlashReport.h"
#include "core/IntelHex.h"
#include "core/RxRingBuffer.h"
#include "core/SerialPortEntry.h"
#include "core/Waiting.h"
#include "core/window/ToolHelper.h"
#include "hci/CommandBrowser.h"
#include "hci/DtmCodec.h"
#include "hci/UartDebugUnits.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfoList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStringList>

#include <functional>
#include <optional>

class ParsingSetting;
class QClipboard;
class QCloseEvent;
class QComboBox;
class QFile;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidgetItem;
class QTimer;
namespace savedconfig {
struct ConfigFile;
struct ImageConfig;
}

// Result of an erase or write operation: 0 success, 1 failure.
typedef int RW_STATUS;

// Process-wide state shared by the window's code; GUI thread only.
extern QByteArray rxBuffer;       // boot-loader replies while an operation runs
extern quint16 replyTimeout;      // reply wait count in rounds of about 1 ms
extern bool operationBusy;        // an operation owns the receive path
extern bool newTxFlag;            // set after each serial write
extern bool showLeFeature;
extern bool showDescription;
extern bool meshMode;
extern bool cliStream;            // a CLI command stream is being sent
extern int menuRow;
extern ParsingSetting* parsingDialog;  // the one parsing-options popup
extern QDateTime statusClickTime;      // status-bar page switch
extern int statusClickCount;
extern const quint16 defaultTimeout;   // time-out shown for a configuration without one

// The main window: holds the serial port, the log helper and the form, and carries
// the operations as methods and slots.
class Dorvek : public QMainWindow
{
    Q_OBJECT

public:
    explicit Dorvek(QWidget* parent = nullptr);
    ~Dorvek() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Serial link and boot-loader exchange
    bool openSerialPort();
    void closeSerialPort();
    QList<SerialPortEntry> listSerialPorts();
    // Without `trace` nothing goes to the debug page.
    int writeSerial(const QByteArray& data, int expectedLength, bool hexLog, bool trace = true);
    void logTxData(const QByteArray& data, const QString& tag, bool hexLog);
    int sendBootCommand(const char* command, const QString& name);
    void monitorBootReply(const QByteArray& chunk);
    int waitReply(int count, QRegularExpression pattern, const QString& timeoutText);
    // True once the port has failed under an operation (hang-up, device gone); the port
    // is then closed and every wait ends at once until it is opened again.
    bool portLost();
    int checkReply();
    int checkImageRequest();
    int checkPrompt();
    void beginReplyCapture();
    void endReplyCapture();

    // Command-line sending
    void sendAscii(const QString& line, bool logFlag);

    // Port bar
    void refreshPortComboBox();

    // Console helpers
    // False when `port` names no port of the list; then nothing is opened.
    bool consoleSetPort(const QString& port);
    void consoleSend(const QString& address);
    void consoleGet(const QString& address);
    void consoleWriteRegister(const QString& address, const QString& value);
    RW_STATUS consoleReadFlash(const QString& range);
    RW_STATUS consoleErase(const QString& range);
    RW_STATUS consoleEraseChip();
    RW_STATUS consoleBaud(const QString& baud);
    // 0 when the list loaded whole and its first line to write can be written.
    RW_STATUS consoleCsv(const QString& line, const QString& csvPath);
    RW_STATUS consoleWrite(const QString& runAddress, const QString& imagePath, const QString& mac,
                           const QString& key);
    void consoleSaveLog();
    void waitConsoleReply();

    // Masks the words of the secret key in text bound for the log file.
    QString maskSecrets(const QString& text) const;

public slots:
    // Serial link, log
    void DeviceConnect();
    void SaveLog();
    void ClearReceiveBuf();
    void ClearRxBuffer();
    void receiveData(QString text);
    void PortErrorOccurred(QSerialPort::SerialPortError error);

    // Receive path
    void ReceiveMoniter();

    // Automation entry points
    void AOP_Control(QString funcName);
    void AOP_WriteErase();
    void AOP_FlashWriteAction();
    void AOP_QuickRFStart();
    void AOP_QuickRFEnd();
    void AOP_ReadFlash();
    void AOP_UpdateBaudRate();
    void AOP_ChangeFctMode();
    void AOP_CheckBaudRate();
    void FlashWriteAction();

    // Settings
    void ProgramConfiguration();
    void ResetConfig();
    QComboBox* ResetTypeComboBox();
    void SwitchFlashWriteMode(const QString fileName);

public:
    QClipboard* clipboard = nullptr;
    QSerialPort serialPort;
    QList<SerialPortEntry> portList;
    QFileInfoList sysFileList;
    QStringList eventItemNames;
    MainWindowUi ui;
    ToolHelper toolHelper;
    QFile* sysFile = nullptr;
    QString appDir;
    QString sysFileDir;
    QString sysFileName;
    bool cmdTableFilled = false;
    QString packetTypeText;
    RxRingBuffer rxRing;
    QDateTime rxLogDeadline;
    QDateTime rxDebugDeadline;
    QMap<QString, QString> testCmdMap;
    bool rfRxFlag = false;
    int rfEventCount = 0;
    // How a DTM word that timed out is answered, should its answer still come.
    std::optional<DtmAnswer> dtmLateAnswer;
    int chipModelFlag = 0;
    RxFeed rxFeedRing;
    QTimer* rxFeedTimer = nullptr;
    QStringList eventItemOpcodes;

    // Register reads still waiting for their reply in the log display, in order;
    // true for a read of a key word, whose value must not reach the log file.
    QList<bool> pendingKeyReads;
    QString pendingReplyText;
    // Bytes received outside an operation since the console's last register command,
    // for its wait for the reply's end.
    QByteArray idleReply;
    QStringList secretWords;

    // The constructor's connection table: its row count and the rows Qt refused
    // (a misspelt signal or slot; Qt warns for each).
    int connectionRows = 0;
    QStringList refusedConnections;
    // Slots of table rows that later work brings; their rows are not connected yet.
    static const QStringList laterSlots;

private:
    void connectSignals();
    QString replyText() const;
    QByteArray lastAnswer;  // the end of the chip's answer to the last bytes written
    bool automationRunning = false;
    bool linkLost = false;

    // ---- Flash operations: erase, chip and baud rate, registers, images, download,
    // batch lists and the write flow ----------------------------------------------
public:
    QString eraseCommand();
    // True when the chip answered; its model is then in chipModelFlag.
    bool readChipVersion();
    void sendRegisterWrite(const QString& address, const QString& value);
    bool sendPlainRegisterWrite(const QString& address, const QString& value);
    bool sendRegisterRead(const QString& address);
    QString readRegister(const QString& address);
    int writeRegister(const QString& address, const QString& value, bool verbose);
    int writeMacAndKey();
    QString loadHexPack(const QString& filePath);
    HexPack logHexPack(const HexPack& pack, qint32 lo, qint32 hi);
    RW_STATUS sendImage(const QByteArray& image);
    RW_STATUS writeImageTable();
    RW_STATUS writeHex();
    // The download dialogue of the ".hexf" pack already in hexPackList.
    RW_STATUS sendHexfPack();
    QList<int> usedTableRows(QTableWidget* table);
    bool checkWriteTables();
    void updateImageSize(int row);
    RW_STATUS sendApNum(int n);
    RW_STATUS sendCpNum(int n);
    RW_STATUS sendApBin(int row);
    RW_STATUS sendCpBin(int row);
    RW_STATUS sendImageFile(int row);
    void parseLineNumbers();
    void showCsvLine(QString& text, int cursor);
    // 0 written, 1 failed, kNothingWritten when the register table has no row to write.
    int writeRegisterTable();
    static constexpr int kNothingWritten = 2;
    // 0 when every part of the flow was written.
    RW_STATUS runWriteFlow();
    // Result of the last erase, baud change, flash read or write flow run by the
    // automation entry (which reports nothing itself).
    RW_STATUS operationResult = 0;
    bool imagesWritten = false;  // the last write flow's download went through
    // A segment header went out and no answer to its checksum has closed the segment:
    // the chip may take whatever comes next for image bytes.
    bool segmentOpen = false;
    // The chip sits at its prompt: its answer to the last bytes written ended there, and
    // no segment is open.
    bool chipAtPrompt() const;

    HexPack hexPackList;

public slots:
    RW_STATUS WriteErase();
    RW_STATUS WritePreErase();
    RW_STATUS UpdateBaudRate();
    void CheckBaudRate();
    void ChangeFctMode();
    void ReadFlash();
    RW_STATUS WriteHexFlash(const QString& filePath);
    QString GetHexFlashPack(const QString& filePath);
    void GetFlashCfgPack();

private:
    // The batch list named in batchCfgLine; false when it could not be loaded whole.
    bool loadCsvList();
    void setPortSummary(const QString& baud);
    RW_STATUS baudChangeFailed(const QString& reason);
    bool checkRegisterText(const QString& address, const QString& value);
    bool readHexPack(const QString& filePath);
    QString imageRowType(int row);
    RW_STATUS openImageFile(QFile& file);
    RW_STATUS sendCountStep(const QString& prefix, int n);
    RW_STATUS sendBinStep(const QString& prefix, quint16 index, int row);
    // "ufifo3 " before register words, judged by its own answer: 0 accepted.
    int registerPreamble();
    int writeBatchLine();
    void endWriteFlow();

    // ---- Several ports --------------------------------------------------------------
public:
    void resetMultiPortTable();
    // The image pack of the several-ports HEX file, or none when it holds no image.
    std::optional<FlashPack> buildFlashPack();

public slots:
    void MultiFwConnect();
    void FwThreadErase();
    void FwThreadWrite();
    void receiveMessage(FW_REPORT report);

    // ---- System files, command browser and HCI packet decoding --------------------
public:
    Q_INVOKABLE QFileInfoList FindSysFile();
    Q_INVOKABLE void ShowSysFile();
    // Selects (adding it when missing) the system file at path and loads it.
    void selectSysFilePath(const QString& path);
    void fillCmdTableRow(QTableWidget* table, const QStringList& cells, const QString& comment, int row,
                         bool isTest, bool withComment);
    // Takes and shows at most one packet from the front of rxRing.
    bool decodeNextPacket();
    // Passes received bytes through rxRing to the packet decoding, a ring's worth at a time.
    void feedHciDecoder(const QByteArray& chunk);

    QList<QStringList> arrayRowTemplates;
    int arrayCountRow = -1;

public slots:
    void OpenSysFile();
    void NewSysFile();
    void EditSysFile();
    void EditCfgFile();
    void LoadSysFile(int index);
    void LoadSysFileByLine(int index);
    void LoadCfgFile(int index);
    void GetSelectedData(QTreeWidgetItem* item, int column);
    // A double click sends the line of a statement item; a section or event item has none.
    void SendClickedCommand(QTreeWidgetItem* item, int column);
    void GetSelectedCmd(QTreeWidgetItem* item, int column);
    void LoadCmdComment(QTableWidgetItem* item);
    void UpdateCmdLine(int row, int col, bool isTest);

private:
    bool openSysFileItem(int index, const QString& failureText);
    void showTree(const QList<TreeEntry>& entries);
    void endSysFileLoad();

protected:
    // Closing waits for running workers; their reports still reach the log.
    void closeEvent(QCloseEvent* event) override;

    // ---- Event filter, tables, saved configurations, the sequence page ---------------
public:
    QComboBox* newSequenceFileCombo();
    void resetSequenceTable();
    void listConfigNames();
    void listMultiConfigNames();
    // Loads one sequence step's saved configuration into the image and register
    // tables; false (with the reason logged) when the step must not run.
    bool loadImageConfig(const QString& name);
    // False, with the reason logged, when the write flow would refuse the image table.
    bool imageRowsWritable();
    // Three quick double clicks on the status bar toggle the UART debug page.
    void statusBarDoubleClicked();

public slots:
    void ChangeParsingSetting(bool feature, bool description);
    void CopyAction();
    void SelectImagePathAction(int row, int column);
    void ClearTableAction();
    void UpperTableData(int row, int column);
    void TableMenuRequested(QPoint pos);
    void LogMenuRequested(QPoint pos);
    void ClearTableRow();
    void RegTableEnable(const QString typeStr);
    void ClearFlashTable();
    void ClearRegTable();
    void ReadConfig();
    void SaveConfig();
    void SaveMultiConfig();
    void ReadMultiConfig();

private:
    // Fill the image or register table from a saved image configuration; a file it
    // names that is missing is logged in red, and `strict` stops at the first one.
    // False when a named file was missing.
    bool fillImageRows(const savedconfig::ImageConfig& config, const QString& name, bool strict);
    bool fillRegisterRows(const savedconfig::ImageConfig& config, const QString& name, bool strict);
    bool missingFile(const QString& label, const QString& path, const QString& configName, bool strict);
    // The save flow of both pages: name check, question before replacing, the file
    // written in one piece, the name listed. `page` gives the page's keys.
    void saveConfigFile(QComboBox* names, bool multi, const std::function<savedconfig::ConfigFile()>& page);
    // The file of the chosen name; false when there is none to load (the empty entry
    // sets the default time-out into `timeoutField`).
    bool readChosenConfig(const QString& name, bool multi, QLineEdit* timeoutField, savedconfig::ConfigFile* file);
    // The HEX summary of a loaded configuration's file, parsed into the window's pack.
    QString hexSummaryForLoad(const QString& path);
    bool invokeIfPresent(const char* slot);

    // ---- HCI tools: command lines, receive routing, UART debug page, RF test ------------
public:
    bool sendHex(const QString& line);
    bool sendHexFrame(const QString& line);
    void sendCliCommand(const QString& line);
    void debugSend(const QString& text);
    void addCommandHistory(QComboBox* box);
    void flushRxFeed();
    // Passes received bytes through rxRing to a test-event decoder, a ring's worth at a time.
    void feedEvents(const QByteArray& chunk, bool (Dorvek::*decode)());
    bool decodeRfAutoEvent();
    bool decodeTestEvent();
    QByteArray sendDtmCommand(const QString& line);

public slots:
    void DeviceSend();
    void WriteCmdAction();
    void PasteAction();
    void UartDebugSend();
    void PrintRxDebugInfo();
    void SaveDebugLog();
    void QuickRFStart();
    void QuickRFEnd();
    void SetTxFreqText(int value);
    void SetTxLenText(int value);
    void SetTxPktText(int value);
    void SetTxPowerText(int value);
    void SetTxTpCalText(int value);
    void SetFreqOffText(int value);
    void SetTxFreqValue(const QString& text);
    void SetTxLenValue(const QString& text);
    void SetTxPktValue(const QString& text);
    void SetTxPowerValue(const QString& text);
    void SetTxTpCalValue(const QString& text);
    void SetFreqOffValue(const QString& text);
    void PhyModeChanged(const QString& text);
    void FreqOffChanged(int index);
    void EnableSetTpcal(int state);

private:
    void reportSendResult(const QString& text, int writeResult);
    void refuseHexInput(const QString& error);
    void reportDebug(const QString& text);
    bool sendDebugBatches(const QByteArray& bytes, bool hexLog);
    void endDebugPass(int* count, int waitMs);
    void runDebugCommandFile(const QString& path, int passWaitMs);
    bool testFileSelected();
    void receiveBurst(bool gather);
    void queueReceive();
    bool uartDebugSending = false;
    bool receiving = false;      // a receive gather is running
    bool receiveQueued = false;  // a receive pass waits in the event queue
};

// Several-ports state; GUI thread only.
extern QList<SerialPortEntry> multiPorts;  // ports that passed the last connection test
extern QList<int> multiPortRows;           // their table rows, by position
extern QStringList workerReports;          // report texts since the last start
extern int workerSuccessCount;
extern int workerFailCount;
