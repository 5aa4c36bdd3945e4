/*
 * Carries out one station command by running sleetwick as a child process and judging the lines it
 * prints. The command word selects an operation; reads go through read_flash and queryRun, writes
 * through writeOptions and writeRun, and outcomes leave as SUCCESS or FAIL records. The operations
 * share the comport list, where entry 0 is the time-out, 1 the port and 2 the baud rate, and later
 * entries depend on the command. They also share sub, the current child, so runs follow one
 * another.
 */
#include "FindFunc.h"

#include "Log.h"
#include "SleetwickRun.h"
#include "StationFailure.h"

#include <QRegularExpression>

#include <functional>

namespace {

const QString kRunAddress = QStringLiteral("1FFF4800");
const QString kDefaultBaud = QStringLiteral("1500000");
const QString kMacDone = QStringLiteral("Write mac and key successfully!");
const QString kRegistersDone = QStringLiteral("Write registers successfully!");
const QString kReceivedMarker = QStringLiteral("ART RX : =0x");
const QString kReplyEnd = QStringLiteral("#OK>>:");
const QString kPresenceMarker = QStringLiteral("#OK>>");
const QString kBlankKey = QStringLiteral("ffffffffffffffffffffffffffffffff");
const QString kBlankMac = QStringLiteral("ffffffffffff");
// Sleetwick's received-data line: header and two answers of 17 characters.
constexpr int kReceivedLineLength = 44;

const QString kSuccess = QStringLiteral("SUCCESS");
const QString kFail = QStringLiteral("FAIL");

bool occursAfterFirstChar(const QString &line, const QString &marker)
{
    // Zero is refused as well as -1: a line that begins with the marker does not count, and a
    // second occurrence later in it is not looked for.
    return line.indexOf(marker) > 0;
}

bool anyLineContains(const QStringList &lines, const QString &text)
{
    for (const QString &l : lines) {
        if (l.contains(text))
            return true;
    }
    return false;
}

// Two register values in the order they were received, with their bytes already reversed.
struct WordPair
{
    QString first;
    QString second;
};

// A register value as the chip answers it: eight hexadecimal digits and nothing else.
bool isRegisterValue(const QString &text)
{
    // \z allows nothing after the eighth digit, whereas $ would let a final newline through.
    static const QRegularExpression value(QStringLiteral("\\A[0-9A-Fa-f]{8}\\z"));
    return value.match(text).hasMatch();
}

// The two answers of the one received-data line, each least significant byte first.
std::optional<WordPair> combinWords(const QStringList &lines, bool report)
{
    if (lines.size() != 1 || !lines.first().contains(QStringLiteral("=0x")))
        return std::nullopt;
    // Piece 0 is the header and pieces 1 and 2 start with the values:
    // "=0x33221100#OK>>:=0x00005544#OK>>:" gives "33221100#OK>>:" and "00005544#OK>>:", which are
    // then cut at the reply end.
    const QStringList pieces = lines.first().split(QStringLiteral("=0x"));
    if (pieces.size() < 3)
        throw StationFailure(QStringLiteral("received-data line holds fewer than two \"=0x\": ")
                             + lines.first().trimmed());
    if (!pieces[1].contains(kReplyEnd) || !pieces[2].contains(kReplyEnd)) {
        if (report)
            printLine(QStringLiteral("secondword err:") + listNotation(lines));
        return std::nullopt;
    }
    const QString first = pieces[1].left(pieces[1].indexOf(kReplyEnd));
    const QString second = pieces[2].left(pieces[2].indexOf(kReplyEnd));
    for (const QString &value : {first, second}) {
        if (!isRegisterValue(value)) {
            if (report)
                printLine(QStringLiteral("word err:") + value);
            return std::nullopt;
        }
    }
    return WordPair{reversePairs(first), reversePairs(second)};
}

} // namespace

QString reversePairs(const QString &word)
{
    // "33221100" becomes "00112233". Characters past the eighth are dropped and a shorter word
    // gives a shorter result, so callers check the length first.
    return word.mid(6, 2) + word.mid(4, 2) + word.mid(2, 2) + word.mid(0, 2);
}

WordText get_combin_macaddr(const QStringList &lines)
{
    try {
        const auto words = combinWords(lines, true);
        if (!words)
            return std::nullopt;
        // The MAC's top two bytes come from the second word: answers 33221100 and 00005544 reverse
        // to 00112233 and 44550000, giving 445500112233. The other half of the second word is
        // ignored.
        return words->second.left(4) + words->first;
    } catch (const StationFailure &failure) {
        printLine(failure.text());
        return std::nullopt;
    }
}

WordText get_combin_data(const QStringList &lines)
{
    // Refusals print nothing here, and unlike in get_combin_macaddr a StationFailure passes on to
    // the caller.
    const auto words = combinWords(lines, false);
    if (!words)
        return std::nullopt;
    return words->first + words->second;
}

std::optional<qint64> parseTimeout(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("\\A-?[0-9]+\\z"));
    if (!whole.match(text).hasMatch())
        throw StationFailure(QStringLiteral("timeout is not a whole number: ") + text);
    const bool negative = text.startsWith(QLatin1Char('-'));
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    // The text is all digits by now, so failure means it is out of range. A huge value returns
    // nullopt, which writeRun takes as no limit; a hugely negative one becomes 0, just as "-5"
    // does below.
    if (!ok)
        return negative ? std::optional<qint64>(0) : std::nullopt;
    return qMax<qint64>(ms, 0);
}

FindFunc::FindFunc(QStringList comport, QString line)
    : comport(std::move(comport)), line(std::move(line))
{
}

FindFunc::~FindFunc()
{
    // Covers exceptions thrown while a child runs. After a normal run sub is still set, so this is
    // also called for a child already stopped.
    if (sub)
        terminate_subprocess(*sub);
}

QString &FindFunc::value(int index)
{
    if (index >= comport.size()) {
        // Turns the list index back into the command line position for the message. Position 5 is
        // the command word, which is not in the list, so index 0 is position 4 but index 1 is
        // position 6.
        const int position = index == 0 ? 4 : index + 5;
        throw StationFailure(QStringLiteral("missing argument at position %1").arg(position));
    }
    return comport[index];
}

bool FindFunc::check_func_resp(const QString &word)
{
    using Operation = std::function<bool(FindFunc &)>;
    // The table is built once and outlives any one object, so each entry takes the FindFunc to
    // work on as a parameter. Words match exactly, including case.
    static const std::pair<const char *, Operation> table[] = {
        {"isp", [](FindFunc &f) { return f.isp_func(); }},
        {"ispretainmac", [](FindFunc &f) { return f.ispretainmac_func(); }},
        {"ispretainaddr", [](FindFunc &f) { return f.ispretainaddr_func(); }},
        {"readmac", [](FindFunc &f) { return f.readmac_func().has_value(); }},
        {"isleave", [](FindFunc &f) { return f.isleave_func(); }},
        {"getmac", [](FindFunc &f) { return f.getmac_func(); }},
    };
    for (const auto &[key, operation] : table) {
        if (word != QLatin1String(key))
            continue;
        const bool ok = operation(*this);
        if (!ok)
            printLine(QLatin1String(key) + QStringLiteral(" execute err"));
        return ok;
    }
    format_output(kFail, QStringLiteral("命令不支持:") + word);
    return false;
}

QStringList FindFunc::queryRun(const QStringList &args)
{
    // Replacing sub destroys the previous process object, so each run stops its child before the
    // next begins. Queries have no deadline; the station's time-out applies to writeRun alone.
    sub = std::make_unique<SleetwickProcess>();
    startSleetwick(*sub, args);
    const ChildOutput out = readChildLines(*sub, QDeadlineTimer(QDeadlineTimer::Forever));
    terminate_subprocess(*sub);
    return out.lines;
}

bool FindFunc::writeRun(const QStringList &args, const QString &successText)
{
    // Parsed before the child starts, so a malformed time-out throws while nothing has been
    // written yet.
    const std::optional<qint64> timeoutMs = parseTimeout(value(0));
    sub = std::make_unique<SleetwickProcess>();
    startSleetwick(*sub, args);
    // The time-out counts from the start of reading.
    const QDeadlineTimer deadline = timeoutMs ? QDeadlineTimer(*timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    const ChildOutput out = readChildLines(*sub, deadline);
    if (out.timedOut) {
        // The record goes out at once; stopping the child may take a while.
        format_output(kFail, QStringLiteral("超时"));
        print_log(line, listNotation(out.lines));
        terminate_subprocess(*sub);
        return false;
    }
    terminate_subprocess(*sub);
    // Success rests on the expected text appearing in some line; the child's exit status is not
    // consulted.
    if (anyLineContains(out.lines, successText)) {
        format_output(kSuccess);
        return true;
    }
    format_output(kFail, QStringLiteral("通信异常"));
    print_log(line, listNotation(out.lines));
    return false;
}

std::optional<QStringList> FindFunc::read_flash(const QString &a1, const QString &a2)
{
    // Taken outside the try block: a missing port argument ends the whole command, while a failed
    // run only returns nullopt.
    const QString port = value(1);
    QStringList lines;
    try {
        lines = queryRun({QStringLiteral("-P"), port, QStringLiteral("-s"), a1, QStringLiteral("-g"), a2});
    } catch (const StationFailure &failure) {
        printLine(failure.text());
        return std::nullopt;
    }
    QStringList kept;
    for (const QString &l : lines) {
        if (occursAfterFirstChar(l, kReceivedMarker))
            kept << l;
    }
    // Both answers must arrive on one line. None, or several, leaves no clear pair to decode, so
    // the full output is logged.
    if (kept.size() != 1) {
        printLine(QStringLiteral("read_flash newlist err,not 1:") + listNotation(kept));
        print_log(line, listNotation(lines));
        return std::nullopt;
    }
    const int length = kept.first().trimmed().size();
    // The 44 characters are one before the marker, 9 for "ART RX : " and twice 17, each 17 being
    // "=0x", eight digits and "#OK>>:".
    if (length != kReceivedLineLength) {
        printLine(QStringLiteral("read_flash Len err:") + QString::number(length));
        return std::nullopt;
    }
    return kept;
}

std::optional<QString> FindFunc::flash_check_mac()
{
    // Same read as readmac_func, but no FAIL record is printed, so the caller can word its own.
    const auto lines = read_flash(QStringLiteral("0x4000"), QStringLiteral("0x4004"));
    if (!lines)
        return std::nullopt;
    return get_combin_macaddr(*lines);
}

bool FindFunc::leave_check()
{
    const QString port = value(1);
    QStringList lines;
    try {
        lines = queryRun({QStringLiteral("-P"), port, QStringLiteral("-s"), QStringLiteral("0")});
    } catch (const StationFailure &failure) {
        printLine(failure.text());
        return false;
    }
    for (const QString &l : lines) {
        // One prompt in any line is enough to count the board as present.
        if (occursAfterFirstChar(l, kPresenceMarker))
            return true;
    }
    print_log(line, listNotation(lines));
    return false;
}

std::optional<QStringList> FindFunc::writeOptions(int imageIndex)
{
    // The image is the last entry its command uses, so if the list reaches it, the lower entries
    // read later exist too. Each refusal prints its own record, and callers just return false.
    if (value(imageIndex).isEmpty()) {
        format_output(kFail, QStringLiteral("烧录文件错误"));
        return std::nullopt;
    }
    const QString port = value(1);
    if (port.isEmpty()) {
        format_output(kFail, QStringLiteral("COM口异常"));
        return std::nullopt;
    }
    const QString baud = value(2).isEmpty() ? kDefaultBaud : value(2);
    return QStringList{QStringLiteral("-P"), port, QStringLiteral("-u"), baud, QStringLiteral("-R"), kRunAddress};
}

bool FindFunc::isp_func()
{
    const auto options = writeOptions(5);
    if (!options)
        return false;
    // Entries 3 and 4 are the MAC and key; ispretainmac_func overwrites them before it calls this.
    return writeRun(*options + QStringList{QStringLiteral("-m"), value(3), QStringLiteral("-k"), value(4),
                                           QStringLiteral("-w"), value(5)},
                    kMacDone);
}

bool FindFunc::ispretainaddr_func()
{
    const auto options = writeOptions(4);
    if (!options)
        return false;
    return writeRun(*options + QStringList{QStringLiteral("-e"), value(3), QStringLiteral("-w"), value(4)},
                    kRegistersDone);
}

std::optional<QString> FindFunc::readmac_func()
{
    const auto lines = read_flash(QStringLiteral("0x4000"), QStringLiteral("0x4004"));
    if (!lines) {
        format_output(kFail, QStringLiteral("读flash错误"));
        return std::nullopt;
    }
    // Reaching this point means the line had the right count and length, so a failure here is
    // about its content and gets a different message.
    const auto mac = get_combin_macaddr(*lines);
    if (!mac) {
        format_output(kFail, QStringLiteral("读取Mac错误"));
        return std::nullopt;
    }
    format_output(kSuccess, std::nullopt, QStringLiteral("MAC"), *mac);
    return mac;
}

bool FindFunc::isleave_func()
{
    if (!leave_check()) {
        format_output(kFail, QStringLiteral("板不在位"));
        return false;
    }
    format_output(kSuccess);
    return true;
}

bool FindFunc::getmac_func()
{
    // Checking presence first lets an absent board be reported as such and not as a flash read
    // error.
    if (!leave_check()) {
        format_output(kFail, QStringLiteral("板不在位"));
        return false;
    }
    return readmac_func().has_value();
}

bool FindFunc::ispretainmac_func()
{
    // The MAC and the whole key are read before anything is written, so a failed read leaves the
    // board as it was.
    const auto mac = flash_check_mac();
    if (!mac) {
        format_output(kFail, QStringLiteral("读取Mac失败"));
        return false;
    }
    const QString keyFailed = QStringLiteral("读取Key失败");
    const auto first = read_flash(QStringLiteral("0x4010"), QStringLiteral("0x4014"));
    if (!first) {
        format_output(kFail, keyFailed);
        return false;
    }
    const WordText k1 = get_combin_data(*first);
    const auto second = read_flash(QStringLiteral("0x4018"), QStringLiteral("0x401c"));
    if (!second) {
        format_output(kFail, keyFailed);
        return false;
    }
    const WordText k2 = get_combin_data(*second);
    // Each read yields two words of eight digits, so k1 and k2 hold 16 digits each and join to a
    // 32-digit key in address order.
    if (!k1 || !k2) {
        format_output(kFail, keyFailed);
        return false;
    }
    const QString key = *k1 + *k2;
    // The station passes placeholders here; the chip's own MAC and key replace them.
    value(3) = *mac;
    value(4) = key;
    // An all-f MAC or key means there is nothing to retain, so the command stops before isp_func
    // would write those values back.
    if (key.compare(kBlankKey, Qt::CaseInsensitive) == 0 || mac->compare(kBlankMac, Qt::CaseInsensitive) == 0) {
        format_output(kFail, QStringLiteral("板子未烧录"));
        return false;
    }
    return isp_func();
}
