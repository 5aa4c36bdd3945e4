#pragma once

#include <QString>
#include <QVector>

// The runs of the sequence page, planned from its table before the first one starts.
namespace sequence {

// One table row as shown: the chosen configuration, loop count and delay texts.
struct RowText
{
    QString name, loop, delay;
};

// A row that runs: `runs` times load, erase, write, then wait `delayMs`.
struct Step
{
    QString name;
    int row = 0;  // table row
    qint64 runs = 0;
    int delayMs = 0;
};

// Rows without a name, or with a loop count that is no positive number, give no
// step; a delay that is no number (or negative) is 0.
QVector<Step> plan(const QVector<RowText>& rows);
qint64 runCount(const QVector<Step>& steps);

// One image row of a step's configuration as loaded into the image table.
struct ImageRowText
{
    QString path, flashAddr, runAddr;
};

// Why the write flow would refuse these image rows, or an empty text when it takes
// them; checked before the chip is erased. Rows without a path are not written.
QString imageRowsRefusal(const QVector<ImageRowText>& rows);

// The closing line of a sequence run.
QString summary(int done, int failed, int notRun);

}  // namespace sequence
