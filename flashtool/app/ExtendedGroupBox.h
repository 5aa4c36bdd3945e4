#pragma once

#include <QGroupBox>
#include <QList>

// A group box whose title check box folds it: unchecked it is flat and hides the
// widgets registered with addWidget; checked it shows them again.
class ExtendedGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    ExtendedGroupBox(const QString& title, QWidget* parent, int expanded);

    void addWidget(QWidget* widget);

public slots:
    void onChecked(bool checked);

private:
    QList<QWidget*> widgets;
    int expanded;
};
