#pragma once

#include <QSettings>
#include <QString>

// The settings file "config.ini" in the working folder.
namespace settings {

QString fileName();
QString defaultStartFlashAddr();
QString defaultBaseRunAddr();

// A key counts as set when present and not empty.
bool isSet(const QSettings& file, const QString& key);
// Switches count as on only when their number is exactly 2 (a checked state).
bool switchOn(const QSettings& file, const QString& key);
// Writes pending changes; false when the file could not be written.
bool syncAndCheck(QSettings& file);
// Creates the file with its five defaults when it is missing. False when the
// file was missing and could not be written.
bool createIfMissing();

}  // namespace settings
