/*
 * Checks the log of the tool: how text is escaped, coloured, echoed, masked and saved, and how an
 * editor is started. The first tests call free functions on plain strings; the LogHelper tests
 * build a Dorvek window and drive its toolHelper, then read the log views, the saved zUpgrade.log
 * or standard output. The echo is tested with interactive set to false. StdoutCapture swaps
 * descriptor 1 for a temporary file until its text is asked for.
 */
#include "app/Dorvek.h"
#include "core/ReceivedText.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QFile>
#include <QSettings>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {

// Captures what is written to standard output (file descriptor 1) in one scope.
class StdoutCapture
{
public:
    // Redirects the descriptor itself, so output is caught whichever way it is written. The flush
    // comes first, or text still buffered from before would end up in the capture.
    StdoutCapture()
    {
        std::fflush(stdout);
        saved = dup(1);
        file = std::tmpfile();
        dup2(fileno(file), 1);
    }
    // The descriptor is given back before the file is closed, so later output has its old target
    // again.
    ~StdoutCapture()
    {
        restore();
        std::fclose(file);
    }
    // Ends the capture: standard output is restored first, and anything printed afterwards is not
    // collected. A second call returns the same bytes.
    QByteArray text()
    {
        restore();
        // The file shares its position with the redirected descriptor, so it stands at the end
        // after the writes and must be rewound before reading.
        std::rewind(file);
        QByteArray out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
            out.append(buf, int(n));
        return out;
    }

private:
    void restore()
    {
        // A negative value means the output was already restored, so the destructor may call this
        // again after text().
        if (saved < 0)
            return;
        // The flush must come while descriptor 1 still leads to the file; after dup2 the buffered
        // text would go to the real output and be missing from the capture.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
    // Copy of the original descriptor 1, or -1 when there is nothing to restore.
    int saved = -1;
    FILE* file = nullptr;
};

class LogHelper : public ::testing::Test
{
protected:
    // Widgets need an application object, so it must exist before a test body builds a Dorvek.
    void SetUp() override { ensureApplication(); }
    ScratchFolder folder;
};

}  // namespace

TEST(LogText, EscapingAndColourSpanFollowTheirRules)
{
    // Every blank becomes &nbsp;, even a single one, and CR and LF each give their own <br>. A "<"
    // must come out as "&lt;" and not "&amp;lt;", so ampersands may not be replaced after the
    // other entities are in place.
    const struct {
        const char* in;
        const char* out;
    } table[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"\"q\" 'x'", "&quot;q&quot;&nbsp;&#39;x&#39;"},
        {"two  blanks", "two&nbsp;&nbsp;blanks"},
        {"l1\r\nl2", "l1<br><br>l2"},
        {"&lt;", "&amp;lt;"},
    };
    for (const auto& row : table) {
        QString text = QString::fromUtf8(row.in);
        escapeHtml(text);
        EXPECT_EQ(text, QString::fromUtf8(row.out)) << row.in;
    }
    QString span = QStringLiteral("x");
    colorSpan(span, colorReceived);
    EXPECT_EQ(span, QStringLiteral("<span style=\" color:#126c08;\">x</span>"));
    const QString prefix = timeTagPrefix(QStringLiteral("[Rx]"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[Rx\\] - $")).match(prefix).hasMatch())
        << prefix.toStdString();
}

TEST(LogText, ReceivedTextFormsAndKeyReplies)
{
    // Each byte is followed by a blank, the last one too.
    EXPECT_EQ(hexForm(QByteArray("\x0a\xff", 2)), QStringLiteral("0A FF "));
    // The text form stops at the first NUL, so "cd" is lost.
    EXPECT_EQ(textForm(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));

    // Chunks arrive one after the other; a value may be cut between two of them.
    const struct {
        QStringList chunks;
        // One flag for each awaited reply, in order, true where the value is a key word. With
        // {false, true} the first value, 11223344, uses up its flag without being collected and
        // 55667788 is returned.
        QList<bool> pending;
        QStringList secrets;
        // Flags still open afterwards. An error reply brings no value and must leave its flag in
        // place.
        int left;
    } table[] = {
        {{"=0x11223344#OK>>:=0x55667788#OK>>:"}, {false, true}, {"55667788"}, 0},
        {{"=0x11223344#OK>>:"}, {true, true}, {"11223344"}, 1},
        {{"=0x1122", "3344#OK>>:=0", "x55667788#OK>>:"}, {true, true}, {"11223344", "55667788"}, 0},
        {{"=0x11223344#OK>>:", "=0x55667788#OK>>:"}, {false, true}, {"55667788"}, 0},
        {{"#ER>>:"}, {true}, {}, 1},
    };
    for (const auto& row : table) {
        QList<bool> pending = row.pending;
        QString carried;
        QStringList secrets;
        // The carried text holds what earlier chunks left unfinished: "=0x1122" gives nothing
        // until "3344#OK>>:" arrives, then 11223344 is returned. Finished replies are taken out of
        // it, so none is counted twice.
        for (const QString& chunk : row.chunks) {
            carried += chunk;
            secrets << takeKeyReplies(carried, pending);
        }
        EXPECT_EQ(secrets, row.secrets) << row.chunks.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(pending.size(), row.left) << row.chunks.join(QLatin1Char('|')).toStdString();
    }
}

TEST(LogText, KeyValueCutOffAtTheEndGivesItsDigitsSoFar)
{
    const struct {
        QString text;
        QList<bool> pending;
        QString digits;
    } table[] = {
        {"=0x77665", {true}, "77665"},
        {"UART RX : =0x1", {true, false}, "1"},
        {"=0x77665", {false, true}, ""},   // the cut value is not a key word
        {"=0x77665", {}, ""},
        {"=0x", {true}, ""},
        {"=0x776655#", {true}, ""},       // something followed: not a cut value
    };
    // Only the first flag matters, because the cut value belongs to the next awaited reply: {true,
    // false} gives its digits, {false, true} gives none.
    for (const auto& row : table)
        EXPECT_EQ(cutKeyDigits(row.text, row.pending), row.digits) << row.text.toStdString();
}

TEST(LogText, EditorStartsAsProgramWithArgumentList)
{
    // The program and the file are kept as separate strings, so quotes and blanks in a path need
    // no escaping. Without a file the argument list is empty.
    const EditorCommand withFile = editorCommand(QStringLiteral("/opt/my \"ed\"/ed"), QStringLiteral("/a b/c.csv"));
    EXPECT_EQ(withFile.program, QStringLiteral("/opt/my \"ed\"/ed"));
    EXPECT_EQ(withFile.arguments, QStringList({"/a b/c.csv"}));
    const EditorCommand alone = editorCommand(QStringLiteral("/opt/ed"), QString());
    EXPECT_TRUE(alone.arguments.isEmpty());
}

TEST_F(LogHelper, LinesAreColouredSpansWithOptionalTimePrefix)
{
    Dorvek w;
    w.ui.logger->clear();
    w.toolHelper.logColored(w.ui, QStringLiteral("a <b>"), colorFailure);
    const QString html = w.ui.logger->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff0000;"))) << html.toStdString();
    EXPECT_TRUE(w.ui.logger->toPlainText().endsWith(QStringLiteral("a <b>")));

    w.ui.timeTickCheckBox->setChecked(true);
    w.toolHelper.logColored(w.ui, QStringLiteral("stamped"), colorSuccess);
    // Only the last line is compared, since the one before was logged without a time.
    const QString last = w.ui.logger->toPlainText().split(QLatin1Char('\n')).last();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} - stamped$")).match(last).hasMatch())
        << last.toStdString();
}

TEST_F(LogHelper, ViewRestartsWithTheLineAfter131073AppendedLines)
{
    Dorvek w;
    w.ui.logger->clear();
    w.toolHelper.log(w.ui, QStringLiteral("kept"));
    // The counter is set directly to spare the test 131072 real appends.
    w.toolHelper.lineCount = ToolHelper::kMaxLogLines;  // 131072 lines appended so far
    w.toolHelper.log(w.ui, QStringLiteral("line 131073"));
    EXPECT_EQ(w.toolHelper.lineCount, ToolHelper::kMaxLogLines + 1);
    EXPECT_TRUE(w.ui.logger->toPlainText().contains(QStringLiteral("kept")));
    // The restarting line becomes the whole content as plain text: its brackets and double blank
    // stay as written, the failure colour is not applied and the counter returns to 0.
    w.toolHelper.logColored(w.ui, QStringLiteral("a  <restart>"), colorFailure);
    EXPECT_EQ(w.toolHelper.lineCount, 0u);
    EXPECT_EQ(w.ui.logger->toPlainText(), QStringLiteral("a  <restart>"));
    EXPECT_FALSE(w.ui.logger->toHtml().contains(QStringLiteral("#ff0000")));
}

TEST_F(LogHelper, ConsoleModeEchoesLinesAndMessagesAsUtf8)
{
    Dorvek w;
    w.toolHelper.interactive = false;
    StdoutCapture out;
    w.toolHelper.log(w.ui, QStringLiteral("plain ü"));
    w.toolHelper.logColored(w.ui, QStringLiteral("red"), colorFailure);
    // logRaw adds no line end, so both pieces and the message after them share one output line.
    w.toolHelper.logRaw(w.ui, QStringLiteral("UART RX : "), colorReceived);
    w.toolHelper.logRaw(w.ui, QStringLiteral("=0x1#OK>>:"), colorReceived);
    w.toolHelper.message(3, QStringLiteral("Device not connected"));
    // The separator must be echoed without a time even when the time prefix is switched on.
    w.ui.timeTickCheckBox->setChecked(true);
    w.toolHelper.logSeparator(w.ui);
    EXPECT_EQ(out.text(), QByteArray("plain \xc3\xbc\nred\nUART RX : =0x1#OK>>:Device not connected\n"
                                     "*******************************\n"));
    // Messages are not log lines.
    EXPECT_FALSE(w.ui.logger->toPlainText().contains(QStringLiteral("Device not connected")));
}

TEST_F(LogHelper, PackThatCannotBeWrittenGetsTheCriticalMessage)
{
    Dorvek w;
    w.toolHelper.interactive = false;
    HexPackItem item;
    item.setSize(QStringLiteral("2"));
    item.setAddress(QStringLiteral("1FFF4000"));
    item.setData(QStringLiteral("A55A"));
    QTemporaryDir dir;
    StdoutCapture out;
    w.toolHelper.saveHexFile(dir.filePath(QStringLiteral("out.hex")), {item});
    // The folder does not exist, so this write fails. The exact comparison below also shows that
    // the successful write before it printed nothing.
    w.toolHelper.saveHexFile(dir.filePath(QStringLiteral("missing/out.hex")), {item});
    EXPECT_EQ(out.text(), QByteArray("Cannot Write Hex file From HexPack\n"));
    EXPECT_EQ(readIntelHexFile(dir.filePath(QStringLiteral("out.hex"))).pack.size(), 1);
}

TEST_F(LogHelper, WindowModeWritesNothingToStandardOutput)
{
    // The capture starts before the window is built and is read after it is destroyed, so output
    // from both of these steps would fail the test too.
    StdoutCapture out;
    {
        Dorvek w;
        w.toolHelper.log(w.ui, QStringLiteral("only in the view"));
    }
    EXPECT_TRUE(out.text().isEmpty());
}

TEST_F(LogHelper, SaveLogAppendsTheViewEachTime)
{
    Dorvek w;
    w.ui.logger->clear();
    w.toolHelper.log(w.ui, QStringLiteral("one"));
    // Saving does not clear the view, so a second save adds the same text again and the file holds
    // it twice, each copy ended by a line end.
    w.SaveLog();
    w.SaveLog();
    QFile file(folder.path() + QStringLiteral("/zUpgrade.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray view = w.ui.logger->toPlainText().toLocal8Bit();
    EXPECT_EQ(file.readAll(), view + "\n" + view + "\n");
}

TEST_F(LogHelper, KeyWordsAreMaskedInTheLogFileButNotOnStandardOutput)
{
    Dorvek w;
    w.toolHelper.interactive = false;
    w.ui.KeyLineEdit->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    // Given in lower case while the log line has capitals: the masking must ignore case.
    w.secretWords << QStringLiteral("deadbeef");
    StdoutCapture out;
    // Key group 0 as typed, group 1 as written to the chip (pairs reversed), a read-back value.
    w.toolHelper.log(w.ui, QStringLiteral("k 00112233 77665544 =0xDEADBEEF mac 0a0b0c0d"));
    w.SaveLog();
    // The echo happened when the line was logged and carries the values unmasked; masking applies
    // to the saved copy.
    EXPECT_TRUE(out.text().contains("k 00112233 77665544 =0xDEADBEEF mac 0a0b0c0d"));
    QFile file(folder.path() + QStringLiteral("/zUpgrade.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("k ******** ******** =0x******** mac 0a0b0c0d")) << saved.toStdString();
}

TEST_F(LogHelper, KeyValueStillCutOffWhenTheLogIsSavedIsMaskedWhereItStands)
{
    Dorvek w;
    w.ui.logger->clear();
    // Sets the state in the middle of a key read: one key reply is awaited, and five of its digits
    // have come in.
    w.pendingKeyReads = {true};
    w.pendingReplyText = QStringLiteral("=0x77665");
    // This finished value starts with the same digits 77665, so masking every place where they
    // occur would wrongly change it.
    w.toolHelper.log(w.ui, QStringLiteral("mac =0x77665432#OK>>:"));
    // A line break splits the cut value in the view. The five digits must still be found and
    // masked around it, as three and two stars.
    w.toolHelper.log(w.ui, QStringLiteral("UART RX : =0x776\n65"));
    // Another line follows, so the cut value is not at the very end of the log when it is saved.
    w.toolHelper.log(w.ui, QStringLiteral(" Press Enter to continue..."));
    w.SaveLog();
    QFile file(folder.path() + QStringLiteral("/zUpgrade.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("mac =0x77665432#OK>>:")) << saved.toStdString();  // only the cut value
    EXPECT_TRUE(saved.contains("UART RX : =0x***\n**")) << saved.toStdString();
}

TEST_F(LogHelper, DebugViewBlocksCollapseLineBreaksAndTagEachLine)
{
    Dorvek w;
    w.ui.debugger->clear();
    // The doubled CR LF counts as one break and the final LF opens no empty line, so AB and CD
    // each get one tagged line.
    w.toolHelper.normalizeLineBreaks(w.ui, QStringLiteral("AB\r\n\r\nCD\n"), QStringLiteral("[Rx]"), true);
    const QStringList lines = w.ui.debugger->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);  // the leading new-block line break, then two lines
    const QRegularExpression tagged(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[Rx\\] - (AB|CD)$"));
    EXPECT_TRUE(tagged.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(tagged.match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("CD")));

    w.ui.debugger->clear();
    w.ui.filterLineBox->setChecked(true);
    w.toolHelper.normalizeLineBreaks(w.ui, QStringLiteral("x\n\n\ny"), QStringLiteral("[Tx]"), false);
    // Three line breaks go in and a single one may be left in the whole view.
    EXPECT_EQ(w.ui.debugger->toPlainText().count(QLatin1Char('\n')), 1);
}

TEST_F(LogHelper, TxDataIsLoggedAsTextOrHexPairs)
{
    Dorvek w;
    // The size counts all bytes sent, even where the text form stops at a NUL: 5 bytes, but only
    // "ab" is shown. The hex form puts a blank after every two bytes, so three bytes read "0102
    // 03".
    const struct {
        QByteArray data;
        bool hex;
        const char* line;
    } table[] = {
        {QByteArray("rdrev "), false, "(size6) rdrev "},
        {QByteArray("\x01\x02\x03", 3), true, "(size3) 0102 03"},
        {QByteArray("ab\0cd", 5), false, "(size5) ab"},
    };
    for (const auto& row : table) {
        w.ui.debugger->clear();
        w.logTxData(row.data, QStringLiteral("[Tx]"), row.hex);
        EXPECT_TRUE(w.ui.debugger->toPlainText().endsWith(QLatin1String(row.line)))
            << w.ui.debugger->toPlainText().toStdString();
    }
}

TEST_F(LogHelper, EditorReceivesPathsWithBlanksAndQuotesIntact)
{
    Dorvek w;
    w.toolHelper.interactive = false;
    {
        StdoutCapture out;
        // Without config.ini no editor_path is set, which must lead to the message instead of a
        // start.
        QFile::remove(QStringLiteral("config.ini"));
        w.toolHelper.openInEditor(&w, folder.path(), QStringLiteral("x.csv"));
        EXPECT_EQ(out.text(), QByteArray("no available editor found\n"));
    }

    // An "editor" in a folder whose name has a blank and a quote records its arguments.
    const QString editorDir = folder.path() + QStringLiteral("/my \"ed\" dir");
    QDir().mkpath(editorDir);
    const QString editor = editorDir + QStringLiteral("/ed.sh");
    const QString record = folder.path() + QStringLiteral("/args.txt");
    {
        QFile script(editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the argument count and then each argument on its own line. The output goes to a
        // .tmp file that is renamed when complete, because the wait below only looks for the
        // file's existence and could otherwise read it half written.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                         .arg(record)
                         .toUtf8());
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    {
        // The settings object is destroyed at the end of this block, which writes config.ini to
        // disk before openInEditor needs it.
        QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("editor_path"), editor);
    }
    // An absolute path with a blank, quotes and a semicolon, which a shell would split into
    // several words or commands.
    const QString target = QStringLiteral("/a b/c \"q\"; rm -rf x.csv");
    w.toolHelper.openInEditor(&w, folder.path(), target);
    // Bounded as a hang: the editor starts at once, but a loaded machine may start it late.
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(record); })) << "the editor never ran";
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // A count of 1 shows that the path arrived as one argument, and the line after it shows that
    // it was not changed.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("1\n") + target + QLatin1Char('\n'));
}
