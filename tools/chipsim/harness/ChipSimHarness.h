#pragma once

// Starts chipsim instances for tests (filled in with the simulator).
