#pragma once

#include "CommandBrowser.h"
#include "FlashPack.h"
#include "FlashReport.h"
#include "IntelHex.h"
#include "MainWindowForm.h"
#include "RxRingBuffer.h"
#include "SerialPortEntry.h"
#include "ToolHelper.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfoList>
#include <QMainWindow>
#include <QMap>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStringList>

#include <optional>

class QClipboard;
class QCloseEvent;
class QComboBox;
class QFile;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidgetItem;
class QTimer;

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

// Boot-loader reply patterns.
extern const QRegularExpression replyOk;
extern const QRegularExpression replyError;
extern const QRegularExpression replyPrompt;
extern const QRegularExpression replyImageRequest;
extern const QRegularExpression replyChecksum;
extern const QRegularExpression replyBye;

// Waits ms milliseconds while processing events.
void delay(quint32 ms);
// Waits ms milliseconds in a local event loop.
void waitInEventLoop(int ms);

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
    int writeSerial(const QByteArray& data, int expectedLength, bool hexLog);
    void logTxData(const QByteArray& data, const QString& tag, bool hexLog);
    int sendBootCommand(const char* command, const QString& name);
    void monitorBootReply(const QByteArray& chunk);
    int waitReply(int count, QRegularExpression pattern, const QString& timeoutText);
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
    void consoleSetPort(const QString& port);
    void consoleSend(const QString& address);
    void consoleGet(const QString& address);
    void consoleWriteRegister(const QString& address, const QString& value);
    void consoleReadFlash(const QString& range);
    void consoleErase(const QString& range);
    void consoleBaud(const QString& baud);
    void consoleCsv(const QString& line, const QString& csvPath);
    void consoleWrite(const QString& runAddress, const QString& imagePath, const QString& mac, const QString& key);
    void consoleSaveLog();

    // Masks the words of the secret key in text bound for the log file.
    QString maskSecrets(const QString& text) const;

public slots:
    // Serial link, log
    void DeviceConnect();
    void SaveLog();
    void ClearReceiveBuf();
    void ClearRxBuffer();
    void receiveData(QString text);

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
    Ui::MainWindow ui;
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
    int chipModelFlag = 0;
    RxRingBuffer rxFeedRing;
    QTimer* rxFeedTimer = nullptr;
    QStringList eventItemOpcodes;

    // Register reads still waiting for their reply in the log display, in order;
    // true for a read of a key word, whose value must not reach the log file.
    QList<bool> pendingKeyReads;
    QString pendingReplyText;
    QStringList secretWords;

private:
    void connectSignals();
    bool connectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* method);
    QString replyText() const;
    bool automationRunning = false;

    // ---- Flash operations: erase, chip and baud rate, registers, images, download,
    // batch lists and the write flow ----------------------------------------------
public:
    QString eraseCommand();
    void readChipVersion();
    void sendRegisterWrite(const QString& address, const QString& value);
    void sendPlainRegisterWrite(const QString& address, const QString& value);
    void sendRegisterRead(const QString& address);
    QString readRegister(const QString& address);
    int writeRegister(const QString& address, const QString& value, bool verbose);
    int writeMacAndKey();
    QString loadHexPack(const QString& filePath);
    HexPack logHexPack(const HexPack& pack, qint32 lo, qint32 hi);
    RW_STATUS sendImage(const QByteArray& image);
    RW_STATUS writeImageTable();
    RW_STATUS writeHex();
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
    int writeRegisterTable();
    void runWriteFlow();

    HexPack hexPackList;

public slots:
    RW_STATUS WriteErase();
    RW_STATUS WritePreErase();
    void UpdateBaudRate();
    void CheckBaudRate();
    void ChangeFctMode();
    void ReadFlash();
    RW_STATUS WriteHexFlash(const QString& filePath);
    QString GetHexFlashPack(const QString& filePath);
    void GetFlashCfgPack();

private:
    void setPortSummary(const QString& baud);
    bool checkRegisterText(const QString& address, const QString& value);
    bool readHexPack(const QString& filePath);
    QString imageRowType(int row);
    RW_STATUS openImageFile(QFile& file);
    RW_STATUS sendCountStep(const QString& prefix, int n);
    RW_STATUS sendBinStep(const QString& prefix, quint16 index, int row);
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
    int rowsAfterArray = 0;

public slots:
    void OpenSysFile();
    void NewSysFile();
    void EditSysFile();
    void EditCfgFile();
    void LoadSysFile(int index);
    void LoadSysFileByLine(int index);
    void LoadCfgFile(int index);
    void GetSelectedData(QTreeWidgetItem* item, int column);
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
};

// Several-ports state; GUI thread only.
extern QList<SerialPortEntry> multiPorts;  // ports that passed the last connection test
extern QList<int> multiPortRows;           // their table rows, by position
extern QStringList workerReports;          // report texts since the last start
extern int workerSuccessCount;
extern int workerFailCount;
