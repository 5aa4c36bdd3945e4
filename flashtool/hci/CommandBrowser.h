#pragma once

#include "hci/SysFile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One item of the command tree: its text, the statement it carries and its children.
struct TreeEntry
{
    QString text;
    QString data;
    QList<TreeEntry> children;
};

// The command tree of a system file: section items with their statements, the
// top-level event items named in eventNames, and every "[Command]" statement a
// second time under the event item that answers it. With keepComments, statements
// holding "//" stay in the tree and the collections are attached even when empty.
QList<TreeEntry> buildCommandTree(const QList<SysFileStatement>& statements, const QStringList& eventNames,
                                  bool keepComments);

// One row of the parameter table: field name, length text, value.
struct BrowserRow
{
    QString name;
    QString length;
    QString value;
    QString comment;
    bool isTest = false;
};

// What a click on a tree item shows.
struct BrowserView
{
    bool showRows = false;  // false: the table keeps one empty row
    QList<BrowserRow> rows;
    QList<BrowserRow> arrayTemplates;
    int arrayCountRow = -1;
    bool setPacketType = false;
    QString packetType;
    bool setDescription = false;
    bool descriptionHtml = false;
    QString description;
    bool setCommandLine = false;
    QString commandLine;
    bool filled = false;
    bool buildLine = false;  // the line is built from the table afterwards
    bool testLine = false;
};

// The browser's view of a statement of the given section; eventStatement is the
// statement of the event item a collected command stands under.
BrowserView browseStatement(const QString& section, const QString& statement, const QString& eventStatement,
                            bool meshMode, const QMap<QString, QString>& testCmdMap);

// Parameter rows from HCI descriptor lines; lines naming "[i]" become array
// templates, every other line a row.
void rowsFromDescriptor(const QStringList& lines, const QStringList& fields, QList<BrowserRow>& rows,
                        QList<BrowserRow>& templates);

// Byte count of a length text ("2B" gives 2; "2bits", "-" or "xB" give 0).
int lengthBytes(const QString& lengthText);

// The command line of an HCI table: "uartf, " + type + code + length + values.
// values[0] is the code row, used unchanged; lengths[r] are the rows' length texts.
QString hciCommandLine(const QString& packetType, const QStringList& values, const QStringList& lengths);
// The parameter-length field: two hex digits, or two bytes low first past 255.
QString parameterLengthText(int total);
// The two bytes of a Direct Test Mode word: cmdBits and fieldC in binary digits,
// fieldA and fieldB hexadecimal; fieldC empty when the table has no fourth row.
QString testCommandLine(const QString& cmdBits, const QString& fieldA, const QString& fieldB,
                        const QString& fieldC);
// The element rows of an array of n elements, "[i]" numbered from 0.
QList<BrowserRow> arrayElementRows(const QList<BrowserRow>& templates, int n);

// The HTML table of a Direct Test Mode description field.
QString testDescriptionTable(const QString& field);
