#pragma once

#include <QDialog>

class QCheckBox;
class QGridLayout;

namespace Ui {

// Form record of the parsing-options popup.
class ParsingSettingDialog
{
public:
    QGridLayout* gridLayout;
    QGridLayout* gridLayout_6;
    QCheckBox* featureCheckBox;
    QCheckBox* descriptionCheckBox;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

}  // namespace Ui

// Popup shown while the mouse rests on the monitor check box: which extra lines the
// HCI event display prints.
class ParsingSetting : public QDialog
{
    Q_OBJECT

public:
    explicit ParsingSetting(QWidget* parent);
    ~ParsingSetting() override;

    Ui::ParsingSettingDialog ui;

signals:
    void elementChanged(bool feature, bool description);

public slots:
    void ChangeStateAction();

protected:
    void leaveEvent(QEvent* event) override;
};
