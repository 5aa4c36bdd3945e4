#pragma once

#include "ui_MainWindow.h"

#include <QPair>
#include <QStringList>
#include <QVector>

// The main window's form as uic builds it from MainWindow.ui. retranslateUi also
// gives every combo box back the items the form lists, the first one current.
class MainWindowUi : public Ui::MainWindow
{
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

private:
    QVector<QPair<QComboBox*, QStringList>> formItems;
};
