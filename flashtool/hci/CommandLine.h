#pragma once

#include <QString>
#include <QStringList>

// A command line: the kind word before the first comma, then the data.
enum class CommandKind { Unknown, Hex, Ascii, Frame, Cli };

struct CommandLine
{
    CommandKind kind = CommandKind::Unknown;
    QString data;
};

// "UARTH"/"uarth", "UARTA"/"uarta", "UARTF"/"uartf", "CLI"/"cli". The data of a UARTA
// line is the text between its first two double quotes (the rest when unclosed); of the
// others the text between the first and the second comma, trimmed.
CommandLine parseCommandLine(const QString& line);

// The text between the first and the second double quote (the rest when unclosed).
QString quotedText(const QString& line);

// Most-recent-first history: the current text, then up to 10 earlier non-empty entries
// that differ from it.
QStringList commandHistory(const QString& current, const QStringList& items);
