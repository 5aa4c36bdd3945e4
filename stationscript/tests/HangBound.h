#pragma once

// How long a test waits on its own clock for a program to start or to end. A starved machine
// takes long for either, so only a hang outlasts it; nothing is timed by it.
constexpr int kHangMs = 120000;
