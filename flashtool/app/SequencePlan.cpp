/*
 * Works out what a sequence run will do before it starts, from table texts alone. plan turns the
 * rows into steps, runCount adds up their runs, imageRowsRefusal checks a step's image rows, and
 * summary words the result.
 */
#include "app/SequencePlan.h"

#include "core/TextUtils.h"

#include <climits>

namespace sequence {

QVector<Step> plan(const QVector<RowText>& rows)
{
    QVector<Step> steps;
    for (int r = 0; r < rows.size(); ++r) {
        const RowText& row = rows.at(r);
        if (row.name.isEmpty())
            continue;
        const qint64 runs = parseDecimal(row.loop);
        const qint64 delay = parseDecimal(row.delay);
        // The delay is bounded before it is narrowed to int: 3000000000 becomes 2147483647 instead
        // of wrapping round, and -5 becomes 0.
        if (runs > 0)
            steps << Step{row.name, r, runs, int(qBound<qint64>(0, delay, INT_MAX))};
    }
    return steps;
}

qint64 runCount(const QVector<Step>& steps)
{
    qint64 n = 0;
    for (const Step& s : steps)
        n += s.runs;
    return n;
}

QString imageRowsRefusal(const QVector<ImageRowText>& rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        const ImageRowText& row = rows.at(r);
        if (row.path.isEmpty())
            continue;
        // A row with a path needs both addresses. The message counts rows from 1, so index 0 is
        // reported as row 1.
        if (row.flashAddr.isEmpty() || row.runAddr.isEmpty())
            return QStringLiteral("Image row %1: Please input flash address").arg(r + 1);
        bool okFlash = false;
        bool okRun = false;
        parseHexU32(row.flashAddr, &okFlash);
        parseHexS32(row.runAddr, &okRun);
        if (!okFlash || !okRun)
            return QStringLiteral("Image row %1: flash or run address is not hexadecimal").arg(r + 1);
    }
    return QString();
}

QString summary(int done, int failed, int notRun)
{
    QString text = QStringLiteral("Sequence finished: %1 step(s) done, %2 failed").arg(done).arg(failed);
    if (notRun > 0)
        text += QStringLiteral(", %1 not run").arg(notRun);
    return text + QLatin1Char('.');
}

}  // namespace sequence
