#pragma once

#include <QStringList>

class Dorvek;

// Console mode: parses the options and runs the unattended sequence on the (never
// shown) window. Returns the process exit code.
int runConsoleSequence(Dorvek& window, const QStringList& arguments);
