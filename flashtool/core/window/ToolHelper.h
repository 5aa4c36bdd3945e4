#pragma once

#include "core/IntelHex.h"
#include "hci/SysFile.h"
#include "ui_MainWindow.h"

#include <QColor>
#include <QString>

class QIODevice;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QObject;

// Log colours.
extern const QColor colorFailure;
extern const QColor colorSuccess;
extern const QColor colorProgress;
extern const QColor colorReceived;
extern const QColor colorSent;

// Log lines, messages, the external editor and file dialogs. In console mode
// (interactive false) every log line and message is also echoed to standard output.
class ToolHelper
{
public:
    bool interactive = true;
    quint64 lineCount = 0;

    // Past this many appended lines the log view restarts with the new line.
    static constexpr quint64 kMaxLogLines = 0x20000;

    void log(Ui::MainWindow ui, const QString& text, bool restart = false);
    void logColored(Ui::MainWindow ui, const QString& text, const QColor& color, bool restart = false);
    void logRaw(Ui::MainWindow ui, const QString& text, const QColor& color, bool restart = false);
    void appendLogLine(Ui::MainWindow ui, const QString& text, const QColor& color, bool restart = false);
    void logSeparator(Ui::MainWindow ui);
    void normalizeLineBreaks(Ui::MainWindow ui, QString text, const QString& tag, bool newBlock);

    // kind: 0 none, 1 information, 2 warning, 3 critical, 4 question.
    void message(int kind, const QString& text);

    // Writes the pack as Intel HEX; a file that cannot be written gets the critical message.
    void saveHexFile(const QString& path, const HexPack& pack);

    void openInEditor(QObject* parent, const QString& folder, const QString& fileName);
    QString openFileDialog(int acceptMode, const QString& nameFilter);

    // A top-level tree item, vertically centred and 50 pixels high, carrying data.
    static QTreeWidgetItem* addSectionItem(QTreeWidget* tree, const QString& text, const QString& data);

    // Parsed system-file records of every file loaded so far.
    SysFileStore sysRecords;
    SysFileLoad parseSysFile(QIODevice* file, const QString& source) { return sysRecords.parse(file, source); }
    static QStringList splitStatementFields(const QString& statement) { return ::splitStatementFields(statement); }
    const SysFileRecord* findByCode(const QString& code) const { return sysRecords.findByCode(code); }
    const SysFileRecord* findErrorCode(const QString& code) const { return sysRecords.findErrorCode(code); }
    const SysFileRecord* findEvent(const QString& code, const QString& subCode) const
    {
        return sysRecords.findEvent(code, subCode);
    }

private:
    void echo(const QString& text, bool lineEnd);
};

QString timeTagPrefix(const QString& tag);
void escapeHtml(QString& text);
void colorSpan(QString& text, const QColor& color);
void appendLineBreak(QTextEdit* view);

// Program and arguments of the external editor: the editor itself and, when a file
// is named, that file as its single argument.
struct EditorCommand
{
    QString program;
    QStringList arguments;
};
EditorCommand editorCommand(const QString& editorPath, const QString& fileName);
