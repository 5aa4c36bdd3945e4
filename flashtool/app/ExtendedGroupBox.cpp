/*
 * Folds and unfolds a group of registered widgets when the user clicks the title's check box.
 */
#include "app/ExtendedGroupBox.h"

ExtendedGroupBox::ExtendedGroupBox(const QString& title, QWidget* parent, int expanded)
    : QGroupBox(title, parent), expanded(expanded)
{
    setObjectName(QStringLiteral("ExtendedGroupBox"));
    setCheckable(true);
    if (expanded == 0) {
        setFlat(true);
        setChecked(false);
    }
    // clicked comes only from the user, so calling setChecked in code does not fold the widgets.
    connect(this, SIGNAL(clicked(bool)), this, SLOT(onChecked(bool)));
}

void ExtendedGroupBox::addWidget(QWidget* widget)
{
    if (!widget)
        return;
    if (!expanded)
        widget->hide();
    widgets.append(widget);
}

void ExtendedGroupBox::onChecked(bool checked)
{
    setFlat(!checked);
    for (QWidget* w : widgets)
        w->setVisible(checked);
    expanded = checked ? 1 : 0;
}
