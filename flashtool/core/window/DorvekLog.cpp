#include "app/Dorvek.h"
#include "core/ReceivedText.h"
#include "core/TextUtils.h"

#include <QFile>
#include <QRegularExpression>

QString Dorvek::maskSecrets(const QString& text) const
{
    QStringList words = secretWords;
    const QString key = ui.KeyLineEdit->text().trimmed();
    if (key.size() == 32) {
        for (int g = 0; g < 4; ++g) {
            const QString group = key.mid(8 * g, 8);
            words << group << reversePairs(group);
        }
    }
    // A value shown in two received chunks has a line break inside it in the view.
    QString masked = text;
    for (const QString& word : words) {
        if (word.isEmpty())
            continue;
        QStringList chars;
        for (const QChar c : word)
            chars << QRegularExpression::escape(QString(c));
        const QRegularExpression pattern(chars.join(QStringLiteral("\n?")),
                                         QRegularExpression::CaseInsensitiveOption);
        QRegularExpressionMatchIterator it = pattern.globalMatch(masked);
        QList<QPair<int, int>> spans;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            spans << qMakePair(m.capturedStart(), m.capturedLength());
        }
        for (const auto& span : spans)
            for (int i = span.first; i < span.first + span.second; ++i)
                if (masked[i] != QLatin1Char('\n'))
                    masked[i] = QLatin1Char('*');
    }
    // A key value still cut off when the log is saved: its digits so far, where they stand last.
    const QString cut = cutKeyDigits(pendingReplyText, pendingKeyReads);
    if (!cut.isEmpty()) {
        QString digits;
        for (const QChar c : cut)
            digits += QStringLiteral("\\n?") + QRegularExpression::escape(QString(c));
        const QRegularExpression partial(QStringLiteral("=\\n?0\\n?x(") + digits + QLatin1Char(')'),
                                         QRegularExpression::CaseInsensitiveOption);
        QRegularExpressionMatch last;
        QRegularExpressionMatchIterator it = partial.globalMatch(masked);
        while (it.hasNext())
            last = it.next();
        if (last.hasMatch())
            for (int i = last.capturedStart(1); i < last.capturedEnd(1); ++i)
                if (masked[i] != QLatin1Char('\n'))
                    masked[i] = QLatin1Char('*');
    }
    return masked;
}

void Dorvek::SaveLog()
{
    QFile file(appDir + QLatin1Char('/') + tr("zUpgrade.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The key's words never reach the file in the clear; standard output keeps them.
    file.write(maskSecrets(ui.logger->toPlainText()).toLocal8Bit());
    file.write("\n");
    file.flush();
}
