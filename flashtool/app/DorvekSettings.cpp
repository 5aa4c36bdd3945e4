/*
 * Applies the saved settings to the form: the configuration dialog signals a change, and
 * ResetConfig then reads the settings file again and refills the address fields and core type
 * boxes. The file is opened afresh on each read, so no copy of it is kept here.
 */
#include "app/Configuration.h"
#include "app/Dorvek.h"
#include "app/SettingsFile.h"
#include "core/Constants.h"

void Dorvek::ProgramConfiguration()
{
    Configuration* dialog = new Configuration(this);
    connect(dialog, SIGNAL(elementChanged()), this, SLOT(ResetConfig()));
    dialog->show();
    // Blocks until the dialog is closed, while elementChanged can still update the form behind it.
    dialog->exec();
    dialog->close();
    dialog->deleteLater();
}

void Dorvek::ResetConfig()
{
    QSettings file(settings::fileName(), QSettings::IniFormat);
    const QString startAddr = settings::isSet(file, QStringLiteral("start_flash_addr"))
                                  ? file.value(QStringLiteral("start_flash_addr")).toString()
                                  : settings::defaultStartFlashAddr();
    ui.startAddrLineEdit->setText(startAddr);
    ui.multiFwAddrLine->setText(startAddr);
    ui.baseAddrLineEdit->setText(settings::isSet(file, QStringLiteral("base_run_addr"))
                                     ? file.value(QStringLiteral("base_run_addr")).toString()
                                     : settings::defaultBaseRunAddr());
    const bool apMode = settings::switchOn(file, QStringLiteral("ap_state"));
    for (QComboBox* box : {ui.hexTypeBox, ui.multiHexTypeBox}) {
        // Emptied first because this slot can run many times and would otherwise add the entries
        // again; the choice falls back to M0.
        box->clear();
        box->addItem(QStringLiteral("M0"));
        if (apMode)
            box->addItem(QStringLiteral("M4"));
        box->setCurrentIndex(0);
    }
}

QComboBox* Dorvek::ResetTypeComboBox()
{
    // Created without a parent, so the caller must hand it to an owner, as setCellWidget does.
    QComboBox* box = new QComboBox();
    box->addItem(QStringLiteral("M0"));
    QSettings file(settings::fileName(), QSettings::IniFormat);
    if (settings::switchOn(file, QStringLiteral("ap_state")))
        box->addItem(QStringLiteral("M4"));
    return box;
}

void Dorvek::SwitchFlashWriteMode(const QString fileName)
{
    ui.stackedWidget->setCurrentIndex(fileName.startsWith(seqFilePrefix) ? 1 : 0);
}
