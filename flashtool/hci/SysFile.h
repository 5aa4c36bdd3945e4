#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// One parameter of a system-file statement.
struct SysFileParam
{
    QString name;
    qint32 size = 0;  // bytes; 0 marks a field of variable length
};

// One parsed data statement of a system file.
class SysFileRecord
{
public:
    void setType(const QString& v) { m_type = v; }
    void setName(const QString& v) { m_name = v; }
    void setLeFeature(const QString& v) { m_leFeature = v; }
    void setDescription(const QString& v) { m_description = v; }
    void setCode(const QString& v) { m_code = v; }
    void setSubCode(const QString& v) { m_subCode = v; }
    void setParams(const QList<SysFileParam>& v) { m_params = v; }
    void setReturnParams(const QList<SysFileParam>& v) { m_returnParams = v; }

    QString type() const { return m_type; }
    QString name() const { return m_name; }
    QString leFeature() const { return m_leFeature; }
    QString description() const { return m_description; }
    QString code() const { return m_code; }
    QString subCode() const { return m_subCode; }
    const QList<SysFileParam>& params() const { return m_params; }
    const QList<SysFileParam>& returnParams() const { return m_returnParams; }

    // The file the record was read from; a reload of that file replaces it.
    QString source;

private:
    QString m_type;
    QString m_name;
    QString m_leFeature;
    QString m_description;
    QString m_code;
    QString m_subCode;
    QList<SysFileParam> m_params;
    QList<SysFileParam> m_returnParams;
};

// One statement as read from a system file, with the line it starts on (1-based).
struct SysFileStatement
{
    QString text;
    int line = 0;
};

// Reads the statements of a system file: lines joined until the text ends with
// ";" and a line end. A line that begins with "//" between statements is a
// comment and joins nothing; a last statement that ends with ";" but no line end
// still counts, one without ";" is dropped.
QList<SysFileStatement> readStatements(QIODevice* device);

// Splits a statement at every "," and cleans each field: white space trimmed,
// double quotes removed, and a field holding "0x" loses every "0x" and is
// upper-cased.
QStringList splitStatementFields(const QString& statement);

// The section word of a header statement: the word before " Name" anywhere in its
// first field ("Command" for "HCI Command Name"), or an empty text for no header.
QString sectionWord(const QString& statement);

// One parameter per descriptor line "name#sizeB[#...]"; lines without "#" are skipped.
QList<SysFileParam> parseParamLines(const QString& field);

// What one load did: records added and the statements refused as too short.
struct SysFileLoad
{
    int added = 0;
    bool hasMeshSection = false;
    QList<int> refusedLines;
};

// The record list of every system file loaded, in load order.
class SysFileStore
{
public:
    // Parses the device and replaces the records earlier read from the same source
    // by the new ones (appended behind the others). Seeks the device back to 0.
    SysFileLoad parse(QIODevice* device, const QString& source);

    const QList<SysFileRecord>& records() const { return m_records; }

    // First command record with this opcode text.
    const SysFileRecord* findByCode(const QString& code) const;
    const SysFileRecord* findErrorCode(const QString& code) const;
    // A record with this exact sub-code wins over one without a sub-code.
    const SysFileRecord* findEvent(const QString& code, const QString& subCode) const;

private:
    QList<SysFileRecord> m_records;
};

// Position in params of the array's element count; -1 when there is no array or
// it starts at the first parameter.
int arrayCountIndex(const SysFileRecord& record);
// The fields of one array element (names holding "[i]"), in order.
QList<SysFileParam> arrayElementParams(const SysFileRecord& record);
// Position of the parameter that holds the variable length; -1 when there is none.
int lengthParamIndex(const QList<SysFileParam>& params);
