/*
 * Starts the program: without arguments it shows the window and enters the event loop, otherwise
 * it hands the window object to a console sequence. The platform choice comes first because
 * QApplication reads it while being built.
 */
#include "app/ConsoleSequence.h"
#include "app/Dorvek.h"
#include "app/Platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (!platform::prepareQtPlatform(argc))
        return 1;
    platform::StartupRuntimeFolder runtime(argc);
    QApplication app(argc, argv);
    // Qt needs the folder only while the application object is built.
    runtime.remove();
    platform::raiseProcessPriority();
    QApplication::setFont(QFont(QStringLiteral("Verdana")));
    Dorvek window;
    if (argc < 2) {
        window.toolHelper.interactive = true;
        window.show();
        return app.exec();
    }
    return runConsoleSequence(window, QCoreApplication::arguments());
}
