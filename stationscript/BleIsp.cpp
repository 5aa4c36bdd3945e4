/*
 * Checks the station's arguments, hands them to one FindFunc operation and logs a summary with the
 * elapsed time. A StationFailure or standard exception from the run becomes a FAIL record, so the
 * summary and the return value 0 still follow.
 */
#include "BleIsp.h"

#include "FindFunc.h"
#include "Log.h"
#include "StationFailure.h"

#include <charconv>
#include <chrono>
#include <exception>

namespace {

// Argument at a position counted from 1 after the program name.
const QString &argAt(const QStringList &args, int position)
{
    if (position > args.size())
        throw StationFailure(QStringLiteral("missing argument at position %1").arg(position));
    return args[position - 1];
}

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void logIfNamed(const QStringList &args, const QString &data)
{
    if (args.size() >= 2)
        print_log(args[1], data);
}

} // namespace

QString shortestDecimal(double seconds)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the length has to come from res.ptr.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return QString::fromLatin1(buffer, int(res.ptr - buffer));
}

bool paracheck(const QStringList &args)
{
    if (args.size() < 3) {
        // With fewer than two arguments argAt throws here, before the record below, and
        // runStation's handler prints the FAIL record instead.
        print_log(argAt(args, 2), QStringLiteral("参数少于4个"));
        format_output(QStringLiteral("FAIL"), QStringLiteral("传参异常"));
        return false;
    }
    if (args[0] != QLatin1String("--taskid")) {
        format_output(QStringLiteral("FAIL"), QStringLiteral("taskid 异常"));
        return false;
    }
    if (args[2] != QLatin1String("--timeout")) {
        format_output(QStringLiteral("FAIL"), QStringLiteral("timeout 异常"));
        return false;
    }
    // The identifier becomes part of a file name: nothing that could leave the working folder.
    if (!isSafeLineName(args[1])) {
        format_output(QStringLiteral("FAIL"),
                      QStringLiteral("taskid 异常: only letters, digits, '.', '_' and '-' may name the log file"));
        return false;
    }
    return true;
}

int runStation(const QStringList &args)
{
    const double start = wallSeconds();
    try {
        if (paracheck(args)) {
            // The command word at position 5 stays out of the list: "--taskid T --timeout 20000
            // readmac P" gives {20000, P}, and readmac goes to check_func_resp. If that throws,
            // the finder is destroyed, and its child stopped, before a handler runs.
            QStringList comport{argAt(args, 4)};
            comport += args.mid(5);
            FindFunc finder(comport, args[1]);
            finder.check_func_resp(argAt(args, 5));
        }
    } catch (const StationFailure &failure) {
        format_output(QStringLiteral("FAIL"), failure.text());
        logIfNamed(args, failure.text());
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        format_output(QStringLiteral("FAIL"), text);
        logIfNamed(args, text);
    }
    const double end = wallSeconds();

    QStringList summary;
    try {
        // Stops at the first missing position but keeps what it has: four arguments leave only the
        // time-out in the summary.
        for (int position = 4; position <= 6; ++position)
            summary << argAt(args, position);
    } catch (const StationFailure &failure) {
        printLine(QStringLiteral("arr err ") + failure.text());
    }
    logIfNamed(args, listNotation(summary) + QStringLiteral(",Time:") + shortestDecimal(end - start));
    return 0;
}
