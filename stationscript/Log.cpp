/*
 * Turns results and diagnostics into text and sends it to standard output or to a log file per
 * line identifier. A result goes from format_output through formatRecord and escapeText to
 * writeStdout, and a flag kept for the life of the process lets just the first record out. Log
 * entries take a separate way: print_log checks the identifier, then appends one entry stamped
 * with local time in the current folder.
 */
#include "Log.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <cstdio>

namespace {

// Set by format_output and never cleared here. It has no lock, so the callers must share one
// thread.
bool g_recordPrinted = false;

// The width is a minimum: 0x7 with four digits gives 0007, while a longer number is kept whole.
void appendHex(QString &out, const char *prefix, uint value, int digits)
{
    out += QLatin1String(prefix);
    out += QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
}

void writeStdout(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Standard output is buffered when it is a pipe; the flush hands the text to the reader at
    // once.
    std::fflush(stdout);
}

} // namespace

QString escapeText(const QString &text)
{
    QString out;
    // Works on code points, so a surrogate pair arrives as one value and reaches the branch above
    // 0xffff.
    const QVector<uint> codes = text.toUcs4();
    for (uint c : codes) {
        switch (c) {
        case '\\': out += QLatin1String("\\\\"); continue;
        case '"': out += QLatin1String("\\\""); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        default: break;
        }
        if (c < 0x20 || (c >= 0x7f && c <= 0xffff)) {
            appendHex(out, "\\u", c, 4);
        } else if (c > 0xffff) {
            appendHex(out, "\\u", QChar::highSurrogate(c), 4);
            appendHex(out, "\\u", QChar::lowSurrogate(c), 4);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QByteArray formatRecord(const QString &result, const OptText &reason, const OptText &extitle,
                        const OptText &extra)
{
    QString record = QLatin1String("{\"result\":\"") + escapeText(result) + QLatin1Char('"');
    if (reason)
        record += QLatin1String(",\"reason\":\"") + escapeText(*reason) + QLatin1Char('"');
    if (extra) {
        const QString title = extitle.value_or(QString());
        record += QLatin1String(",\"extra\":[{\"") + escapeText(title) + QLatin1String("\":\"")
                  + escapeText(*extra) + QLatin1String("\"}]");
    }
    record += QLatin1String("}\n");
    // Loses nothing, because escapeText leaves pure ASCII.
    return record.toLatin1();
}

void format_output(const QString &result, const OptText &reason, const OptText &extitle,
                   const OptText &extra)
{
    if (g_recordPrinted)
        return;
    g_recordPrinted = true;
    writeStdout(formatRecord(result, reason, extitle, extra));
}

bool recordPrinted()
{
    return g_recordPrinted;
}

void printLine(const QString &text)
{
    writeStdout(text.toLocal8Bit() + '\n');
}

bool isSafeLineName(const QString &line)
{
    // Ends in \z because $ would also match before a final line feed and let "x\n" through.
    static const QRegularExpression allowed(QStringLiteral("\\A[A-Za-z0-9._-]+\\z"));
    return allowed.match(line).hasMatch();
}

void print_log(const QString &line, const QString &data)
{
    if (!isSafeLineName(line))
        return;
    QFile file(QStringLiteral("./record_") + line + QStringLiteral(".log"));
    // A log that cannot be opened drops the entry silently; the task goes on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString entry = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          + QLatin1Char(':') + data + QLatin1Char('\n');
    file.write(QTextCodec::codecForLocale()->fromUnicode(entry));
}

QString listNotation(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items) {
        QString text;
        for (QChar ch : item) {
            const ushort c = ch.unicode();
            // Unlike escapeText, this leaves letters outside ASCII as they are.
            if (c == '\\') text += QLatin1String("\\\\");
            else if (c == '\'') text += QLatin1String("\\'");
            else if (c == '\n') text += QLatin1String("\\n");
            else if (c == '\r') text += QLatin1String("\\r");
            else if (c == '\t') text += QLatin1String("\\t");
            else if (c < 0x20 || c == 0x7f) appendHex(text, "\\x", c, 2);
            else text += ch;
        }
        quoted << QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}
