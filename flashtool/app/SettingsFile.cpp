#include "SettingsFile.h"

#include <QFile>

namespace settings {

QString fileName()
{
    return QStringLiteral("config.ini");
}

QString defaultStartFlashAddr()
{
    return QStringLiteral("9000");
}

QString defaultBaseRunAddr()
{
    return QStringLiteral("1FFF4000");
}

bool isSet(const QSettings& file, const QString& key)
{
    return file.contains(key) && !file.value(key).toString().isEmpty();
}

bool switchOn(const QSettings& file, const QString& key)
{
    return file.value(key).toString().trimmed().toInt() == 2;
}

bool syncAndCheck(QSettings& file)
{
    file.sync();
    return file.status() == QSettings::NoError;
}

bool createIfMissing()
{
    if (QFile::exists(fileName()))
        return true;
    QSettings file(fileName(), QSettings::IniFormat);
    file.setValue(QStringLiteral("start_flash_addr"), defaultStartFlashAddr());
    file.setValue(QStringLiteral("base_run_addr"), defaultBaseRunAddr());
    file.setValue(QStringLiteral("ap_state"), QStringLiteral("0"));
    file.setValue(QStringLiteral("boot_loader"), QStringLiteral("0"));
    file.setValue(QStringLiteral("fct_mode"), QStringLiteral("0"));
    return syncAndCheck(file);
}

}  // namespace settings
