/*
 * Turns the flash pages' records into INI files and back in two stages. A toFile overload flattens
 * a record into a ConfigFile of plain texts, which writeConfigFile saves; on loading,
 * readConfigFile rebuilds the ConfigFile and the matching "From" function picks out its keys. An
 * element's position in its array stands for the table row, so both stages keep order and gaps.
 * The file holds no mark of which kind of record it stores: the caller has to choose the reader,
 * and the naming helpers here keep the kinds apart.
 */
#include "app/SavedConfig.h"

#include "core/Constants.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace savedconfig {

namespace {

const QString kMultiSuffix = QStringLiteral(".multi");

QString intText(int value)
{
    return QString::number(value);
}

int intOf(const QString& text)
{
    return int(parseDecimal(text));
}

}  // namespace

ConfigFile readConfigFile(const QString& path)
{
    ConfigFile file;
    if (!QFileInfo(path).isFile())
        return file;
    QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : settings.childKeys())
        file.keys.insert(key, settings.value(key).toString());
    // Every group is taken for a numbered array. A group without a "size" entry reports 0 and ends
    // up as an empty array.
    for (const QString& group : settings.childGroups()) {
        const int size = settings.beginReadArray(group);
        // The size comes from the file and may be negative or huge, so it is bounded before memory
        // is reserved: -1 gives no elements, 5000 gives 1024.
        QVector<Element> elements(qBound(0, size, kMaxElements));
        for (int i = 0; i < elements.size(); ++i) {
            // Indexes count from 0 here although the file numbers its elements from 1. An index
            // missing from the file has no child keys, so its element stays an empty map and later
            // rows keep their places.
            settings.setArrayIndex(i);
            for (const QString& key : settings.childKeys())
                elements[i].insert(key, settings.value(key).toString());
        }
        // Leaves the array's group again; otherwise the next group would be looked up inside this
        // one.
        settings.endArray();
        file.arrays.insert(group, elements);
    }
    return file;
}

bool writeConfigFile(const QString& path, const ConfigFile& file, QString* error)
{
    // The settings class writes its file in place; let it write a scratch copy and
    // move the finished bytes over the old file in one rename.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString scratchPath = scratch.filePath(QStringLiteral("config.ini"));
    {
        QSettings settings(scratchPath, QSettings::IniFormat);
        for (auto it = file.keys.cbegin(); it != file.keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
        for (auto it = file.arrays.cbegin(); it != file.arrays.cend(); ++it) {
            settings.beginWriteArray(it.key());
            for (int i = 0; i < it.value().size(); ++i) {
                const Element& e = it.value().at(i);
                // An element without keys is left as a gap in the numbering. With elements 0 and 2
                // filled, the file has entries 1 and 3 and a size of 3, and reading gives the
                // empty element back. Empty elements at the end are not counted in the size and
                // are lost.
                if (e.isEmpty())
                    continue;
                settings.setArrayIndex(i);
                for (auto k = e.cbegin(); k != e.cend(); ++k)
                    settings.setValue(k.key(), k.value());
            }
            settings.endArray();
        }
        // Forces the scratch file out now, so that status() covers the write itself and the bytes
        // are there to be read back below.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot format the file");
            return false;
        }
    }
    QFile formatted(scratchPath);
    if (!formatted.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot format the file");
        return false;
    }
    const QByteArray bytes = formatted.readAll();

    const QFileInfo target(path);
    // mkpath also succeeds when the folder already exists, so an ordinary save passes straight
    // through.
    if (!QDir().mkpath(target.absolutePath())) {
        *error = QStringLiteral("cannot create folder ") + target.path();
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // A short write counts as a failure too. Nothing has been renamed yet, so the old file is
    // still in place.
    if (out.write(bytes) != bytes.size()) {
        *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    // The rename happens here, and write errors held back until now show up here as well, so
    // success may not be reported before this call.
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// The prefix alone decides between a sequence and an image configuration; the file's content is
// not looked at.
bool isSequenceName(const QString& name)
{
    return name.startsWith(seqFilePrefix);
}

QString configPath(const QString& name, bool multi)
{
    return QStringLiteral("config/") + name + (multi ? QStringLiteral(".multi.ini") : QStringLiteral(".ini"));
}

// The name goes unchanged into a path by configPath, so separators and ".." are refused to keep
// the file inside the config folder. The first rule broken gives the message.
QString nameProblem(const QString& name, bool multi)
{
    if (name.isEmpty())
        return QStringLiteral("Save failed: File name is NULL!");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("Save failed: File name must not contain a path separator!");
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("Save failed: File name must not contain \"..\"!");
    // Without this rule "a.multi" saved from the single-port page would become
    // "config/a.multi.ini", the very file the several-ports page uses for its "a".
    if (!multi && name.endsWith(kMultiSuffix))
        return QStringLiteral("Save failed: File name must not end with \".multi\", the several-ports page uses it!");
    return QString();
}

QStringList configNames(const QFileInfoList& files)
{
    QStringList names;
    for (const QFileInfo& f : files) {
        // completeBaseName cuts only the last suffix: "a.b.ini" gives "a.b", and "a.multi.ini"
        // gives "a.multi", which is then left out.
        const QString base = f.completeBaseName();
        if (!base.endsWith(kMultiSuffix))
            names << base;
    }
    return names;
}

// Drops two suffixes, so "a.multi.ini" becomes "a". It does not filter: a plain "a.b.ini" would
// also come out as "a", so the list passed in should hold several-ports files only.
QStringList multiConfigNames(const QFileInfoList& files)
{
    QStringList names;
    for (const QFileInfo& f : files) {
        const QString base = f.completeBaseName();
        const int dot = base.lastIndexOf(QLatin1Char('.'));
        names << (dot < 0 ? base : base.left(dot));
    }
    return names;
}

// Normalises the field through an int: "007" becomes "7", while "12a" or a number too large for
// int becomes "0". Negative numbers pass unchanged.
QString timeoutText(const QString& field)
{
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    return intText(ok ? value : 0);
}

// A missing key arrives as empty text and so reads as off. Other texts, such as "2" or "yes", read
// as on, unlike the switch test for the settings file, which wants exactly 2.
bool switchOn(const QString& text)
{
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

ConfigFile toFile(const ImageConfig& config)
{
    ConfigFile file;
    file.keys.insert(QStringLiteral("timeout"), config.timeout);
    file.keys.insert(QStringLiteral("hexfile"), config.hexfile);
    file.keys.insert(QStringLiteral("csvfile"), config.csvfile);
    file.keys.insert(QStringLiteral("cfgnum"), config.cfgnum);
    file.keys.insert(QStringLiteral("is_repeat"), config.isRepeat ? QStringLiteral("1") : QStringLiteral("0"));
    QVector<Element> images;
    // Rows with blank texts are stored too. Their elements still have keys, so writeConfigFile
    // does not skip them and the element index stays equal to the table row.
    for (const ImageRow& r : config.images)
        images << Element{{QStringLiteral("type"), intText(r.type)},
                          {QStringLiteral("path"), r.path},
                          {QStringLiteral("size"), r.size},
                          {QStringLiteral("flaaddr"), r.flaaddr},
                          {QStringLiteral("runaddr"), r.runaddr}};
    file.arrays.insert(QStringLiteral("imagelist"), images);
    QVector<Element> registers;
    for (const RegisterRow& r : config.registers)
        registers << Element{{QStringLiteral("type"), intText(r.type)},
                             {QStringLiteral("path"), r.path},
                             {QStringLiteral("size"), r.size},
                             {QStringLiteral("addr"), r.addr},
                             {QStringLiteral("value"), r.value}};
    file.arrays.insert(QStringLiteral("configlist"), registers);
    return file;
}

ImageConfig imageConfigFrom(const ConfigFile& file)
{
    ImageConfig config;
    config.timeout = file.value(QStringLiteral("timeout"));
    config.hexfile = file.value(QStringLiteral("hexfile"));
    config.csvfile = file.value(QStringLiteral("csvfile"));
    config.cfgnum = file.value(QStringLiteral("cfgnum"));
    config.isRepeat = switchOn(file.value(QStringLiteral("is_repeat")));
    // A gap in the array still yields a row, with empty texts, so that the rows after it do not
    // move up.
    for (const Element& e : file.array(QStringLiteral("imagelist"))) {
        ImageRow r;
        r.type = intOf(e.value(QStringLiteral("type")));
        r.path = e.value(QStringLiteral("path"));
        r.size = e.value(QStringLiteral("size"));
        r.flaaddr = e.value(QStringLiteral("flaaddr"));
        r.runaddr = e.value(QStringLiteral("runaddr"));
        config.images << r;
    }
    for (const Element& e : file.array(QStringLiteral("configlist"))) {
        RegisterRow r;
        r.type = intOf(e.value(QStringLiteral("type")));
        r.path = e.value(QStringLiteral("path"));
        r.size = e.value(QStringLiteral("size"));
        r.addr = e.value(QStringLiteral("addr"));
        r.value = e.value(QStringLiteral("value"));
        config.registers << r;
    }
    return config;
}

ConfigFile toFile(const SequenceConfig& config)
{
    ConfigFile file;
    file.keys.insert(QStringLiteral("timeout"), config.timeout);
    QVector<Element> rows;
    for (const SequenceRow& r : config.rows) {
        // Dropping rows without a file leaves gaps, and a negative row could not be used as an
        // index below.
        if (r.file.isEmpty() || r.row < 0)
            continue;
        // Grows the array up to the row's own index. Rows 0 and 3 give four elements with 1 and 2
        // empty. The rows may come in any order, and if two share an index the later one wins.
        if (rows.size() <= r.row)
            rows.resize(r.row + 1);
        rows[r.row] = Element{{QStringLiteral("file"), r.file},
                              {QStringLiteral("loop"), r.loop},
                              {QStringLiteral("delay"), r.delay}};
    }
    file.arrays.insert(QStringLiteral("seqlist"), rows);
    return file;
}

SequenceConfig sequenceConfigFrom(const ConfigFile& file)
{
    SequenceConfig config;
    config.timeout = file.value(QStringLiteral("timeout"));
    const QVector<Element> elements = file.array(QStringLiteral("seqlist"));
    for (int i = 0; i < elements.size(); ++i) {
        const Element& e = elements.at(i);
        const QStringList keys = {QStringLiteral("file"), QStringLiteral("loop"), QStringLiteral("delay")};
        bool allPresentAndEmpty = true;
        // A key that is absent differs from one that is present but blank. A gap has no keys, so
        // it is kept as a row with empty texts; an element with all three keys blank is left out.
        for (const QString& k : keys)
            if (!e.contains(k) || !e.value(k).isEmpty())
                allPresentAndEmpty = false;
        if (allPresentAndEmpty)
            continue;
        // The element index becomes the table row, so leaving out an element does not shift the
        // others. The order of `keys` must match the order of the fields in SequenceRow.
        config.rows << SequenceRow{i, e.value(keys[0]), e.value(keys[1]), e.value(keys[2])};
    }
    return config;
}

ConfigFile toFile(const MultiConfig& config)
{
    ConfigFile file;
    file.keys.insert(QStringLiteral("timeout"), config.timeout);
    file.keys.insert(QStringLiteral("hexfile"), config.hexfile);
    file.keys.insert(QStringLiteral("baudrate"), intText(config.baudrate));
    file.keys.insert(QStringLiteral("stopbits"), intText(config.stopbits));
    file.keys.insert(QStringLiteral("parity"), intText(config.parity));
    QVector<Element> rows;
    for (int i = 0; i < config.rows.size(); ++i) {
        const MultiRow& r = config.rows.at(i);
        Element e{{QStringLiteral("addr0"), r.addr0},
                  {QStringLiteral("val0"), r.val0},
                  {QStringLiteral("addr1"), r.addr1},
                  {QStringLiteral("val1"), r.val1}};
        // Row 0 stands for all ports, so its element gets no "port" key, and reading it back gives
        // an empty port.
        if (i > 0)
            e.insert(QStringLiteral("port"), r.port);
        rows << e;
    }
    // Image configurations use the same array name with other keys. Reading one kind with the
    // other's reader would give rows of blank texts.
    file.arrays.insert(QStringLiteral("configlist"), rows);
    return file;
}

MultiConfig multiConfigFrom(const ConfigFile& file)
{
    MultiConfig config;
    config.timeout = file.value(QStringLiteral("timeout"));
    config.hexfile = file.value(QStringLiteral("hexfile"));
    config.baudrate = intOf(file.value(QStringLiteral("baudrate")));
    config.stopbits = intOf(file.value(QStringLiteral("stopbits")));
    config.parity = intOf(file.value(QStringLiteral("parity")));
    for (const Element& e : file.array(QStringLiteral("configlist")))
        config.rows << MultiRow{e.value(QStringLiteral("port")), e.value(QStringLiteral("addr0")),
                                e.value(QStringLiteral("val0")), e.value(QStringLiteral("addr1")),
                                e.value(QStringLiteral("val1"))};
    return config;
}

}  // namespace savedconfig
