/*
 * Reads system files into records and answers lookups on them. SysFileStore::parse takes the
 * statements one by one: a header statement sets the current section, and each data statement
 * after it is split into fields and read by the layout of that section. The finished records
 * replace those of the same source, and the find functions scan the list in load order. The free
 * functions at the end work out from a record's parameters which one holds an array count or a
 * variable length.
 */
#include "hci/SysFile.h"

#include "core/TextUtils.h"

#include <QIODevice>
#include <QRegularExpression>

namespace {

// Fields each section reads (the last one read, plus one).
constexpr int kCommandFields = 8;
constexpr int kEventFields = 8;
constexpr int kErrorCodeFields = 4;
constexpr int kQuickScriptFields = 3;
constexpr int kMeshFields = 3;

QString decodeLine(const QByteArray& raw)
{
    // The text is cut at the first zero byte of the line.
    return QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))));
}

}  // namespace

QList<SysFileStatement> readStatements(QIODevice* device)
{
    QList<SysFileStatement> statements;
    QString text;
    int lineNo = 0;
    int startLine = 0;
    while (!device->atEnd()) {
        const QString line = decodeLine(device->readLine());
        ++lineNo;
        if (text.isEmpty()) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("//")))
                continue;
            startLine = lineNo;
        }
        text += line;
        // The line end must arrive as a bare line feed; with a carriage return before it the
        // statement would stay open and the next line would be joined to it.
        if (text.endsWith(QLatin1String(";\n"))) {
            statements.append({text, startLine});
            text.clear();
        }
    }
    // The last statement may lack its line end; one without ";" is incomplete.
    if (text.trimmed().endsWith(QLatin1Char(';')))
        statements.append({text, startLine});
    return statements;
}

QStringList splitStatementFields(const QString& statement)
{
    QStringList fields = statement.split(QLatin1Char(','));
    // Trimming comes before the quotes are removed, so blanks just inside the quotes survive. A
    // field "0x0c" ends up as 0C, which matters because the codes are later compared as exact
    // text.
    for (QString& f : fields) {
        f = f.trimmed();
        f.remove(QLatin1Char('"'));
        if (f.contains(QLatin1String("0x"))) {
            f.remove(QLatin1String("0x"));
            f = f.toUpper();
        }
    }
    return fields;
}

QString sectionWord(const QString& statement)
{
    // Only the statement's first field can name a section: a description may well
    // speak of a "Local Name".
    static const QRegularExpression header(QStringLiteral("(\\w+)( \\bName\\b)"));
    QString first = statement.section(QLatin1Char(','), 0, 0);
    first.remove(QLatin1Char('"'));
    const QRegularExpressionMatch m = header.match(first);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QList<SysFileParam> parseParamLines(const QString& field)
{
    QList<SysFileParam> params;
    if (field.isEmpty())
        return params;
    for (const QString& line : field.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('#'));
        if (parts.size() < 2)
            continue;
        // The unit is taken off before the number is read: "Handle#2B" gives the name Handle and
        // the size 2.
        QString size = parts[1];
        size.remove(QLatin1Char('B'));
        params.append({parts[0].trimmed(), qint32(parseDecimal(size))});
    }
    return params;
}

SysFileLoad SysFileStore::parse(QIODevice* device, const QString& source)
{
    SysFileLoad load;
    QList<SysFileRecord> fresh;
    QString section;
    // The section carries over from one statement to the next, so the order of the file decides
    // how a statement is read.
    for (const SysFileStatement& st : readStatements(device)) {
        const QString word = sectionWord(st.text);
        if (!word.isEmpty()) {
            section = QLatin1Char('[') + word + QLatin1Char(']');
            if (section.contains(QLatin1String("MESH")))
                load.hasMeshSection = true;
            continue;
        }
        const QStringList f = splitStatementFields(st.text);
        // split returns at least one entry, so f[0] exists even for a statement without commas.
        if (f[0].isEmpty())
            continue;
        const bool isCommand = section == QLatin1String("[Command]");
        const bool isEvent = section == QLatin1String("[Event]");
        const bool isError = section == QLatin1String("[ErrorCode]");
        const bool isScript = section == QLatin1String("[QuickScript]");
        // A mesh section is recognised by part of its name, so the four exact names are ruled out
        // first.
        const bool isMesh = !isCommand && !isEvent && !isError && !isScript &&
                            section.contains(QLatin1String("MESH"));
        const int needed = isCommand  ? kCommandFields
                           : isEvent  ? kEventFields
                           : isError  ? kErrorCodeFields
                           : isScript ? kQuickScriptFields
                           : isMesh   ? kMeshFields
                                      : 0;
        // Statements before the first header or under an unknown section are passed over without
        // being listed as refused.
        if (needed == 0)
            continue;
        // This check is what makes the fixed indexes below valid: a command reads up to f[7] and
        // therefore needs 8 fields. Reading a further field means raising the section's constant
        // too.
        if (f.size() < needed) {
            load.refusedLines.append(st.line);
            continue;
        }
        SysFileRecord r;
        r.source = source;
        r.setName(f[0]);
        if (isCommand || isEvent) {
            r.setType(isCommand ? QStringLiteral("Command") : QStringLiteral("Event"));
            r.setLeFeature(f[1]);
            r.setDescription(f[2]);
            if (isCommand) {
                // A command's two code fields become one opcode text, while an event keeps them
                // apart as code and sub-code for findEvent.
                r.setCode(opcodeText(f[3], f[4]));
            } else {
                r.setCode(f[3]);
                r.setSubCode(f[4]);
            }
            r.setParams(parseParamLines(f[6]));
            r.setReturnParams(parseParamLines(f[7]));
        } else if (isError) {
            r.setType(QStringLiteral("ErrorCode"));
            // Only commands, events and error codes get a type. Script and mesh records keep an
            // empty one, so the find functions, which compare the type, pass over them.
            r.setCode(f[3]);
        } else if (isScript) {
            r.setLeFeature(f[1]);
            r.setDescription(f[2]);
        } else {
            r.setCode(f[1]);
            r.setDescription(f[2]);
        }
        fresh.append(r);
    }
    device->seek(0);

    // The old records go only after the whole device has been read; a file that yields no records
    // still removes its earlier ones. Pointers returned by the find functions point into this list
    // and must not be kept across a load.
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const SysFileRecord& r) { return r.source == source; }),
                    m_records.end());
    m_records.append(fresh);
    load.added = fresh.size();
    return load;
}

const SysFileRecord* SysFileStore::findByCode(const QString& code) const
{
    for (const SysFileRecord& r : m_records)
        if (r.type() == QLatin1String("Command") && r.code() == code)
            return &r;
    return nullptr;
}

const SysFileRecord* SysFileStore::findErrorCode(const QString& code) const
{
    for (const SysFileRecord& r : m_records)
        if (r.type() == QLatin1String("ErrorCode") && r.code() == code)
            return &r;
    return nullptr;
}

const SysFileRecord* SysFileStore::findEvent(const QString& code, const QString& subCode) const
{
    // Holds the first record without a sub-code while the scan goes on, because an exact match may
    // still follow. It is returned only when the scan ends without one.
    const SysFileRecord* generic = nullptr;
    for (const SysFileRecord& r : m_records) {
        if (r.type() != QLatin1String("Event") || r.code() != code)
            continue;
        if (!subCode.isEmpty() && r.subCode() == subCode)
            return &r;
        if (!generic && r.subCode().isEmpty())
            generic = &r;
    }
    return generic;
}

int arrayCountIndex(const SysFileRecord& record)
{
    const QList<SysFileParam>& p = record.params();
    for (int i = 0; i < p.size(); ++i)
        if (p[i].name.contains(QLatin1String("[i]")))
            return i - 1;
    // With the parameters Num, Handle[i], Data[i] the first match is at 1, so the count is at 0.
    return -1;
}

QList<SysFileParam> arrayElementParams(const SysFileRecord& record)
{
    QList<SysFileParam> element;
    for (const SysFileParam& p : record.params())
        if (p.name.contains(QLatin1String("[i]")))
            element.append(p);
    return element;
}

int lengthParamIndex(const QList<SysFileParam>& params)
{
    for (int i = 0; i < params.size(); ++i)
        if (params[i].size == 0)
            return i - 1;
    return -1;
}
