/*
 * Lets the user pick a system file and shows its contents as a tree. The file box holds the names
 * as text and the full paths as item data, and the paths are what is opened or edited. The loaders
 * share one course: openSysFileItem empties the tree and opens the file into sysFile, the loader
 * fills the tree, and endSysFileLoad closes the file. LoadSysFile also sets meshMode, which hides
 * or shows the command table.
 */
#include "app/Dorvek.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"

#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTreeWidget>

// The new item belongs to the tree, whose clear() deletes it, so callers must not delete it or
// keep it across a load.
QTreeWidgetItem* ToolHelper::addSectionItem(QTreeWidget* tree, const QString& text, const QString& data)
{
    auto* item = new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, data);
    item->setTextAlignment(0, Qt::AlignVCenter);
    item->setSizeHint(0, QSize(item->sizeHint(0).width(), 50));
    return item;
}

QFileInfoList Dorvek::FindSysFile()
{
    return listFiles(sysFileDir, {QStringLiteral("*.csv")});
}

void Dorvek::ShowSysFile()
{
    ui.cfgFileComboBox->clear();
    // The single blank is the choice of no file; openSysFileItem compares with exactly this text.
    ui.cfgFileComboBox->addItem(QStringLiteral(" "));
    for (const QFileInfo& info : sysFileList)
        ui.cfgFileComboBox->addItem(info.fileName(), sysFileDir + QLatin1Char('/') + info.fileName());
}

void Dorvek::OpenSysFile()
{
    selectSysFilePath(toolHelper.openFileDialog(QFileDialog::AcceptOpen, QStringLiteral("*.csv")));
}

void Dorvek::selectSysFilePath(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return;
    // The chosen file itself, also when a listed file has the same name.
    int index = ui.cfgFileComboBox->findData(path);
    // findData compares whole path strings, so a listed file is found only when its path reads as
    // ShowSysFile built it; otherwise the file gets an entry of its own.
    if (index < 0) {
        ui.cfgFileComboBox->addItem(name, path);
        index = ui.cfgFileComboBox->count() - 1;
    }
    // Choosing the file already shown loads it again.
    if (index == ui.cfgFileComboBox->currentIndex())
        LoadSysFile(index);
    else
        ui.cfgFileComboBox->setCurrentIndex(index);
}

void Dorvek::NewSysFile()
{
    toolHelper.openInEditor(this, appDir, QString());
}

void Dorvek::EditSysFile()
{
    // The file that is shown, wherever it was picked from.
    toolHelper.openInEditor(this, appDir, ui.cfgFileComboBox->currentData().toString());
}

void Dorvek::EditCfgFile()
{
    EditSysFile();
}

// Returns true with sysFile open for reading, and the caller then has to finish with
// endSysFileLoad. The tree is emptied first, so it stays empty for the blank choice and for a file
// that cannot be opened.
bool Dorvek::openSysFileItem(int index, const QString& failureText)
{
    ui.treeWidget->clear();
    sysFileName = ui.cfgFileComboBox->itemText(index);
    if (sysFileName.isEmpty() || sysFileName == QLatin1String(" "))
        return false;
    delete sysFile;
    sysFile = new QFile(ui.cfgFileComboBox->itemData(index).toString(), this);
    if (!sysFile->open(QIODevice::ReadOnly | QIODevice::Text)) {
        toolHelper.message(3, failureText);
        return false;
    }
    return true;
}

void Dorvek::endSysFileLoad()
{
    sysFile->close();
    toolHelper.log(ui, QStringLiteral("Load system files successfully!"));
    toolHelper.logSeparator(ui);
}

void Dorvek::showTree(const QList<TreeEntry>& entries)
{
    for (const TreeEntry& entry : entries) {
        QTreeWidgetItem* top = ToolHelper::addSectionItem(ui.treeWidget, entry.text, entry.data);
        for (const TreeEntry& child : entry.children) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, child.text);
            item->setData(0, Qt::UserRole, child.data);
        }
    }
}

void Dorvek::LoadSysFile(int index)
{
    if (!openSysFileItem(index, QStringLiteral("Cannot open RF CMD files")))
        return;
    const SysFileLoad load = toolHelper.parseSysFile(sysFile, sysFile->fileName());
    // A MESH file is one that holds a MESH section.
    meshMode = load.hasMeshSection;
    ui.rfCmdTable->setVisible(!meshMode);
    for (int line : load.refusedLines)
        toolHelper.logColored(ui, QStringLiteral("Statement at line %1 of %2 has too few fields; skipped")
                                      .arg(line).arg(sysFileName),
                              colorFailure);
    showTree(buildCommandTree(readStatements(sysFile), eventItemNames, false));
    endSysFileLoad();
}

// Unlike LoadSysFile this leaves meshMode and the command table as they are and builds the tree
// with the last switch on.
void Dorvek::LoadSysFileByLine(int index)
{
    if (!openSysFileItem(index, QStringLiteral("Cannot open RF CMD files")))
        return;
    showTree(buildCommandTree(readStatements(sysFile), eventItemNames, true));
    endSysFileLoad();
}

void Dorvek::LoadCfgFile(int index)
{
    if (!openSysFileItem(index, QStringLiteral("Cannot open system files")))
        return;
    static const QRegularExpression section(QStringLiteral("\\[\\S+\\]"));
    static const QRegularExpression command(QStringLiteral("(cmdName:)([^,]+)(,)"));
    QTreeWidgetItem* current = nullptr;
    QString name;
    while (!sysFile->atEnd()) {
        const QByteArray raw = sysFile->readLine();
        // Ends the text at the first zero byte of the line, or at its full size if there is none.
        const QString line = QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))));
        if (line.contains(section)) {
            current = ToolHelper::addSectionItem(ui.treeWidget, line, QString());
            continue;
        }
        const QRegularExpressionMatch m = command.match(line);
        if (m.hasMatch())
            name = m.captured(2).trimmed();
        // Lines before the first section header have no parent and add no item.
        if (current)
            (new QTreeWidgetItem(current))->setText(0, name);
    }
    endSysFileLoad();
}
