/*
 * Turns statements of parsed system files into a browsable tree, a statement into the rows and
 * text of its view, and edited values back into command lines. buildCommandTree sorts statements
 * under their sections, and browseStatement picks the layout from the section name. Parameters
 * that repeat are kept apart as templates, which arrayElementRows expands once a count is known.
 * hciCommandLine and testCommandLine then join the values into text. The functions keep no state
 * between calls; what they produce depends on their arguments.
 */
#include "hci/CommandBrowser.h"

#include "core/TextUtils.h"

#include <QRegularExpression>

namespace {

constexpr int kStatementFields = 8;

// Guarantees that f[0] to f[7] exist, so the code below can index them without checking the size
// of a short statement.
QStringList paddedFields(const QString& statement)
{
    QStringList f = splitStatementFields(statement);
    while (f.size() < kStatementFields)
        f.append(QString());
    return f;
}

// The opcode of a command statement as its two bytes, low byte first.
QString opcodeBytes(const QStringList& f)
{
    return reversePairs(opcodeText(f[3], f[4]));
}

// Takes a copy because remove edits in place. The match is case-sensitive: 0x1F becomes 1F, while
// 0X1F stays as it is.
QString withoutPrefix(QString text)
{
    return text.remove(QLatin1String("0x"));
}

// The pointer leads into the list itself and holds only until the list is next changed. Null means
// that no item has this text.
TreeEntry* findTopLevel(QList<TreeEntry>& top, const QString& text)
{
    for (TreeEntry& e : top)
        if (e.text.compare(text, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

}  // namespace

// One pass files each statement under the last section header and also collects the commands by
// the kind of event that answers them. The collections are attached at the end, because the event
// items may come later in the input than the commands.
QList<TreeEntry> buildCommandTree(const QList<SysFileStatement>& statements, const QStringList& eventNames,
                                  bool keepComments)
{
    static const QRegularExpression comment(QStringLiteral("/{2,}"));
    static const QRegularExpression word(QStringLiteral("\\w"));
    QList<TreeEntry> top;
    // An index and not a pointer, since appending to top can move its entries.
    int current = -1;
    QString section;
    QList<TreeEntry> complete;
    QList<TreeEntry> status;
    for (const SysFileStatement& st : statements) {
        const QString& text = st.text;
        // Two slashes anywhere in the statement drop it, not just at its start.
        if (!keepComments && text.contains(comment))
            continue;
        if (!text.contains(word))
            continue;
        const QString header = sectionWord(text);
        if (!header.isEmpty()) {
            section = QLatin1Char('[') + header + QLatin1Char(']');
            top.append({section, QString(), {}});
            current = top.size() - 1;
            continue;
        }
        const QStringList parts = text.split(QLatin1Char(','));
        const QString name = parts[0].trimmed();
        if (name.isEmpty())
            continue;
        // A listed event becomes a top-level item of its own. section and current are left alone,
        // so the statements after it still go under the last header.
        if (eventNames.contains(name)) {
            top.append({QLatin1Char('[') + name + QLatin1Char(']'), text, {}});
            continue;
        }
        if (section == QLatin1String("[Command]")) {
            // Field 7 holds the return parameters, and only its first line decides. A command with
            // a blank first line, or with too few fields to have one, is listed under the status
            // event, the others under the complete event.
            QString returns = parts.value(7);
            returns.remove(QLatin1Char('"'));
            const bool noReturns = returns.section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty();
            (noReturns ? status : complete).append({name, text, {}});
        }
        // Statements before the first section header have no item to go under.
        if (current >= 0)
            top[current].children.append({name, text, {}});
    }
    const struct {
        QList<TreeEntry>* items;
        const char* eventItem;
    } collections[] = {{&complete, "[Command Complete Event]"}, {&status, "[Command Status Event]"}};
    for (const auto& c : collections) {
        if (c.items->isEmpty() && !keepComments)
            continue;
        // Without a matching event item the collected commands appear only under their own
        // section.
        if (TreeEntry* item = findTopLevel(top, QLatin1String(c.eventItem)))
            item->children.append(*c.items);
    }
    return top;
}

// Each line reads name#length. Handle#2B becomes a row with length 2B, while Handle[i]#2B goes to
// the templates, as it stands for one row per array element. A line without # gets an empty
// length.
void rowsFromDescriptor(const QStringList& lines, const QStringList& fields, QList<BrowserRow>& rows,
                        QList<BrowserRow>& templates)
{
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('#'));
        BrowserRow row;
        row.name = parts[0];
        row.length = parts.value(1);
        if (row.name == QLatin1String("Subevent_Code"))
            row.value = fields.value(4);
        if (row.name.contains(QLatin1String("[i]"))) {
            templates.append(row);
            continue;
        }
        row.comment = row.name;
        rows.append(row);
    }
}

QString testDescriptionTable(const QString& field)
{
    QString html = QStringLiteral("<table width='100%' border='1' cellspacing='0'>"
                                  "<tr><th width='20%'>Parameter</th><th width='20%'>Value</th>"
                                  "<th width='60%'>Description</th></tr>");
    QString text = field;
    text.remove(QLatin1Char('"'));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList parts = line.trimmed().split(QLatin1Char('#'));
        html += QStringLiteral("<tr>");
        // Always three cells: missing parts give blank ones, and parts beyond the third are left
        // out.
        for (int p = 0; p < 3; ++p)
            html += QStringLiteral("<td>") + parts.value(p).trimmed() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// Decides by section which parts of the view to fill; the set... flags mark the parts that this
// statement supplies. The order of the tests matters: the Test branch matches by substring and
// must precede the [Command] and [Event] comparisons, and the mesh branch takes whatever matched
// none of them.
BrowserView browseStatement(const QString& section, const QString& statement, const QString& eventStatement,
                            bool meshMode, const QMap<QString, QString>& testCmdMap)
{
    BrowserView v;
    const QStringList f = paddedFields(statement);
    v.showRows = true;

    if (section == QLatin1String("[Command Complete Event]") || section == QLatin1String("[Command Status Event]")) {
        // Two statements combine here: the event's gives the packet layout, the command's gives
        // the opcode and return parameters.
        const QStringList ef = paddedFields(eventStatement);
        v.setPacketType = true;
        v.packetType = QStringLiteral("04");
        v.rows.append({QStringLiteral("Event_Code"), QStringLiteral("1B"), ef[3], QStringLiteral("Event Code")});
        QStringList lines = ef[6].split(QLatin1Char('\n'));
        static const QRegularExpression returnLine(QStringLiteral(".*Return_Parameter.*"));
        // This search matches whole lines, hence the .* on both sides. The placeholder line is
        // taken out and the command's own return parameters are added at the end; if it has none,
        // the placeholder just disappears.
        const int at = lines.indexOf(returnLine);
        if (at >= 0) {
            lines.removeAt(at);
            if (!f[7].isEmpty())
                lines.append(f[7].split(QLatin1Char('\n')));
        }
        // Every line but the array's gets a row, those after the array included.
        if (!ef[6].isEmpty())
            rowsFromDescriptor(lines, ef, v.rows, v.arrayTemplates);
        // Found by name, since the opcode's position depends on the event's layout.
        for (BrowserRow& row : v.rows)
            if (row.name == QLatin1String("Command_Opcode"))
                row.value = opcodeBytes(f);
        v.filled = true;
        v.buildLine = true;
        return v;
    }
    if (section == QLatin1String("[QuickScript]")) {
        v.showRows = false;
        v.setCommandLine = true;
        v.commandLine = f[1] + QStringLiteral(", ") + f[2] + QLatin1Char(' ');
        v.filled = true;
        return v;
    }
    const bool isTest = section.contains(QLatin1String("Test"));
    if (isTest) {
        const bool isCommand = section.contains(QLatin1String("Command"));
        QString field = f[6];
        field.remove(QLatin1Char('"'));
        const QStringList lines = field.split(QLatin1Char('\n'));
        // Command sections start with a two-bit code looked up by section name. Other test
        // sections have no such row; their values are padded instead, and no line is built for
        // them.
        if (isCommand)
            v.rows.append({QStringLiteral("CMD"), QStringLiteral("2bits"), testCmdMap.value(section),
                           QStringLiteral("CMD Code"), true});
        for (const QString& line : lines) {
            const QStringList parts = line.split(QLatin1Char('#'));
            QString value = parts.value(2);
            if (!isCommand)
                value = padHexText(value, 1);
            v.rows.append({parts[0], parts.value(1), value, line, true});
        }
        v.setCommandLine = true;
        v.commandLine = QStringLiteral("uartf, ");
        v.setDescription = true;
        v.descriptionHtml = true;
        v.description = testDescriptionTable(f[2]);
        v.filled = true;
        v.buildLine = isCommand;
        v.testLine = true;
        return v;
    }
    const bool isCommand = section == QLatin1String("[Command]");
    const bool isEvent = section == QLatin1String("[Event]");
    const bool isError = section == QLatin1String("[ErrorCode]");
    if (!isCommand && !isEvent && !isError && meshMode) {
        v.showRows = false;
        v.setCommandLine = true;
        v.commandLine = QStringLiteral("CLI, ") + f[1];
        v.setDescription = true;
        // Puts each bracketed part on its own line: <a><b> becomes <a> and <b>. The split removes
        // the bracket, so it is added back.
        for (const QString& part : f[2].split(QLatin1Char('<'), Qt::SkipEmptyParts))
            v.description += QLatin1Char('<') + part + QLatin1Char('\n');
        return v;
    }
    if (isCommand) {
        v.setPacketType = true;
        v.packetType = QStringLiteral("01");
        v.rows.append({QStringLiteral("opCode"), QStringLiteral("2B"), opcodeBytes(f), QStringLiteral("opCode")});
    } else if (isEvent) {
        v.setPacketType = true;
        v.packetType = QStringLiteral("04");
        v.rows.append({QStringLiteral("Event_Code"), QStringLiteral("1B"), withoutPrefix(f[3]),
                       QStringLiteral("Event Code")});
    } else if (isError) {
        v.rows.append({QStringLiteral("value"), QStringLiteral("1B"), withoutPrefix(f[3]),
                       QStringLiteral("Event Code")});
    } else {
        // A section the browser has no packet for: an empty code row, and no line, so
        // that a double click cannot send the line of the statement shown before.
        v.rows.append({QString(), QString(), QString(), QString()});
        v.setCommandLine = true;
    }
    v.setDescription = true;
    v.description = QStringLiteral("LE Feature Requirements: ") + f[1] + QLatin1Char('\n') +
                    QStringLiteral("Description: ") + f[2];
    if (!f[6].isEmpty()) {
        const QStringList lines = f[6].split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(QLatin1String("[i]"))) {
                // The descriptor index of the first array line equals the row index of the
                // parameter before it, because row 0 is the code row. With Handle, Num, X[i], Y[i]
                // the index is 2, and row 2 is Num, after the code row and Handle. The cut below
                // then keeps rows 0 to 2.
                v.arrayCountRow = i;
                break;
            }
        rowsFromDescriptor(lines, f, v.rows, v.arrayTemplates);
        // The array's elements end a statement's table: a parameter after them gets no row.
        if (v.arrayCountRow >= 0)
            v.rows = v.rows.mid(0, 1 + v.arrayCountRow);
    }
    v.filled = true;
    // An error code keeps the packet type of the statement shown before it.
    v.buildLine = isCommand || isEvent || isError;
    return v;
}

// Reads 2B as 2. Text that is no plain number once the B is gone, such as 2bits or an empty
// string, counts as 0, as do negative numbers.
int lengthBytes(const QString& lengthText)
{
    QString t = lengthText.trimmed();
    t.remove(QLatin1Char('B'));
    bool ok = false;
    const int n = t.toInt(&ok, 10);
    return ok && n > 0 ? n : 0;
}

// One byte up to 255; above that two bytes, low byte first, so 300 (0x12C) gives 2C and then 01.
QString parameterLengthText(int total)
{
    if (total <= 0xFF)
        return toHexText(total, 1);
    return toHexText(total & 0xFF, 1) + toHexText((total >> 8) & 0xFF, 1);
}

// Entry 0 is the code and does not count towards the length; parameters start at 1. The total
// comes from the declared lengths, not from the typed text: lengths of 2B and 1B give 3 whatever
// the values are. Each value loses its 0x and is padded to its declared size.
QString hciCommandLine(const QString& packetType, const QStringList& values, const QStringList& lengths)
{
    int total = 0;
    QString params;
    for (int r = 1; r < values.size(); ++r) {
        const int size = lengthBytes(lengths.value(r));
        total += size;
        params += QString::fromLatin1(padHex(withoutPrefix(values[r]).toLatin1(), size)) + QLatin1Char(' ');
    }
    return QStringLiteral("uartf, ") + packetType + QLatin1Char(' ') + values.value(0) + QLatin1Char(' ') +
           parameterLengthText(total) + QLatin1Char(' ') + params;
}

// Packs four fields into two bytes: two bits of command with six of fieldA, then six of fieldB
// with two of fieldC. The first and last are read as binary, the middle two as hexadecimal. 10,
// 13, 25 and 00 give 0x80 | 0x13 = 93 and 0x25 << 2 = 94. The masks keep an oversized field from
// spilling into its neighbour's bits.
QString testCommandLine(const QString& cmdBits, const QString& fieldA, const QString& fieldB,
                        const QString& fieldC)
{
    const int cmd = cmdBits.trimmed().toInt(nullptr, 2) & 0x3;
    const int a = int(parseHexU32(fieldA)) & 0x3F;
    const int b = int(parseHexU32(fieldB)) & 0x3F;
    const int c = fieldC.trimmed().toInt(nullptr, 2) & 0x3;
    return QStringLiteral("uartf, ") + toHexText((cmd << 6) | a, 1) + QLatin1Char(' ') +
           toHexText((b << 2) | c, 1) + QLatin1Char(' ');
}

// Goes element by element, not template by template: Handle[i] and Count[i] with n = 2 give
// Handle[0], Count[0], Handle[1], Count[1]. An n of zero or less gives no rows.
QList<BrowserRow> arrayElementRows(const QList<BrowserRow>& templates, int n)
{
    QList<BrowserRow> rows;
    for (int k = 0; k < n; ++k)
        for (const BrowserRow& t : templates) {
            BrowserRow row = t;
            row.name.replace(QLatin1String("[i]"), QStringLiteral("[%1]").arg(k));
            row.comment.clear();
            rows.append(row);
        }
    return rows;
}
