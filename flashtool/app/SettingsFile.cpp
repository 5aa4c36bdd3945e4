/*
 * Gives access to the INI settings file and its defaults. createIfMissing writes the defaults when
 * there is no file; the other helpers test single keys or flush changes on a QSettings the caller
 * holds.
 */
#include "app/SettingsFile.h"

#include "core/Constants.h"
#include "core/TextUtils.h"

#include <QFileInfo>

namespace settings {

QString fileName()
{
    return configFileName;
}

QString defaultStartFlashAddr()
{
    // The leading :: picks the global constant; the bare name would mean this function.
    return ::defaultStartFlashAddr;
}

QString defaultBaseRunAddr()
{
    return ::defaultBaseRunAddr;
}

bool isSet(const QSettings& file, const QString& key)
{
    return file.contains(key) && !file.value(key).toString().isEmpty();
}

bool switchOn(const QSettings& file, const QString& key)
{
    return parseDecimal(file.value(key).toString()) == 2;
}

bool syncAndCheck(QSettings& file)
{
    // QSettings delays its writes, so the status tells about them only after sync.
    file.sync();
    return file.status() == QSettings::NoError;
}

bool createIfMissing()
{
    // An existing file is left alone, even when it lacks some of the keys.
    if (QFileInfo(fileName()).isFile())
        return true;
    QSettings file(fileName(), QSettings::IniFormat);
    file.setValue(QStringLiteral("start_flash_addr"), defaultStartFlashAddr());
    file.setValue(QStringLiteral("base_run_addr"), defaultBaseRunAddr());
    file.setValue(QStringLiteral("ap_state"), defaultApState);
    file.setValue(QStringLiteral("boot_loader"), defaultBootLoader);
    file.setValue(QStringLiteral("fct_mode"), defaultFctMode);
    return syncAndCheck(file);
}

}  // namespace settings
