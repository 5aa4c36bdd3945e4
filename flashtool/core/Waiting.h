#pragma once

#include <QtGlobal>

#include <functional>

// The one way Sleetwick waits, on the window's thread and on the workers' threads:
// events keep flowing so replies arrive while it waits.

// Waits ms milliseconds while processing events.
void delay(quint32 ms);
// Waits ms milliseconds in a local event loop.
void waitInEventLoop(int ms);
// Tests `found` up to count + 1 times with a 1 ms delay after each miss; ends early once
// count + 1 ms have passed or `abandon` holds, so a loaded machine cannot stretch it.
// True when found.
bool pollFor(int count, const std::function<bool()>& found, const std::function<bool()>& abandon = nullptr);
