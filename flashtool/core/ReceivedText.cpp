/*
 * Renders received bytes as text and pulls register values out of text that arrives in chunks.
 * Values are paired in order with a queue of pending reads, whose true entries mark key words.
 */
#include "core/ReceivedText.h"

#include <QRegularExpression>

QString hexForm(const QByteArray& bytes)
{
    QString out;
    for (char b : bytes)
        out += QStringLiteral("%1 ").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString textForm(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QStringList takeKeyReplies(QString& text, QList<bool>& pendingKeyReads)
{
    static const QRegularExpression value(QStringLiteral("=0x([0-9A-Fa-f]{8})"));
    QStringList secrets;
    int consumed = 0;
    QRegularExpressionMatchIterator it = value.globalMatch(text);
    while (it.hasNext() && !pendingKeyReads.isEmpty()) {
        const QRegularExpressionMatch m = it.next();
        if (pendingKeyReads.takeFirst())
            secrets << m.captured(1);
        // Advanced for ordinary reads too, so their values are not matched again with a later
        // read.
        consumed = m.capturedEnd();
    }
    // A cut-off tail such as "=0x12AB" stays for the next chunk while reads are pending.
    text.remove(0, consumed);
    if (pendingKeyReads.isEmpty())
        text.clear();
    return secrets;
}

QString cutKeyDigits(const QString& text, const QList<bool>& pendingKeyReads)
{
    static const QRegularExpression cut(QStringLiteral("=0x([0-9A-Fa-f]{0,7})$"));
    // The next value belongs to the oldest pending read, so that entry alone decides.
    if (pendingKeyReads.isEmpty() || !pendingKeyReads.first())
        return QString();
    return cut.match(text).captured(1);
}
