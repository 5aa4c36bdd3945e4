#pragma once

#include <QFileInfoList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// Saved configurations of the flash-writer pages: "config/<name>.ini" for the
// single-port page (image or sequence), "config/<name>.multi.ini" for the
// several-ports page. No widgets here; the window turns its pages into these
// records and back.
namespace savedconfig {

// One array element: key -> text. An element that was never written is empty.
using Element = QMap<QString, QString>;

// A configuration file as its keys: plain keys and numbered arrays.
struct ConfigFile
{
    QMap<QString, QString> keys;
    QMap<QString, QVector<Element>> arrays;

    bool has(const QString& key) const { return keys.contains(key); }
    QString value(const QString& key) const { return keys.value(key); }
    QVector<Element> array(const QString& name) const { return arrays.value(name); }
};

// No page has more rows than this; elements past it are not read.
constexpr int kMaxElements = 1024;

// Reads the file; a missing or unreadable file reads as one without keys.
ConfigFile readConfigFile(const QString& path);

// Writes the file in full through a temporary file renamed over the old one, so a
// failed save leaves the old file as it was. Creates the folder when missing.
// Returns false with the reason in `error`.
bool writeConfigFile(const QString& path, const ConfigFile& file, QString* error);

bool isSequenceName(const QString& name);

// "config/<name>.ini", or "config/<name>.multi.ini" for the several-ports page.
QString configPath(const QString& name, bool multi);

// The log line that refuses `name` for saving, or empty text when it may be used.
QString nameProblem(const QString& name, bool multi);

// Names offered by the two pages for the files found in the configuration folder.
QStringList configNames(const QFileInfoList& files);
QStringList multiConfigNames(const QFileInfoList& files);

// Rows of a single-port image configuration.
struct ImageRow
{
    int type = 0;
    QString path, size, flaaddr, runaddr;
};
struct RegisterRow
{
    int type = 0;
    QString path, size, addr, value;
};
struct ImageConfig
{
    QString timeout;
    QString hexfile;
    QVector<ImageRow> images;  // index = table row
    QString csvfile, cfgnum;
    bool isRepeat = false;
    QVector<RegisterRow> registers;  // index = table row
};
ConfigFile toFile(const ImageConfig& config);
// Reading keeps every element (gaps and skipped rows are the loader's business).
ImageConfig imageConfigFrom(const ConfigFile& file);

// A sequence configuration's rows; `row` is the table row, rows without a file are
// not stored.
struct SequenceRow
{
    int row = 0;
    QString file, loop, delay;
};
struct SequenceConfig
{
    QString timeout;
    QVector<SequenceRow> rows;
};
ConfigFile toFile(const SequenceConfig& config);
// The rows to show: elements whose three keys are present and empty are left out;
// an element with keys missing shows as a row without a file.
SequenceConfig sequenceConfigFrom(const ConfigFile& file);

// Several-ports configuration; row 0 is "ALL" and has no port.
struct MultiRow
{
    QString port, addr0, val0, addr1, val1;
};
struct MultiConfig
{
    QString timeout, hexfile;
    int baudrate = 0, stopbits = 0, parity = 0;
    QVector<MultiRow> rows;
};
ConfigFile toFile(const MultiConfig& config);
MultiConfig multiConfigFrom(const ConfigFile& file);

// The decimal text a time-out field is saved as (0 when it is not a number).
QString timeoutText(const QString& field);
// A saved "is_repeat" switch reads on unless it is empty, "0" or "false".
bool switchOn(const QString& text);

}  // namespace savedconfig
