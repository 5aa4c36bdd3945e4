/*
 * Turns typed address texts into erase commands without sending them. A text with '-' names an
 * interval to keep, and the rest of 0x2000 to 0x7FFFF is erased; '~' names ranges to erase, alone
 * or in a comma list. Bad input gives a plan with an error and no steps. Single erase commands for
 * a chosen size are built separately at the end.
 */
#include "core/ErasePlan.h"

#include "core/TextUtils.h"

#include <QStringList>

namespace {

const quint64 kSector = 0x1000;
const quint64 kBlock = 0x10000;

EraseStep sector(quint64 a)
{
    return {QStringLiteral("era4k%1 ").arg(a, 0, 16), false};
}

EraseStep block(quint64 b)
{
    return {QStringLiteral("er64k%1 ").arg(b, 0, 16), true};
}

PreErasePlan refused(const QString& why)
{
    PreErasePlan p;
    p.error = why;
    return p;
}

// Exactly one separator is required, so "1000~2000~3000" or an empty item fails. The outputs are
// written even on failure and must not be used then.
bool readBounds(const QString& item, QChar sep, quint64* s, quint64* e)
{
    const QStringList parts = item.split(sep);
    if (parts.size() != 2)
        return false;
    bool okS = false;
    bool okE = false;
    *s = parseHexU32(parts.at(0), &okS);
    *e = parseHexU32(parts.at(1), &okE);
    return okS && okE;
}

// Sectors counted from s (not from its sector start) while they stay <= e.
void addSectorRange(PreErasePlan& plan, quint64 s, quint64 e)
{
    // With 64 bits the counter passes an end of 0xFFFFFFFF and stops; 32 bits would wrap to 0 and
    // loop forever.
    for (quint64 c = s; c <= e; c += kSector)
        plan.steps << sector(c & ~(kSector - 1));
}

PreErasePlan planPreserve(quint64 S, quint64 E)
{
    // The accepted intervals lie below 0x10000, above it, or across it. Nothing under 0x2000 or
    // from 0x80000 up passes.
    const bool caseA = S >= 0x2000 && S < 0x10000 && E > 0x2000 && E < 0x10000;
    const bool caseB = S >= 0x10000 && E < 0x80000;
    const bool caseC = S >= 0x2000 && S < 0x10000 && E > 0x10000 && E < 0x80000;
    if (!(caseA || caseB || caseC))
        return refused(QStringLiteral("The address interval to preserve is not valid"));
    if (S > E)
        return refused(QStringLiteral("The address interval to preserve is reversed"));

    PreErasePlan plan;
    // The start is rounded down so its whole sector is kept. The end needs no rounding, because a
    // sector is kept when its first address is not above E: 3800-5000 keeps sectors 3000, 4000 and
    // 5000.
    const quint64 S4 = S & ~(kSector - 1);
    auto preserved = [&](quint64 a) { return S4 <= a && a <= E; };
    for (quint64 a = 0x2000; a < kBlock; a += kSector)
        if (!preserved(a))
            plan.steps << sector(a);
    for (quint64 b = kBlock; b < 0x80000; b += kBlock) {
        const bool holdsS = S >= b && S < b + kBlock;
        const bool holdsE = E >= b && E < b + kBlock;
        // A block holding either bound is erased sector by sector around the kept part. For
        // 3000-24fff, block 10000 lies wholly inside and gets no step, block 20000 loses sectors
        // 25000 to 2f000, and 30000 to 70000 go as whole blocks.
        if (holdsS || holdsE) {
            for (quint64 a = b; a < b + kBlock; a += kSector)
                if (!preserved(a))
                    plan.steps << sector(a);
        } else if (!(S < b && E >= b + kBlock)) {
            plan.steps << block(b);
        }
    }
    plan.closingLine = true;
    return plan;
}

}  // namespace

PreErasePlan planPreserveErase(const QString& text)
{
    if (text.isEmpty())
        return refused(QStringLiteral("Please write the address interval to preserve"));

    // '-' is tested first and means the opposite of '~': these addresses survive, those are
    // erased.
    if (text.contains(QLatin1Char('-'))) {
        quint64 S = 0;
        quint64 E = 0;
        if (!readBounds(text, QLatin1Char('-'), &S, &E))
            return refused(QStringLiteral("The address interval to preserve is not valid"));
        return planPreserve(S, E);
    }

    const bool isList = text.contains(QLatin1Char(','));
    if (isList || text.contains(QLatin1Char('~'))) {
        PreErasePlan plan;
        const QStringList items = isList ? text.split(QLatin1Char(',')) : QStringList{text};
        for (const QString& item : items) {
            quint64 s = 0;
            quint64 e = 0;
            // One bad item refuses the whole list, including steps already planned. A trailing
            // comma leaves an empty item and is refused as well.
            if (!readBounds(item, QLatin1Char('~'), &s, &e))
                return refused(QStringLiteral("The address range to erase is not valid: ") + item);
            if (s > e)
                return refused(QStringLiteral("The address range to erase is reversed: ") + item);
            addSectorRange(plan, s, e);
        }
        plan.closingLine = isList;
        return plan;
    }
    return refused(QStringLiteral("The address interval to preserve is not valid"));
}

// An empty result with an error text means a bad address; an empty result without one means an
// unknown entry. `error` may be null. For "512k" and "256k" the address is ignored.
QString eraseCommandFor(const QString& entry, const QString& address, bool forWorkers,
                        QString* error)
{
    if (error)
        error->clear();
    if (entry == QLatin1String("512k"))
        return forWorkers ? QStringLiteral("er512") : QStringLiteral("er512 ");
    if (entry == QLatin1String("256k"))
        return QStringLiteral("er256");
    QString word;
    if (entry == QLatin1String("4k"))
        word = QStringLiteral("era4k");
    else if (entry == QLatin1String("32k"))
        word = QStringLiteral("er32k");
    else if (entry == QLatin1String("64k"))
        word = QStringLiteral("er64k");
    else
        return QString();
    if (address.isEmpty()) {
        if (error)
            *error = QStringLiteral("Please write the address to erase");
        return QString();
    }
    if (!isHexText(address)) {
        if (error)
            *error = QStringLiteral("The address to erase is not hexadecimal: ") + address;
        return QString();
    }
    return word + address + QLatin1Char(' ');
}
