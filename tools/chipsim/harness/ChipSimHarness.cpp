#include "ChipSimHarness.h"
