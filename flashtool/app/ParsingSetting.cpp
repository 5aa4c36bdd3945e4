/*
 * Builds a small frameless popup with two check boxes and reports their state. The constructor
 * lets setupUi create the widgets and then wires both boxes to ChangeStateAction, which sends the
 * two states together in one elementChanged signal. When the mouse leaves the popup, it hides
 * itself.
 */
#include "app/ParsingSetting.h"

#include "app/Dorvek.h"

#include <QCheckBox>
#include <QGridLayout>

namespace Ui {

void ParsingSettingDialog::setupUi(QDialog* dialog)
{
    // A name given by the caller before setupUi is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ParsingSettingDialog"));
    dialog->resize(354, 55);
    dialog->setStyleSheet(QStringLiteral("QDialog{\n\tborder:1px solid;\n\tborder-radius:10px;\n\tbackground:rgb(255, 255, 255)\n}"));
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(12, 12, 12, 12);
    gridLayout_6 = new QGridLayout();
    gridLayout_6->setObjectName(QStringLiteral("gridLayout_6"));
    featureCheckBox = new QCheckBox(dialog);
    featureCheckBox->setObjectName(QStringLiteral("featureCheckBox"));
    featureCheckBox->setStyleSheet(QStringLiteral("font: 8pt \"Verdana\";"));
    gridLayout_6->addWidget(featureCheckBox, 0, 0, 1, 1);
    descriptionCheckBox = new QCheckBox(dialog);
    descriptionCheckBox->setObjectName(QStringLiteral("descriptionCheckBox"));
    descriptionCheckBox->setStyleSheet(QStringLiteral("font: 8pt \"Verdana\";"));
    gridLayout_6->addWidget(descriptionCheckBox, 0, 1, 1, 1);
    gridLayout->addLayout(gridLayout_6, 0, 0, 1, 1);
    // Runs last because it sets the texts of check boxes that must exist by then.
    retranslateUi(dialog);
}

void ParsingSettingDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    descriptionCheckBox->setText(QStringLiteral("Description"));
    featureCheckBox->setText(QStringLiteral("LE Feature"));
}

}  // namespace Ui

ParsingSetting::ParsingSetting(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    ui.setupUi(this);
    // The connections need the pointers that setupUi has just filled in, so they cannot move above
    // it.
    connect(ui.featureCheckBox, SIGNAL(stateChanged(int)), this, SLOT(ChangeStateAction()));
    connect(ui.descriptionCheckBox, SIGNAL(stateChanged(int)), this, SLOT(ChangeStateAction()));
}

ParsingSetting::~ParsingSetting() = default;

void ParsingSetting::ChangeStateAction()
{
    // Either box triggers the signal, yet both values are sent, so a receiver needs no memory of
    // the other one.
    emit elementChanged(ui.featureCheckBox->checkState() == Qt::Checked,
                        ui.descriptionCheckBox->checkState() == Qt::Checked);
}

void ParsingSetting::leaveEvent(QEvent* event)
{
    delay(50);
    hide();
    QDialog::leaveEvent(event);
}
