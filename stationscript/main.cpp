/*
 * Passes the arguments, without the program name, to runStation and returns its result as exit
 * code.
 */
#include "BleIsp.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return runStation(app.arguments().mid(1));
}
