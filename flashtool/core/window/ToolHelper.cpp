/*
 * Writes the tool's log and debug views, shows messages and file dialogs, and starts the external
 * editor. The three log methods share one path: a line break, then appendLogLine, which stamps,
 * escapes and colours the text, then echo. lineCount is kept across them to limit the view's size.
 * With interactive false, echo copies the text to standard output and message opens no box.
 */
#include "core/window/ToolHelper.h"

#include "core/Constants.h"
#include "core/IntelHex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdio>

const QColor colorFailure(255, 0, 0);
const QColor colorSuccess(0, 150, 0);
const QColor colorProgress(0, 0, 255);
const QColor colorReceived(18, 108, 8);
const QColor colorSent(100, 10, 0);

namespace {

// Text is inserted at the view's own cursor, which a click by the user can move, so it is put back
// at the end around each insertion. textCursor returns a copy; without setTextCursor the move
// would have no effect.
void moveToEnd(QTextEdit* view)
{
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
}

}  // namespace

QString timeTagPrefix(const QString& tag)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + tag +
           QStringLiteral(" - ");
}

// The ampersand has to be replaced first; done later, it would turn the &lt; made from < into
// &amp;lt;. Blanks become non-breaking so that runs of them keep their width.
void escapeHtml(QString& text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    text.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
}

// The text must already be escaped, since escaping afterwards would show the span itself as text.
// Each channel takes two digits: (0, 150, 0) gives 009600. Both arguments go in with one call, so
// a %1 inside the text is left alone.
void colorSpan(QString& text, const QColor& color)
{
    const QString rgb = QStringLiteral("%1%2%3")
                            .arg(color.red(), 2, 16, QLatin1Char('0'))
                            .arg(color.green(), 2, 16, QLatin1Char('0'))
                            .arg(color.blue(), 2, 16, QLatin1Char('0'));
    text = QStringLiteral("<span style=\" color:#%1;\">%2</span>").arg(rgb, text);
}

void appendLineBreak(QTextEdit* view)
{
    view->insertPlainText(QStringLiteral("\n"));
    moveToEnd(view);
}

void ToolHelper::echo(const QString& text, bool lineEnd)
{
    if (interactive)
        return;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    if (lineEnd) {
        std::fputc('\n', stdout);
        // Flushed only at a line end, so a console reader sees whole lines promptly.
        std::fflush(stdout);
    }
}

// The form is passed by value, but it holds pointers, so the copy still reaches the real widgets.
void ToolHelper::appendLogLine(Ui::MainWindow ui, const QString& text, const QColor& color, bool restart)
{
    const QDateTime now = QDateTime::currentDateTime();
    QString line = ui.timeTickCheckBox->isChecked()
                       ? now.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(" - ") + text
                       : text;
    moveToEnd(ui.logger);
    // The limit is 131072 and is compared before counting: after a restart 131073 lines are
    // appended, and the next one replaces the whole view. The replacing line is not counted and
    // gets no colour.
    if (restart || lineCount > kMaxLogLines) {
        lineCount = 0;
        ui.logger->setText(line);
    } else {
        escapeHtml(line);
        colorSpan(line, color);
        ui.logger->insertHtml(line);
        ++lineCount;
    }
    moveToEnd(ui.logger);
}

void ToolHelper::log(Ui::MainWindow ui, const QString& text, bool restart)
{
    const QColor color = ui.logger->palette().color(QPalette::Text);
    moveToEnd(ui.logger);
    appendLineBreak(ui.logger);
    appendLogLine(ui, text, color, restart);
    echo(text, true);
    // Lets the view repaint during long jobs. Other pending events run here too, so callers must
    // expect their handlers to be entered in between; logColored and logRaw do not do this.
    QCoreApplication::processEvents();
}

void ToolHelper::logColored(Ui::MainWindow ui, const QString& text, const QColor& color, bool restart)
{
    moveToEnd(ui.logger);
    appendLineBreak(ui.logger);
    appendLogLine(ui, text, color, restart);
    echo(text, true);
}

// Like logColored, except that the echo gets no line end and no flush.
void ToolHelper::logRaw(Ui::MainWindow ui, const QString& text, const QColor& color, bool restart)
{
    moveToEnd(ui.logger);
    appendLineBreak(ui.logger);
    appendLogLine(ui, text, color, restart);
    echo(text, false);
}

void ToolHelper::logSeparator(Ui::MainWindow ui)
{
    log(ui, QStringLiteral("*******************************"), false);
}

// Adds received or sent text to the debug view with a time and tag on each line. Only with
// newBlock does the first piece get a prefix; without it that piece continues the line already
// shown, while later pieces are stamped either way.
void ToolHelper::normalizeLineBreaks(Ui::MainWindow ui, QString text, const QString& tag, bool newBlock)
{
    QTextEdit* view = ui.debugger;
    if (newBlock) {
        view->insertPlainText(QStringLiteral("\n"));
        moveToEnd(view);
        text.prepend(timeTagPrefix(tag));
    }
    static const QRegularExpression crlfRuns(QStringLiteral("(\r\n)+"));
    static const QRegularExpression crRuns(QStringLiteral("(\r)+"));
    static const QRegularExpression lfRuns(QStringLiteral("(\n)+"));
    static const QRegularExpression trailingLf(QStringLiteral("(\n)+$"));
    // Pairs go before lone carriage returns, or each \r\n would yield two breaks. Without
    // newBlock, a\r\n\r\nb\r\r becomes a\nb\n, loses its trailing break and ends as two lines, the
    // second one stamped. Runs of plain \n shrink only when the filter box is checked.
    text.replace(crlfRuns, QStringLiteral("\n"));
    text.replace(crRuns, QStringLiteral("\n"));
    if (ui.filterLineBox->isChecked())
        text.replace(lfRuns, QStringLiteral("\n"));
    text.remove(trailingLf);
    if (text.contains(QLatin1Char('\n'))) {
        const QStringList pieces = text.split(QLatin1Char('\n'));
        QString joined;
        for (int i = 0; i < pieces.size(); ++i) {
            joined += pieces[i];
            if (i + 1 < pieces.size())
                joined += QLatin1Char('\n') + timeTagPrefix(tag);
        }
        text = joined;
    }
    view->insertPlainText(text);
    moveToEnd(view);
}

void ToolHelper::message(int kind, const QString& text)
{
    // A modal box would wait for a click that never comes in console mode.
    if (!interactive) {
        echo(text, true);
        return;
    }
    QMessageBox box(static_cast<QMessageBox::Icon>(kind), appName, text, QMessageBox::Ok);
    box.exec();
}

EditorCommand editorCommand(const QString& editorPath, const QString& fileName)
{
    EditorCommand command;
    command.program = editorPath;
    // An empty name adds no argument, so the editor is not handed an empty path.
    if (!fileName.isEmpty())
        command.arguments << fileName;
    return command;
}

void ToolHelper::openInEditor(QObject* parent, const QString& folder, const QString& fileName)
{
    Q_UNUSED(parent);
    if (!QFile::exists(folder + QStringLiteral("/config.ini"))) {
        message(3, QStringLiteral("no available editor found"));
        return;
    }
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    const EditorCommand command =
        editorCommand(settings.value(QStringLiteral("editor_path")).toString(), fileName);
    // Program and argument list: quotes or blanks in either path cannot change the command.
    QProcess::startDetached(command.program, command.arguments);
}

// An empty result means the dialog was cancelled. Several filters are given in one string, parted
// by two semicolons.
QString ToolHelper::openFileDialog(int acceptMode, const QString& nameFilter)
{
    QFileDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Open File"));
    dialog.setAcceptMode(static_cast<QFileDialog::AcceptMode>(acceptMode));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setNameFilters(nameFilter.split(QStringLiteral(";;")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QFileInfo info(dialog.selectedFiles().first());
    return info.absolutePath() + QLatin1Char('/') + info.fileName();
}

void ToolHelper::saveHexFile(const QString& path, const HexPack& pack)
{
    if (!saveHexPackFile(path, pack))
        message(3, QStringLiteral("Cannot Write Hex file From HexPack"));
}
