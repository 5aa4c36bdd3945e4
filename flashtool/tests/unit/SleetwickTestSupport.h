#pragma once

#include "app/Dorvek.h"
#include "HangBound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>

// Qt makes a runtime folder in the temporary folder when none is named. Each test process
// names one of its own, which goes with it; the programs it starts inherit the name.
struct RuntimeFolder
{
    RuntimeFolder()
    {
        if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && dir.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    QTemporaryDir dir;
};
inline const RuntimeFolder runtimeFolder;

// One application object for the test process, shared by every test.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "sleetwick_unit_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// Processes events until `done` holds or `ms` have passed; returns whether it holds.
// For what comes at once, such as a chip's reply or a started program's output, but a
// loaded machine may deliver late: by default only a hang runs out the bound.
template <class Done>
bool processEventsUntil(Done done, int ms = chipsim::kHangMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        delay(2);
    }
    return true;
}

// The status-bar page switch counts across windows for the whole process; a test starts
// it as a new process does, whatever ran before it.
inline void resetStatusSwitch()
{
    statusClickTime = QDateTime();
    statusClickCount = 0;
}

// Runs a test in a fresh working folder ("config.ini" and the logs live there).
class ScratchFolder
{
public:
    ScratchFolder() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~ScratchFolder() { QDir::setCurrent(previous); }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QString previous;
};

// A real mouse click on a checkable group box's title check box.
inline void clickTitle(QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
    option.text = box->title();
    option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QPoint at =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, box).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QCoreApplication::sendEvent(box, &release);
}
