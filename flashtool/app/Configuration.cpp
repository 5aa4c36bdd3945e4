/*
 * Builds the settings window in code and moves its values to and from the INI file named by
 * settings::fileName(). The constructor has setupUi() create the widgets, with retranslateUi()
 * filling in texts and default addresses, then connects the slots and lays the stored values over
 * the defaults. Edits then live only in the widgets until OK runs SaveConfiguration(), which
 * writes them, emits elementChanged() and closes, while Cancel closes without writing. Defaults
 * have to be in place before the file is read, because an unset address key leaves its field as it
 * is.
 */
#include "app/Configuration.h"

#include "app/SettingsFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ui {

// Builds the widget tree and gives each part an owner: widgets get a parent at creation or through
// addWidget(), and nested layouts get theirs through addLayout(). Nothing here is deleted by hand,
// since Qt removes the tree together with the dialog.
void ConfigurationDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ConfigurationDialog"));
    dialog->resize(836, 492);
    const QFont verdana(QStringLiteral("Verdana"));
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    listWidget = new QListWidget(dialog);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    // Two blank rows serve as placeholders; retranslateUi() names them through item(0) and
    // item(1), so they must exist before it runs. Their order has to match the order in which
    // pages are added to stackedWidget, because the selected row number is used directly as the
    // page index.
    listWidget->addItem(QString());
    listWidget->addItem(QString());
    horizontalLayout_3->addWidget(listWidget, 0);
    stackedWidget = new QStackedWidget(dialog);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setFrameShape(QFrame::NoFrame);

    // Created without a parent; stackedWidget takes ownership when the page is added further down.
    // As the first page added it gets index 0 and belongs to list row 0.
    FlashWriter_Setting = new QWidget();
    FlashWriter_Setting->setObjectName(QStringLiteral("FlashWriter_Setting"));
    verticalLayout = new QVBoxLayout(FlashWriter_Setting);
    verticalLayout->setSpacing(20);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    checkBox = new QCheckBox(FlashWriter_Setting);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    horizontalLayout_4->addWidget(checkBox);
    startAddrLineEdit = new QLineEdit(FlashWriter_Setting);
    startAddrLineEdit->setObjectName(QStringLiteral("startAddrLineEdit"));
    startAddrLineEdit->setMaximumWidth(100);
    horizontalLayout_4->addWidget(startAddrLineEdit);
    label_baudrate = new QLabel(FlashWriter_Setting);
    label_baudrate->setObjectName(QStringLiteral("label_baudrate"));
    horizontalLayout_4->addWidget(label_baudrate);
    baseAddrLineEdit = new QLineEdit(FlashWriter_Setting);
    baseAddrLineEdit->setObjectName(QStringLiteral("baseAddrLineEdit"));
    baseAddrLineEdit->setMinimumWidth(110);
    baseAddrLineEdit->setMaximumWidth(120);
    horizontalLayout_4->addWidget(baseAddrLineEdit);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_4);
    m4CheckBox = new QCheckBox(FlashWriter_Setting);
    m4CheckBox->setObjectName(QStringLiteral("m4CheckBox"));
    m4CheckBox->setStyleSheet(QStringLiteral("border:0;"));
    verticalLayout->addWidget(m4CheckBox);
    bootLoaderCheckBox = new QCheckBox(FlashWriter_Setting);
    bootLoaderCheckBox->setObjectName(QStringLiteral("bootLoaderCheckBox"));
    verticalLayout->addWidget(bootLoaderCheckBox);
    writeFctCheckBox = new QCheckBox(FlashWriter_Setting);
    writeFctCheckBox->setObjectName(QStringLiteral("writeFctCheckBox"));
    verticalLayout->addWidget(writeFctCheckBox);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stackedWidget->addWidget(FlashWriter_Setting);

    // Second page, index 1, shown for the list row titled "RF Tools".
    Editor_Setting = new QWidget();
    Editor_Setting->setObjectName(QStringLiteral("Editor_Setting"));
    verticalLayout_2 = new QVBoxLayout(Editor_Setting);
    editorLabel = new QLabel(Editor_Setting);
    editorLabel->setObjectName(QStringLiteral("editorLabel"));
    verticalLayout_2->addWidget(editorLabel);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    editorLineEdit = new QLineEdit(Editor_Setting);
    editorLineEdit->setObjectName(QStringLiteral("editorLineEdit"));
    horizontalLayout->addWidget(editorLineEdit);
    editorBrowserPushButton = new QPushButton(Editor_Setting);
    editorBrowserPushButton->setObjectName(QStringLiteral("editorBrowserPushButton"));
    horizontalLayout->addWidget(editorBrowserPushButton);
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    editorLabel->setBuddy(editorLineEdit);
    stackedWidget->addWidget(Editor_Setting);
    // Stretch 3 against 0 for the list gives extra window width to the pages.
    horizontalLayout_3->addWidget(stackedWidget, 3);
    gridLayout->addLayout(horizontalLayout_3, 0, 0, 1, 1);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okPushButton = new QPushButton(dialog);
    okPushButton->setObjectName(QStringLiteral("okPushButton"));
    horizontalLayout_2->addWidget(okPushButton);
    cancelPushButton = new QPushButton(dialog);
    cancelPushButton->setObjectName(QStringLiteral("cancelPushButton"));
    horizontalLayout_2->addWidget(cancelPushButton);
    gridLayout->addLayout(horizontalLayout_2, 1, 0, 1, 1);

    for (QWidget* w : std::initializer_list<QWidget*>{checkBox, startAddrLineEdit, label_baudrate, baseAddrLineEdit,
                                                      m4CheckBox, bootLoaderCheckBox, writeFctCheckBox, editorLabel,
                                                      editorLineEdit, editorBrowserPushButton, okPushButton,
                                                      cancelPushButton})
        w->setFont(verdana);

    // Has to come after all widgets are created, since it writes a text into nearly each of them
    // through the member pointers.
    retranslateUi(dialog);
    stackedWidget->setCurrentIndex(0);
}

// Does more than set captions: it also puts the default addresses into both address fields. A
// second call while the dialog is in use would therefore discard the addresses that were loaded or
// typed.
void ConfigurationDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QStringLiteral("Configuration"));
    listWidget->item(0)->setText(QStringLiteral("Flash Writer"));
    listWidget->item(1)->setText(QStringLiteral("RF Tools"));
    checkBox->setText(QStringLiteral("Start Flash address"));
    // The file's own default, so OK on an unset key keeps what the window shows.
    startAddrLineEdit->setText(settings::defaultStartFlashAddr());
    label_baudrate->setText(QStringLiteral("Base Run address"));
    baseAddrLineEdit->setText(settings::defaultBaseRunAddr());
    m4CheckBox->setText(QStringLiteral("Flash Writer Enable AP Mode"));
    bootLoaderCheckBox->setText(QStringLiteral("Boot_Loader_Merge"));
    writeFctCheckBox->setText(QStringLiteral("TRV_fct_Mode"));
    editorLabel->setText(QStringLiteral("Editor:"));
    editorBrowserPushButton->setText(QStringLiteral("Browser"));
    okPushButton->setText(QStringLiteral("OK"));
    cancelPushButton->setText(QStringLiteral("Cancel"));
}

}  // namespace Ui

// Connects the signals before reading the file, so a stored address that differs from the default
// passes through UpperText() on its way into the field. A stored "1100a000", for example, appears
// as "1100A000".
Configuration::Configuration(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    ui.stackedWidget->setContentsMargins(0, 5, 5, 0);
    workDir = QDir::currentPath();
    // Both fields start locked whatever the file holds, and only a click on checkBox unlocks them.
    // Being disabled affects typing alone: setText() below still fills them, and
    // SaveConfiguration() still stores their contents.
    ui.startAddrLineEdit->setEnabled(false);
    ui.baseAddrLineEdit->setEnabled(false);

    connect(ui.listWidget, SIGNAL(currentRowChanged(int)), ui.stackedWidget, SLOT(setCurrentIndex(int)));
    connect(ui.editorBrowserPushButton, SIGNAL(clicked()), this, SLOT(BrowserToolPath()));
    connect(ui.okPushButton, SIGNAL(clicked()), this, SLOT(SaveConfiguration()));
    connect(ui.cancelPushButton, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui.checkBox, SIGNAL(clicked()), this, SLOT(setEnabled()));
    connect(ui.startAddrLineEdit, SIGNAL(textChanged(QString)), this, SLOT(UpperText(QString)));
    connect(ui.baseAddrLineEdit, SIGNAL(textChanged(QString)), this, SLOT(UpperText(QString)));

    QSettings file(settings::fileName(), QSettings::IniFormat);
    ui.editorLineEdit->setText(file.value(QStringLiteral("editor_path")).toString());
    // An unset key must not reach setText(), as the empty string would wipe out the default that
    // retranslateUi() placed there.
    if (settings::isSet(file, QStringLiteral("start_flash_addr")))
        ui.startAddrLineEdit->setText(file.value(QStringLiteral("start_flash_addr")).toString());
    if (settings::isSet(file, QStringLiteral("base_run_addr")))
        ui.baseAddrLineEdit->setText(file.value(QStringLiteral("base_run_addr")).toString());
    ui.m4CheckBox->setChecked(settings::switchOn(file, QStringLiteral("ap_state")));
    ui.bootLoaderCheckBox->setChecked(settings::switchOn(file, QStringLiteral("boot_loader")));
    ui.writeFctCheckBox->setChecked(settings::switchOn(file, QStringLiteral("fct_mode")));
}

// Takes no argument and reads the state from checkBox, so one box governs both address fields.
// Inside this class the name hides QWidget::setEnabled(bool); the string in SLOT(setEnabled())
// selects this version by its empty parameter list.
void Configuration::setEnabled()
{
    const bool on = ui.checkBox->isChecked();
    ui.startAddrLineEdit->setEnabled(on);
    ui.baseAddrLineEdit->setEnabled(on);
}

// Shared by both address fields, so it finds the one to change through sender(); called directly
// rather than by a signal, it finds no sender and does nothing. For "1f00" it sets "1F00", which
// fires textChanged again, but the second pass sets an identical text, for which QLineEdit emits
// nothing, and the loop ends there.
void Configuration::UpperText(const QString& text)
{
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(sender()))
        edit->setText(text.toUpper());
}

// Only fills the line edit; the chosen path reaches the file when OK is pressed. Cancelling the
// file dialog keeps the earlier path.
void Configuration::BrowserToolPath()
{
    QFileDialog dialog(this, QStringLiteral("Select editor"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("exe(*.exe)"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ui.editorLineEdit->setText(dialog.selectedFiles().first());
}

// Writes the six values shown in the window, then tells listeners and closes. A failed write is
// reported in a message box but does not keep the dialog open.
void Configuration::SaveConfiguration()
{
    // Starting from a removed file means that keys other than the six written below are not
    // carried over.
    QFile::remove(workDir + QLatin1Char('/') + settings::fileName());
    bool written;
    {
        QSettings file(settings::fileName(), QSettings::IniFormat);
        file.setValue(QStringLiteral("editor_path"), ui.editorLineEdit->text());
        file.setValue(QStringLiteral("start_flash_addr"), ui.startAddrLineEdit->text());
        file.setValue(QStringLiteral("base_run_addr"), ui.baseAddrLineEdit->text());
        // checkState() is stored as a number, and Qt::Checked is 2, so a ticked box is written as
        // 2 and a clear one as 0. The constructor reads these keys back through
        // settings::switchOn().
        file.setValue(QStringLiteral("ap_state"), int(ui.m4CheckBox->checkState()));
        file.setValue(QStringLiteral("boot_loader"), int(ui.bootLoaderCheckBox->checkState()));
        file.setValue(QStringLiteral("fct_mode"), int(ui.writeFctCheckBox->checkState()));
        // Checked inside the block, while the QSettings object still exists. The block then ends
        // its life before the message box can sit waiting for the user.
        written = settings::syncAndCheck(file);
    }
    if (!written)
        QMessageBox::critical(this, QStringLiteral("Dorvek"),
                              QStringLiteral("Cannot write %1").arg(settings::fileName()));
    // Emitted after the write, so a receiver that rereads the file finds the new values.
    emit elementChanged();
    close();
}
