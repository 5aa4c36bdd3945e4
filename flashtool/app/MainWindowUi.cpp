/*
 * Extends the form to record the item texts of filled combo boxes once the widgets exist, and to
 * reload them on retranslation.
 */
#include "app/MainWindowUi.h"

void MainWindowUi::setupUi(QMainWindow* window)
{
    Ui::MainWindow::setupUi(window);
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        if (!items.isEmpty())
            formItems.append({box, items});
    }
}

void MainWindowUi::retranslateUi(QMainWindow* window)
{
    // uic's retranslateUi leaves the items alone; the form reloads them.
    for (const auto& [box, items] : formItems) {
        // addItems appends, so without clearing, three items would become six.
        box->clear();
        box->addItems(items);
    }
    Ui::MainWindow::retranslateUi(window);
}
