#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Record text escaped to pure ASCII that stays valid inside a JSON string.
QString escapeText(const QString &text);

// One result record line, line end included.
using OptText = std::optional<QString>;

// One result record line, line end included; the title is used only with an extra value.
QByteArray formatRecord(const QString &result, const OptText &reason = {},
                        const OptText &extitle = {}, const OptText &extra = {});

// Prints the result record; only the first record of a run is printed.
void format_output(const QString &result, const OptText &reason = {},
                   const OptText &extitle = {}, const OptText &extra = {});
bool recordPrinted();

// A plain diagnostic line on standard output.
void printLine(const QString &text);

// A line identifier may name a file only when it cannot leave the working folder.
bool isSafeLineName(const QString &line);

// Appends one time-stamped entry to "./record_<line>.log"; unsafe names write nothing.
void print_log(const QString &line, const QString &data);

// The list as ['a', 'b'] with quotes, backslashes and control characters escaped.
QString listNotation(const QStringList &items);
