/*
 * Saves the log window's text to a file, with key material replaced by asterisks. The masking
 * works on a copy, so the window keeps its text.
 */
#include "Dorvek.h"
#include "TextUtils.h"

#include <QFile>

QString Dorvek::maskSecrets(const QString& text) const
{
    QStringList words = secretWords;
    const QString key = ui.KeyLineEdit->text().trimmed();
    if (key.size() == 32) {
        for (int g = 0; g < 4; ++g) {
            const QString group = key.mid(8 * g, 8);
            // Registers receive the key groups byte-reversed, so both forms can appear: "00112233"
            // and "33221100". The stars keep each word's length.
            words << group << reversePairs(group);
        }
    }
    QString masked = text;
    for (const QString& word : words) {
        if (!word.isEmpty())
            masked.replace(word, QString(word.size(), QLatin1Char('*')), Qt::CaseInsensitive);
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
