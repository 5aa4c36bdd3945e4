#pragma once

#include "core/BatchCsv.h"

#include <QList>
#include <QtGlobal>

// Process-wide state of the flash operations; GUI thread only.
extern QList<CsvLine> csvEntries;  // loaded batch lines
extern QList<int> csvLineSelection;  // positions in csvEntries; empty: all in order
extern int csvCursor;  // next line: position in the selection, or in csvEntries
extern bool csvListUsedUp;  // the loaded list was written to its end and dropped
extern quint16 apBinIndex;  // segment index of the single-step "apbin"
extern quint16 cpBinIndex;  // segment index of the single-step "cpbin"
