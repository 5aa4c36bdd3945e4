#pragma once

#include <QList>
#include <QString>

// One erase command of the preserving erase.
struct EraseStep {
    QString command;  // "era4k<addr> " or "er64k<addr> "
    bool block = false;  // a 64 KB block (longer pause after it)
};

struct PreErasePlan {
    QList<EraseStep> steps;
    QString error;  // not empty: the interval text is refused and nothing is sent
    bool closingLine = false;  // log "Preserve erase successfully!" after the steps
};

// The commands that clear 0x2000..0x80000 while keeping the typed interval
// ("S-E"), or erase a list ("s~e,s~e") or range ("s~e") of 4 KB sectors.
PreErasePlan planPreserveErase(const QString& text);

// The command for an erase-type entry ("512k", "256k", "4k", "32k", "64k").
// `forWorkers` gives the several-ports form ("er512" without the closing blank).
// Returns an empty text and sets `error` when the address is missing or not
// hexadecimal; an unknown entry gives an empty text and no error.
QString eraseCommandFor(const QString& entry, const QString& address, bool forWorkers,
                        QString* error);
