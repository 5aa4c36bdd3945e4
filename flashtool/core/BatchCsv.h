#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One field of one batch line: column name, register address text, kind
// ("S" text, "M" byte-reversed words, anything else a whole number) and value.
struct CsvEntry {
    QString name;
    QString addr;
    QString end;
    QString val;
};

using CsvLine = QList<CsvEntry>;

struct CsvLoadResult {
    QList<CsvLine> lines;  // data lines loaded (also those before a fatal error)
    QStringList messages;  // warnings and the fatal error, in order (shown in red)
    bool complete = false;  // false when loading stopped at a format error
};

// Parses the whole text of a batch CSV file.
CsvLoadResult parseBatchCsv(const QByteArray& content);

struct LineSelection {
    QList<int> positions;  // positions in the loaded list, in the order typed
    bool outOfIndex = false;  // parsing stopped at a number outside 1..lineCount
};

// "1-5, 8": data line numbers (from 1) to positions, ranges ascending.
LineSelection parseLineNumbers(const QString& text, int lineCount);

// "Current line number: N \n\n" and one row per entry.
QString csvLineText(const CsvLine& line, int lineNumber);

using RegisterWord = QPair<QString, QString>;  // (register address, word text)

// The register words one entry stands for, in writing order. A MAC column value
// that is not 12 characters gives no words and sets `macInvalid`.
QList<RegisterWord> csvEntryWords(const CsvEntry& entry, bool* macInvalid = nullptr);
