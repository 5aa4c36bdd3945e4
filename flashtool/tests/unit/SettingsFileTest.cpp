/*
 * Checks how config.ini in the working folder reaches the main window and the settings dialog, and
 * what the dialog writes back. A test lays down the file, then builds a Dorvek or Configuration,
 * which shows the stored values or their defaults from construction on, and finally opens the file
 * with its own QSettings to see what was kept. The order matters: values written after
 * construction would not be what the first checks see. The fixture's scratch folder means that a
 * test starts without any config.ini.
 */
#include "app/Configuration.h"
#include "app/Dorvek.h"
#include "app/SettingsFile.h"
#include "core/window/TableItems.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace {

class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }

    // Removes the old file first, since QSettings would otherwise merge the new values into the
    // keys already there, which matters when a loop calls this repeatedly. The values are on disk
    // on return, because the local QSettings is destroyed at the end.
    static void writeConfig(const QList<QPair<QString, QString>>& values)
    {
        QFile::remove(QStringLiteral("config.ini"));
        QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
        for (const auto& kv : values)
            s.setValue(kv.first, kv.second);
    }

    static QStringList items(const QComboBox* box)
    {
        QStringList t;
        for (int i = 0; i < box->count(); ++i)
            t << box->itemText(i);
        return t;
    }

    // As a member it exists before SetUp and outlives the windows and dialogs a test creates, so
    // these work in the scratch folder for their whole life.
    ScratchFolder folder;
};

}  // namespace

TEST_F(SettingsFile, FirstStartCreatesTheFileWithItsFiveDefaults)
{
    Dorvek w;
    QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
    EXPECT_EQ(s.allKeys().size(), 5);
    const struct {
        const char* key;
        const char* value;
    } table[] = {{"start_flash_addr", "9000"}, {"base_run_addr", "1FFF4000"}, {"ap_state", "0"},
                 {"boot_loader", "0"},         {"fct_mode", "0"}};
    for (const auto& row : table)
        EXPECT_EQ(s.value(QLatin1String(row.key)).toString(), QLatin1String(row.value)) << row.key;
    EXPECT_EQ(items(w.ui.hexTypeBox), QStringList({"M0"}));
    EXPECT_EQ(w.ui.startAddrLineEdit->text(), QStringLiteral("9000"));
}

TEST_F(SettingsFile, ApStateTwoOffersM4AndEmptyAddressFallsBackToDefault)
{
    // Only the value 2 offers M4. Both 1 and the non-number x leave M0 alone.
    const struct {
        const char* apState;
        QStringList types;
    } table[] = {{"2", {"M0", "M4"}}, {"1", {"M0"}}, {"x", {"M0"}}};
    for (const auto& row : table) {
        // The start address is present but empty, which must lead to the same default as a missing
        // key.
        writeConfig({{"start_flash_addr", ""}, {"base_run_addr", "1FFF5000"}, {"ap_state", row.apState}});
        Dorvek w;
        EXPECT_EQ(items(w.ui.hexTypeBox), row.types) << row.apState;
        EXPECT_EQ(items(w.ui.multiHexTypeBox), row.types) << row.apState;
        // This box is never placed in a table, so the test has to delete it itself.
        std::unique_ptr<QComboBox> cell(w.ResetTypeComboBox());
        EXPECT_EQ(items(cell.get()), row.types) << row.apState;
        EXPECT_EQ(w.ui.startAddrLineEdit->text(), QStringLiteral("9000"));
        EXPECT_EQ(w.ui.multiFwAddrLine->text(), QStringLiteral("9000"));
        EXPECT_EQ(w.ui.baseAddrLineEdit->text(), QStringLiteral("1FFF5000"));
    }
}

TEST_F(SettingsFile, DialogOkKeepsStoredValuesAndAppliesThemToTheWindow)
{
    writeConfig({{"start_flash_addr", "A000"}, {"base_run_addr", "1FFF4800"}, {"ap_state", "2"},
                 {"boot_loader", "2"}, {"fct_mode", "0"}, {"editor_path", "/opt/my editor/ed"}});
    Dorvek w;
    // With ap_state 2 the entries are M0 and M4, so index 1 selects M4. The return to M0 at the
    // end shows that the window really rebuilt its list after OK.
    w.ui.hexTypeBox->setCurrentIndex(1);
    Configuration dialog(&w);
    // Carries the dialog's change to the window. Connections by SIGNAL and SLOT text are checked
    // only at run time, so a renamed slot would give a warning and a failing test, not a build
    // error.
    QObject::connect(&dialog, SIGNAL(elementChanged()), &w, SLOT(ResetConfig()));
    // The address fields start locked, yet OK must store their contents unchanged.
    EXPECT_FALSE(dialog.ui.startAddrLineEdit->isEnabled());
    EXPECT_TRUE(dialog.ui.m4CheckBox->isChecked());
    EXPECT_TRUE(dialog.ui.bootLoaderCheckBox->isChecked());
    EXPECT_FALSE(dialog.ui.writeFctCheckBox->isChecked());
    dialog.ui.okPushButton->click();

    QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
    // The five settings plus editor_path: OK must neither lose that extra key nor add another.
    EXPECT_EQ(s.allKeys().size(), 6);
    EXPECT_EQ(s.value(QStringLiteral("start_flash_addr")).toString(), QStringLiteral("A000"));
    EXPECT_EQ(s.value(QStringLiteral("base_run_addr")).toString(), QStringLiteral("1FFF4800"));
    EXPECT_EQ(s.value(QStringLiteral("ap_state")).toString(), QStringLiteral("2"));
    EXPECT_EQ(s.value(QStringLiteral("boot_loader")).toString(), QStringLiteral("2"));
    EXPECT_EQ(s.value(QStringLiteral("fct_mode")).toString(), QStringLiteral("0"));
    EXPECT_EQ(s.value(QStringLiteral("editor_path")).toString(), QStringLiteral("/opt/my editor/ed"));
    EXPECT_EQ(w.ui.startAddrLineEdit->text(), QStringLiteral("A000"));
    EXPECT_EQ(w.ui.hexTypeBox->currentText(), QStringLiteral("M0"));
}

TEST_F(SettingsFile, DialogOkOnUnsetStartAddressKeepsTheFileDefault)
{
    // The dialog shows the default in place of the empty text, and OK then writes that default to
    // the file.
    writeConfig({{"start_flash_addr", ""}, {"base_run_addr", "1FFF4000"}});
    Configuration dialog(nullptr);
    EXPECT_EQ(dialog.ui.startAddrLineEdit->text(), QStringLiteral("9000"));
    dialog.ui.okPushButton->click();
    QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("start_flash_addr")).toString(), QStringLiteral("9000"));
}

TEST_F(SettingsFile, DialogCancelWritesNothing)
{
    writeConfig({{"start_flash_addr", "A000"}});
    Configuration dialog(nullptr);
    dialog.ui.checkBox->click();
    // Gives Cancel a real edit to throw away. The upper-casing also applies to text set by code,
    // not just to typed keys.
    dialog.ui.startAddrLineEdit->setText(QStringLiteral("b000"));
    EXPECT_EQ(dialog.ui.startAddrLineEdit->text(), QStringLiteral("B000"));
    dialog.ui.cancelPushButton->click();
    QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
    // A single key remains, so neither opening the dialog nor cancelling it may fill in the
    // missing defaults.
    EXPECT_EQ(s.allKeys(), QStringList({"start_flash_addr"}));
    EXPECT_EQ(s.value(QStringLiteral("start_flash_addr")).toString(), QStringLiteral("A000"));
}

TEST_F(SettingsFile, CheckBoxEnablesBothAddressFieldsAndTypedHexIsUpperCased)
{
    Configuration dialog(nullptr);
    dialog.ui.checkBox->click();
    EXPECT_TRUE(dialog.ui.startAddrLineEdit->isEnabled());
    EXPECT_TRUE(dialog.ui.baseAddrLineEdit->isEnabled());
    dialog.ui.baseAddrLineEdit->setText(QStringLiteral("1fff4a00"));
    dialog.ui.okPushButton->click();
    QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("base_run_addr")).toString(), QStringLiteral("1FFF4A00"));
    // The second click clears the box again and must lock the field, even after OK.
    dialog.ui.checkBox->click();
    EXPECT_FALSE(dialog.ui.startAddrLineEdit->isEnabled());
}

TEST_F(SettingsFile, WriteFailureIsReportedInsteadOfIgnored)
{
    // A folder named like the file cannot be written as one.
    QDir().mkdir(QStringLiteral("config.ini"));
    EXPECT_FALSE(settings::createIfMissing());
    Dorvek w;
    EXPECT_TRUE(w.ui.logger->toPlainText().contains(QStringLiteral("Cannot write config.ini")));
    QSettings s(QStringLiteral("config.ini"), QSettings::IniFormat);
    // setValue only changes the copy in memory. The failure comes to light when syncAndCheck tries
    // to write it to the file.
    s.setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(settings::syncAndCheck(s));
}

TEST_F(SettingsFile, SequencePrefixSelectsTheSequencePage)
{
    Dorvek w;
    // The prefix must stand at the very start and match in case. Since the first name switches to
    // page 1, the later ones also check the way back to page 0.
    const struct {
        const char* name;
        int page;
    } table[] = {{"quenmar_seq_a", 1}, {"Quenmar_seq_a", 0}, {"x_quenmar_seq", 0}, {"", 0}};
    for (const auto& row : table) {
        w.SwitchFlashWriteMode(QLatin1String(row.name));
        EXPECT_EQ(w.ui.stackedWidget->currentIndex(), row.page) << row.name;
    }
}
