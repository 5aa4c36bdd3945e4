/*
 * Declares the settings dialog and the record of widget pointers it works through: setupUi() fills
 * the pointers, and the dialog's slots then use them.
 */
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace Ui {

// Form record of the settings dialog.
class ConfigurationDialog
{
public:
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout_3;
    QListWidget* listWidget;
    QStackedWidget* stackedWidget;
    QWidget* FlashWriter_Setting;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_4;
    QCheckBox* checkBox;
    QLineEdit* startAddrLineEdit;
    // Caption of baseAddrLineEdit, reading "Base Run address"; despite its name it has no link to
    // a baud rate.
    QLabel* label_baudrate;
    QLineEdit* baseAddrLineEdit;
    QCheckBox* m4CheckBox;
    QCheckBox* bootLoaderCheckBox;
    QCheckBox* writeFctCheckBox;
    QWidget* Editor_Setting;
    QVBoxLayout* verticalLayout_2;
    QLabel* editorLabel;
    QHBoxLayout* horizontalLayout;
    QLineEdit* editorLineEdit;
    QPushButton* editorBrowserPushButton;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* okPushButton;
    QPushButton* cancelPushButton;

    // Must run before any pointer above is used, as none has an initial value; it calls
    // retranslateUi() itself.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

}  // namespace Ui

// Settings dialog: edits "config.ini" in the working folder.
class Configuration : public QDialog
{
    Q_OBJECT

public:
    explicit Configuration(QWidget* parent);

    Ui::ConfigurationDialog ui;

signals:
    // Sent on OK after the write attempt, even when that attempt failed.
    void elementChanged();

public slots:
    void BrowserToolPath();
    void SaveConfiguration();
    void UpperText(const QString& text);
    void setEnabled();

private:
    // Folder that was current at construction; SaveConfiguration() removes the old settings file
    // from there.
    QString workDir;
};
