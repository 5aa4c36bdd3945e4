#pragma once

#include <QStringList>

// The argument check; prints the FAIL record itself when it refuses.
bool paracheck(const QStringList &args);

// One station task from its arguments (program name excluded); always returns 0.
int runStation(const QStringList &args);

// Seconds as the shortest decimal text that reads back as the same double.
QString shortestDecimal(double seconds);
