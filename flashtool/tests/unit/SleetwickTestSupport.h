#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

// One application object for the test process, shared by every test.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "sleetwick_unit_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// Runs a test in a fresh working folder ("config.ini" and the logs live there).
class ScratchFolder
{
public:
    ScratchFolder() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~ScratchFolder() { QDir::setCurrent(previous); }
    QString path() const { return dir.path(); }
    QString previousPath() const { return previous; }

private:
    QTemporaryDir dir;
    QString previous;
};
