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

QString summary(int done, int failed, int notRun)
{
    QString text = QStringLiteral("Sequence finished: %1 step(s) done, %2 failed").arg(done).arg(failed);
    if (notRun > 0)
        text += QStringLiteral(", %1 not run").arg(notRun);
    return text + QLatin1Char('.');
}

}  // namespace sequence
