/*
 * Saves the window's pages as named configuration files and restores them. Saving gathers a page
 * into a plain structure once the name and any replacement are settled, then writes it. Loading
 * turns the file back into that structure, clears the old contents and fills the rows by position.
 * The image and register fillers have two callers: interactive loading logs missing files and
 * fills what it can, while a sequence step stops at the first one, because an erase would follow.
 * Row types and serial settings are stored as combo indexes, so reordering a box's entries changes
 * what saved files mean.
 */
#include "app/Dorvek.h"

#include "app/SavedConfig.h"
#include "app/TableCells.h"
#include "core/Constants.h"
#include "core/TextUtils.h"
#include "core/window/TableItems.h"
#include "hci/window/MyLineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBrowser>

using namespace savedconfig;

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be visible in this source file only.
const quint16 defaultTimeout = 4000;

namespace {

const Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const Qt::Alignment kLeft = Qt::AlignLeft;

// A path of "0" counts as no file, just like an empty one. The image filler skips such a row, and
// the register filler shows empty path and size cells instead of the zero.
bool isUnsetPath(const QString& path)
{
    return path.isEmpty() || path == QLatin1String("0");
}

// A row's type is the index of the combo box in column 0. A row without a box counts as 0, and a
// register row saved with 0 is passed over on loading.
int comboIndex(QTableWidget* table, int row)
{
    auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, 0));
    return box ? box->currentIndex() : 0;
}

}  // namespace

void Dorvek::listConfigNames()
{
    // The leading empty entry is the choice that sets the default time-out without loading a file,
    // see readChosenConfig. Entries are appended without clearing, so a second call would list the
    // names twice.
    ui.configComboBox->addItem(QString());
    ui.configComboBox->addItems(configNames(listFiles(appDir + QStringLiteral("/config"), {QStringLiteral("*.ini")})));
}

void Dorvek::listMultiConfigNames()
{
    ui.multiFwCfgBox->addItem(QString());
    ui.multiFwCfgBox->addItems(
        multiConfigNames(listFiles(appDir + QStringLiteral("/config"), {QStringLiteral("*.multi.ini")})));
}

void Dorvek::SaveConfig()
{
    saveConfigFile(ui.configComboBox, false, [this] {
        const QString timeout = timeoutText(ui.timeoutLineEdit->text());
        if (ui.stackedWidget->currentIndex() == 1) {
            SequenceConfig config;
            config.timeout = timeout;
            for (int r = 0; r < ui.seqSetTable->rowCount(); ++r) {
                const QString chosen = cellComboText(ui.seqSetTable, r);
                // Rows without a chosen file are left out, and each kept row carries its own
                // number, so gaps survive: choices in rows 0 and 2 are saved as rows 0 and 2 and
                // return to those places.
                if (!chosen.isEmpty())
                    config.rows << SequenceRow{r, chosen, itemText(ui.seqSetTable->item(r, 1)),
                                               itemText(ui.seqSetTable->item(r, 2))};
            }
            return toFile(config);
        }
        ImageConfig config;
        config.timeout = timeout;
        config.hexfile = ui.hexFileLineEdit->text();
        QTableWidget* images = ui.imgWriteTable;
        // Empty rows are saved too, because fillImageRows puts entry i of the list into table row
        // i. The register rows below follow the same rule.
        for (int r = 0; r < images->rowCount(); ++r)
            config.images << ImageRow{comboIndex(images, r), itemText(images->item(r, 1)), itemText(images->item(r, 2)),
                                      itemText(images->item(r, 3)), itemText(images->item(r, 4))};
        config.csvfile = ui.batchCfgLine->text();
        config.cfgnum = ui.cfgNumLine->text();
        config.isRepeat = ui.flaReChkBox->isChecked();
        QTableWidget* registers = ui.regWriteTable;
        for (int r = 0; r < registers->rowCount(); ++r) {
            // A MAC row keeps its value in an editor widget inside the cell, not in a table item,
            // so it has to be read through the widget.
            const bool mac = cellComboText(registers, r) == QLatin1String("MAC");
            config.registers << RegisterRow{comboIndex(registers, r), itemText(registers->item(r, 1)),
                                            itemText(registers->item(r, 2)), itemText(registers->item(r, 3)),
                                            mac ? cellHexText(registers, r, 4) : itemText(registers->item(r, 4))};
        }
        return toFile(config);
    });
}

// The page comes as a callback so that its widgets are read only after the name has passed and the
// user has agreed to a replacement. Each return before the write leaves the file on disk untouched
// and logs the reason.
void Dorvek::saveConfigFile(QComboBox* names, bool multi, const std::function<savedconfig::ConfigFile()>& page)
{
    const QString name = names->currentText();
    const QString problem = nameProblem(name, multi);
    if (!problem.isEmpty()) {
        toolHelper.log(ui, problem);
        return;
    }
    const QString path = configPath(name, multi);
    if (QFileInfo::exists(path)
        && QMessageBox::question(this, QStringLiteral("WARNING!"),
                                 QStringLiteral("Do you want to replace the configuration file with the same name?"),
                                 QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes) {
        toolHelper.log(ui, QStringLiteral("Save failed: File name repeat!"));
        return;
    }
    QString error;
    if (!writeConfigFile(path, page(), &error)) {
        toolHelper.log(ui, QStringLiteral("Save failed: ") + error);
        return;
    }
    // A replaced configuration is already in the list and must not appear twice.
    if (names->findText(name) < 0)
        names->addItem(name);
    toolHelper.log(ui, QStringLiteral("Save successfully!"));
}

// The caller's file is assigned only when the result is true. An empty name is a valid choice, not
// an error: it sets the time-out field to 4000, logs nothing and leaves the rest of the page
// alone.
bool Dorvek::readChosenConfig(const QString& name, bool multi, QLineEdit* timeoutField, ConfigFile* file)
{
    if (name.isEmpty()) {
        timeoutField->setText(QString::number(defaultTimeout));
        return false;
    }
    const QString path = configPath(name, multi);
    // A name typed and entered but not saved yet leaves the page as it is.
    if (!QFileInfo(path).isFile()) {
        toolHelper.log(ui, QStringLiteral("No saved configuration named ") + name);
        return false;
    }
    *file = readConfigFile(path);
    return true;
}

void Dorvek::ReadConfig()
{
    const QString name = ui.configComboBox->currentText();
    ConfigFile file;
    if (!readChosenConfig(name, false, ui.timeoutLineEdit, &file))
        return;
    ui.timeoutLineEdit->setText(file.value(QStringLiteral("timeout")));

    // The name alone decides how the file is interpreted. A sequence returns from this branch, so
    // the clearing of the image and register tables further down applies to image configurations
    // only.
    if (isSequenceName(name)) {
        resetSequenceTable();
        ui.stackedWidget->setCurrentIndex(1);
        for (const SequenceRow& row : sequenceConfigFrom(file).rows) {
            // Leaving the loop instead of skipping the row relies on ascending row numbers, which
            // is the order SaveConfig collects them in.
            if (row.row >= ui.seqSetTable->rowCount())
                break;
            // A missing step file is only a warning here and the row is still filled in;
            // loadImageConfig refuses the step when the sequence runs.
            if (!QFileInfo::exists(configPath(row.file, false))) {
                toolHelper.logColored(ui, QStringLiteral("File Name: ") + row.file, colorFailure);
                toolHelper.logColored(ui, QStringLiteral("Warning: File does not exist!"), colorFailure);
            }
            QComboBox* box = newSequenceFileCombo();
            box->setCurrentText(row.file);
            ui.seqSetTable->setCellWidget(row.row, 0, box);
            setTableCell(ui.seqSetTable, row.row, 1, row.loop.toUpper(), kCentre);
            setTableCell(ui.seqSetTable, row.row, 2, row.delay.toUpper(), kCentre);
        }
        return;
    }

    const ImageConfig config = imageConfigFrom(file);
    // The old contents go first because the fillers pass over unset rows without clearing them; an
    // image row left from the previous configuration would look like part of the new one.
    ui.hexParser->clear();
    emptyTable(ui.imgWriteTable);
    ClearRegTable();
    ui.csvParser->clear();
    ui.hexFileLineEdit->setText(config.hexfile);
    ui.hexParser->setText(hexSummaryForLoad(config.hexfile));
    fillImageRows(config, name, false);
    ui.batchCfgLine->setText(config.csvfile);
    ui.cfgNumLine->setText(config.cfgnum);
    ui.flaReChkBox->setChecked(config.isRepeat);
    if (!config.csvfile.isEmpty()) {
        // Loading reports a missing file in the log, never in a message box.
        if (QFileInfo(config.csvfile).isFile()) {
            // This call takes no argument, so the list path and the line number must already stand
            // in the form's fields.
            GetFlashCfgPack();
        } else {
            toolHelper.logColored(ui, QStringLiteral("Path: ") + config.csvfile, colorFailure);
            toolHelper.logColored(ui, QStringLiteral("Warning: File does not exist!"), colorFailure);
        }
    }
    fillRegisterRows(config, name, false);
}

// Returns false in every case, so a filler can log the problem and lower its own result in one
// statement. The configuration is named only in strict mode, where a sequence may go through
// several of them.
bool Dorvek::missingFile(const QString& label, const QString& path, const QString& configName, bool strict)
{
    toolHelper.logColored(ui, label + path, colorFailure);
    toolHelper.logColored(ui, QStringLiteral("Warning: File does not exist!"), colorFailure);
    if (strict)
        toolHelper.logColored(ui, QStringLiteral("Config: ") + configName, colorFailure);
    return false;
}

// The window has one HEX pack, and both the image page and the several-ports page load through
// here, so loading on one page replaces the pack of the other. For a missing file the pack is
// emptied along with the summary, so the two stay in step.
QString Dorvek::hexSummaryForLoad(const QString& path)
{
    // Loading reports a missing file in the log; the reader would show a message box.
    if (!path.isEmpty() && !QFileInfo(path).isFile()) {
        missingFile(QStringLiteral("Path: "), path, QString(), false);
        hexPackList.clear();
        return QString();
    }
    return loadHexPack(path);
}

bool Dorvek::fillImageRows(const ImageConfig& config, const QString& name, bool strict)
{
    QTableWidget* table = ui.imgWriteTable;
    bool complete = true;
    // Bounded by both sizes: entries beyond the table's last row are dropped, and a shorter list
    // leaves the remaining rows as they were.
    for (int i = 0; i < config.images.size() && i < table->rowCount(); ++i) {
        const ImageRow& row = config.images.at(i);
        if (isUnsetPath(row.path))
            continue;
        const bool exists = QFileInfo(row.path).isFile();
        if (!exists) {
            // The result can only fall from true to false; a later good row does not raise it
            // again. Without strict, a good, a missing and a good file give three filled rows, the
            // middle one with size 0, and the result false.
            complete = missingFile(QStringLiteral("Path: "), row.path, name, strict);
            if (strict)
                return false;
        }
        QComboBox* type = ResetTypeComboBox();
        type->setCurrentIndex(row.type);
        table->setCellWidget(i, 0, type);
        setTableCell(table, i, 2, exists ? fileSizeText(row.path) : QStringLiteral("0"), kCentre);
        setTableCell(table, i, 3, row.flaaddr.toUpper(), kCentre);
        setTableCell(table, i, 4, row.runaddr.toUpper(), kCentre);
        setTableCell(table, i, 1, row.path, kLeft);
    }
    return complete;
}

bool Dorvek::fillRegisterRows(const ImageConfig& config, const QString& name, bool strict)
{
    QTableWidget* table = ui.regWriteTable;
    bool complete = true;
    for (int i = 0; i < config.registers.size() && i < table->rowCount(); ++i) {
        const RegisterRow& row = config.registers.at(i);
        // Type 0 means nothing to restore. The row is not cleared here; both callers run
        // ClearRegTable beforehand.
        if (row.type == 0)
            continue;
        QString path;
        if (!isUnsetPath(row.path)) {
            path = row.path;
            if (QFileInfo(path).isFile()) {
                setTableCell(table, i, 2, fileSizeText(path), kCentre);
            } else {
                complete = missingFile(QStringLiteral("Path: "), path, name, strict);
                if (strict)
                    return false;
            }
        } else {
            setTableCell(table, i, 2, QString(), kCentre);
        }
        setTableCell(table, i, 3, row.addr.toUpper(), kCentre);
        setTableCell(table, i, 1, path, kLeft);
        // Index 3 is the counterpart of the "MAC" text that SaveConfig tests, so the two must
        // change together. The value goes into an editor widget, which the table owns once
        // setCellWidget has taken it.
        if (row.type == 3) {
            MyLineEdit* mac = newMacEditor(i);
            mac->setText(row.value.toUpper());
            table->setCellWidget(i, 4, mac);
        } else {
            setTableCell(table, i, 4, row.value.toUpper(), kCentre);
        }
        if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(i, 0)))
            box->setCurrentIndex(row.type);
    }
    return complete;
}

// Emptying both tables first keeps the previous step's rows out of this one, even when the named
// file is missing. Only the time-out, images and registers are applied; the configuration's HEX
// file, batch list and repeat flag are not.
bool Dorvek::loadImageConfig(const QString& name)
{
    emptyTable(ui.imgWriteTable);
    ClearRegTable();
    const QString path = configPath(name, false);
    if (!QFileInfo(path).isFile()) {
        missingFile(QStringLiteral("File Name: "), name, name, true);
        return false;
    }
    const ConfigFile file = readConfigFile(path);
    ui.timeoutLineEdit->setText(file.value(QStringLiteral("timeout")));
    const ImageConfig config = imageConfigFrom(file);
    // Strict filling can stop halfway and leave the earlier rows in the tables, so the caller must
    // go by the result and not by what the tables hold.
    if (!fillImageRows(config, name, true) || !fillRegisterRows(config, name, true))
        return false;
    if (usedTableRows(ui.imgWriteTable).isEmpty()) {
        // Erasing for a step that writes nothing would only wipe the chip.
        toolHelper.logColored(ui, QStringLiteral("Config: ") + name + QStringLiteral(" has no image to write"),
                              colorFailure);
        return false;
    }
    return true;
}

void Dorvek::SaveMultiConfig()
{
    saveConfigFile(ui.multiFwCfgBox, true, [this] {
        MultiConfig config;
        config.timeout = timeoutText(ui.multiFwToutLine->text());
        config.hexfile = ui.multiHexFileLine->text();
        config.baudrate = ui.multiBaudRateBox->currentIndex();
        config.stopbits = ui.multiStopBitsBox->currentIndex();
        config.parity = ui.multiParityBox->currentIndex();
        QTableWidget* table = ui.multiRegTable;
        // Row 0 is saved with an empty port whatever its first cell holds, and ReadMultiConfig
        // accepts an empty port for that row alone.
        for (int r = 0; r < table->rowCount(); ++r)
            config.rows << MultiRow{r > 0 ? cellComboText(table, r) : QString(), itemText(table->item(r, 1)),
                                    itemText(table->item(r, 2)), itemText(table->item(r, 3)),
                                    itemText(table->item(r, 4))};
        return toFile(config);
    });
}

void Dorvek::ReadMultiConfig()
{
    const QString name = ui.multiFwCfgBox->currentText();
    ConfigFile file;
    if (!readChosenConfig(name, true, ui.multiFwToutLine, &file))
        return;
    const MultiConfig config = multiConfigFrom(file);
    ui.multiFwToutLine->setText(config.timeout);
    ui.multiHexParser->clear();
    // The table is reset before it is filled, because rows saved without a port are skipped below
    // and would otherwise keep their earlier values.
    resetMultiPortTable();
    ui.multiHexFileLine->setText(config.hexfile);
    ui.multiHexParser->setText(hexSummaryForLoad(config.hexfile));
    ui.multiBaudRateBox->setCurrentIndex(config.baudrate);
    ui.multiStopBitsBox->setCurrentIndex(config.stopbits);
    ui.multiParityBox->setCurrentIndex(config.parity);
    QTableWidget* table = ui.multiRegTable;
    for (int i = 0; i < config.rows.size() && i < table->rowCount(); ++i) {
        const MultiRow& row = config.rows.at(i);
        if (i > 0 && row.port.isEmpty())
            continue;
        const QString texts[] = {row.addr0, row.val0, row.addr1, row.val1};
        // Column 0 belongs to the port box, so the texts are shifted by one: texts[2], the second
        // address, lands in column 3.
        for (int c = 0; c < 4; ++c)
            setTableCell(table, i, c + 1, texts[c].toUpper(), kCentre);
        if (i > 0)
            if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(i, 0)))
                box->setCurrentText(row.port);
    }
}
