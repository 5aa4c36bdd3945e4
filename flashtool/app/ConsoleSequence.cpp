#include "app/ConsoleSequence.h"

#include "app/Dorvek.h"
#include "app/Platform.h"
#include "core/ErasePlan.h"
#include "core/TextUtils.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct OptionEntry
{
    const char* shortName;
    const char* longName;
    const char* valueName;
    const char* description;
};

const OptionEntry kOptions[] = {
    {"R", "Run", "BaseRunAddress", "The Setting of base run address\n"},
    {"u", "uarts", "UpdateBaudRate", "Update the baud rate\n"},
    {"d", "deinit", "DeinitBaudRate", "Deinit the baud rate\n"},
    {"P", "Port", "COMID", "Get the COM id of uart\n"},
    {"w", "write", "writeDirectory", "The location of target file to be written into the chip\n"},
    {"f", "config", "configurationDirectory", "The directory of the (*.csv) configuration file\n"},
    {"l", "line", "configurationLine",
     "The line number of the configuration file\n -l should appear directly behind -f\nFor example:Dorvek.exe "
     "...... -f 1.csv -l 2\n"},
    {"m", "mac", "getMacValue", "Getting the value of mac\n"},
    {"k", "key", "getKeyValue", "Getting the value of key\n"},
    {"s", "send", "sendCommand", "Sending the command\n"},
    {"S", "Send", "sendWriteRegister", "Send write register\n"},
    {"G", "Get", "getWriteRegisterValue", "Getting the value of register\n"},
    {"g", "get", "getCommand", "Getting the value of command\n"},
    {"e", "erase", "getEraseMode", "Getting the mode of erase\n"},
    {"r", "read", "ReadFlash", "Getting the flash value of a range of address\n"},
};

const char* const kDescription =
    "\nThis console application can be used to combine .hex files to one .hexf file\nOr write target hex(hexf) "
    "files\nIf both -w (write) and -c (combine) are set, the combine process will start first, then is the write "
    "process";

const QString kPressEnter = QStringLiteral(" Press Enter to continue...");

// The -f file: empty text when it is usable, else the refusal printed before exit 1.
QString csvFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("Error: The Config file is not exist, exiting the program");
    if (info.suffix().toLower() != QStringLiteral("csv"))
        return QStringLiteral("Error: Invalid Config file, exiting the program");
    return QString();
}

// The -w file: empty text when it is usable, else the refusal printed before the log save.
QString imageFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral(" Error: Write target file does not exist, exiting the program");
    const QString suffix = info.suffix();
    if (suffix != QStringLiteral("hex") && suffix != QStringLiteral("hexf"))
        return QStringLiteral(" Error: Invalid write target file, exiting the program");
    return QString();
}

// The failure lines of the values the run will write, each as the write itself would
// log it; empty when every value given is usable.
QStringList valueProblems(const QCommandLineParser& parser)
{
    auto value = [&parser](const char* name) { return parser.value(QLatin1String(name)); };
    auto given = [&parser](const char* name) { return parser.isSet(QLatin1String(name)); };
    QStringList problems;
    // A job with MAC address or key writes both; a job with neither writes none.
    if (given("w") && (given("m") || given("k"))) {
        if (value("m").size() != 12 || !isHexText(value("m")))
            problems << QStringLiteral("MAC Address is not valid!");
        if (value("k").size() != 32 || !isHexText(value("k")))
            problems << QStringLiteral("Secret key is not valid!");
    }
    if (given("S") && given("G") && !(isHexText(value("S")) && isHexText(value("G"))))
        problems << QStringLiteral("Register address or value is not hexadecimal: ") + value("S")
                        + QStringLiteral(", ") + value("G");
    return problems;
}

}  // namespace

int runConsoleSequence(Dorvek& window, const QStringList& arguments)
{
    window.toolHelper.interactive = false;
    platform::setConsoleTitle("Upgrade");

    QCommandLineParser parser;
    for (const OptionEntry& o : kOptions)
        parser.addOption(QCommandLineOption({QLatin1String(o.shortName), QLatin1String(o.longName)},
                                            QString::fromLatin1(o.description), QLatin1String(o.valueName)));
    // The classic help option: names ?, h and help.
    const QCommandLineOption help({QStringLiteral("?"), QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 1;
    }
    if (parser.isSet(help)) {
        const QByteArray text = parser.helpText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    auto value = [&parser](const char* name) { return parser.value(QLatin1String(name)); };
    auto given = [&parser](const char* name) { return parser.isSet(QLatin1String(name)); };

    // Every ending saves the log; a run in which a step failed ends with status 1.
    auto finish = [&window](const QString& error, bool failed = true) {
        if (!error.isEmpty())
            printLine(error);
        printLine(kPressEnter);
        window.consoleSaveLog();
        return failed ? 1 : 0;
    };
    // The register read and write paths end the monitor's open line and save the log
    // before the prompt.
    auto endEarly = [&window]() {
        printLine(QString());
        window.consoleSaveLog();
        printLine(kPressEnter);
        return 0;
    };

    printLine(QString());
    printLine(QStringLiteral(" Begin parsing the input parameters......"));

    // Files are checked before the port opens and before anything is erased, so a
    // mistyped path cannot leave a blank chip behind.
    if (given("f")) {
        const QString problem = csvFileProblem(value("f"));
        if (!problem.isEmpty()) {
            printLine(problem);
            return 1;
        }
    }
    if (given("w")) {
        const QString problem = imageFileProblem(value("w"));
        if (!problem.isEmpty())
            return finish(problem);
    }

    // The values to write are checked before the port opens too: a run that would fail
    // on them must not erase the chip first.
    const QStringList problems = valueProblems(parser);
    if (!problems.isEmpty()) {
        for (const QString& problem : problems)
            window.toolHelper.logColored(window.ui, problem, colorFailure);
        return finish(QString());
    }

    // So is a kept range the erase would refuse; the register reads never erase.
    if (given("e") && !given("s")) {
        const QString refusal = planPreserveErase(value("e")).error;
        if (!refusal.isEmpty()) {
            window.toolHelper.message(3, refusal);
            return finish(QString());
        }
    }

    // So is the batch list: a list that cannot be loaded, a selection that names no line or
    // a line that cannot be written ends the run before the erase. The register runs end
    // before the list's step and never read it.
    const bool registerRun = given("s") || given("S");
    if (given("f") && !registerRun && window.consoleCsv(value("l"), value("f")) != 0)
        return finish(QString());

    const QString specified = QStringLiteral(" Error: Specified device open failed!!");
    if (!window.consoleSetPort(value("P")))
        return finish(specified);
    if (!window.serialPort.isOpen())
        return finish(QStringLiteral(" Error: Device open failed,exiting the program"));
    // A port named by its path opens under the list's name, which may be another text.
    if (window.serialPort.portName() != value("P") &&
        window.ui.uartPortComboBox->currentData().toString() != value("P"))
        return finish(specified);

    if (given("s")) {
        window.consoleSend(value("s"));
        if (given("g"))
            window.consoleGet(value("g"));
        return endEarly();
    }

    // A read that fails ends the run before anything is erased, so the flash the user
    // wanted to read is still in the chip.
    if (given("r") && window.consoleReadFlash(value("r")) != 0)
        return finish(QString());

    // Every run erases from here on, except one that reads, writes nothing and names no
    // erase: that one leaves the flash as it was.
    const bool writes = given("w") || given("f") || (given("S") && given("G"));
    if (writes || given("e") || !given("r")) {
        const RW_STATUS erased = given("e") ? window.consoleErase(value("e")) : window.consoleEraseChip();
        if (window.checkReply() == 1 || erased != 0)
            return finish(QStringLiteral(" Error: Erase failed,exiting the program"));
    }

    if (given("S")) {
        if (given("G"))
            window.consoleWriteRegister(value("S"), value("G"));
        return endEarly();
    }

    // The download runs only at a rate the chip took.
    if (given("u") && window.consoleBaud(value("u")) != 0)
        return finish(QString());

    bool failed = false;
    if (given("w")) {
        printLine(QStringLiteral(" Check complete, now start writing the image"));
        failed = window.consoleWrite(value("R"), value("w"), value("m"), value("k")) != 0;
    }

    return finish(QString(), failed);
}
