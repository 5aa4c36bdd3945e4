/*
 * Writes image configurations to disk, lists them with loop counts in the rows of the sequence
 * table, and triggers the write action on one board. The results are checked from three sides: the
 * commands the board received, the bytes in its flash, and the log, whose last line carries the
 * step totals. Configurations have to be saved before start(), since the boxes in the table rows
 * offer the ones listed by then, and rows can be filled only afterwards. A step that cannot be
 * loaded is skipped and the sequence goes on, while a failed erase ends it.
 */
#include "FlashE2EFixture.h"

#include "app/SavedConfig.h"

#include <QFile>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// Builds an image whose start depends on the seed: seed 1 begins 31, 38, 45 and seed 2 begins 62,
// 69, 76. The step of 7 is odd, so the bytes repeat only after 256, and an image written at a
// wrong offset or left over from another seed shows up in a comparison.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed * 31) & 0xFF);
    return bytes;
}

}  // namespace

// The sequence page runs saved image configurations on one board, each run an erase
// and a download of that configuration's image.
class SequenceRun : public FlashE2E
{
protected:
    QString writeImage(const QString& name, const QByteArray& bytes)
    {
        // The file is flushed and closed when `f` goes out of scope at the return, so the image is
        // complete on disk before a configuration names it. Writing the same name again replaces
        // the content.
        QFile f(folder.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Saves configuration `name` with one M0 image at 0x9000 (or flashAddr).
    void saveConfig(const QString& name, const QString& imagePath, const QString& flashAddr = QStringLiteral("9000"))
    {
        savedconfig::ImageConfig config;
        config.timeout = QStringLiteral("4000");
        config.images = {savedconfig::ImageRow{0, imagePath, QString(), flashAddr, QStringLiteral("1fff4000")}};
        QString error;
        // A failed ASSERT leaves just this helper, not the calling test, which then runs on
        // without the configuration.
        ASSERT_TRUE(savedconfig::writeConfigFile(savedconfig::configPath(name, false), savedconfig::toFile(config),
                                                 &error))
            << error.toStdString();
    }

    void setRow(int row, const QString& name, const QString& loop)
    {
        QTableWidget* seq = tool->ui.seqSetTable;
        auto* box = qobject_cast<QComboBox*>(seq->cellWidget(row, 0));
        ASSERT_NE(box, nullptr);
        box->setCurrentText(name);
        // In a box that is not editable, setCurrentText leaves the selection alone when the name
        // is not in the list. This check catches a configuration saved too late, or not at all,
        // before the run starts on a wrong row.
        ASSERT_EQ(box->currentText(), name);
        seq->setItem(row, 1, new QTableWidgetItem(loop));
        seq->setItem(row, 2, new QTableWidgetItem("0"));
    }

    // The flash at 0x9000 each time a run reports its image written.
    void watchWrites(int length)
    {
        // Without a context object the lambda is called directly inside the signal, so flash is
        // read before control returns to the code that logged the line, and thus before a later
        // step can erase it.
        QObject::connect(tool->ui.logger, &QTextBrowser::textChanged, [this, length] {
            // textChanged also fires for unrelated log lines. Counting the message in the whole
            // text and comparing it with the snapshots taken so far gives one snapshot per
            // finished write.
            const int written = tool->ui.logger->toPlainText().count("Write images successfully!");
            if (written > int(seen.size()))
                seen.push_back(flash(0x9000, size_t(length)));
        });
    }

    QStringList erases() const { return commands().filter(QRegularExpression("^er512")); }
    QStringList downloads() const { return commands().filter(QRegularExpression("^image ")); }

    // Flash snapshots in the order the writes finished; stays empty unless watchWrites was called.
    std::vector<QByteArray> seen;
};

TEST_F(SequenceRun, OnceThenTwiceErasesAndWritesEachImageAtItsTurn)
{
    const QByteArray a = pattern(0x800, 1);
    const QByteArray b = pattern(0x600, 2);
    saveConfig("A", writeImage("a.bin", a));
    saveConfig("B", writeImage("b.bin", b));
    start();
    tool->ui.stackedWidget->setCurrentIndex(1);
    setRow(0, "A", "1");
    setRow(1, "B", "2");
    // Connects to the logger of the running window, so it comes after start(). The length is that
    // of A, the longer image, to cover what lies behind B as well.
    watchWrites(0x800);

    const QStringList out = runNamed("FlashWriteAction");
    EXPECT_EQ(erases().size(), 3);
    const QStringList images = downloads();
    ASSERT_EQ(images.size(), 3) << commands().join('\n').toStdString();
    EXPECT_TRUE(images[0].startsWith("image 2048 bytes"));
    EXPECT_TRUE(images[1].startsWith("image 1536 bytes"));
    EXPECT_TRUE(images[2].startsWith("image 1536 bytes"));
    // Each step's image is in flash when its run ends; B's shorter image follows an
    // erase, so nothing of A is left behind it.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], a);
    // 0x600 bytes of B and 0x200 erased bytes make up the 0x800 bytes of a snapshot.
    const QByteArray bThenErased = b + QByteArray(0x200, '\xff');
    EXPECT_EQ(seen[1], bThenErased);
    EXPECT_EQ(seen[2], bThenErased);
    // Steps count runs, not rows: one of A and two of B.
    EXPECT_EQ(out.last(), "Sequence finished: 3 step(s) done, 0 failed.");
    EXPECT_FALSE(operationBusy);
    EXPECT_EQ(tool->ui.flashTabWidget->tabText(tool->ui.flashTabWidget->currentIndex()), "HEX");  // as it was
}

TEST_F(SequenceRun, StepThatCannotLoadIsSkippedWithoutErasing)
{
    const QByteArray a = pattern(0x400, 3);
    saveConfig("A", writeImage("a.bin", a));
    // The configuration itself is valid and can be read; only the image it points to does not
    // exist.
    saveConfig("Broken", folder.path() + "/missing.bin");
    saveConfig("Gone", writeImage("g.bin", a));
    start();
    QFile::remove(folder.path() + "/config/Gone.ini");  // deleted after it was listed
    tool->ui.stackedWidget->setCurrentIndex(1);
    setRow(0, "Broken", "1");
    setRow(1, "Gone", "1");
    setRow(2, "A", "1");

    const QStringList out = runNamed("FlashWriteAction");
    EXPECT_EQ(erases().size(), 1);
    EXPECT_EQ(downloads().size(), 1);
    EXPECT_EQ(flash(0x9000, 0x400), a);
    const QStringList broken = {"Path: " + folder.path() + "/missing.bin", "Warning: File does not exist!",
                                "Config: Broken", "Step skipped, the chip was not erased."};
    const int at = out.indexOf(broken[0]);
    ASSERT_GE(at, 0) << out.join('\n').toStdString();
    // Compares four consecutive lines, so the skip notice is tied to this configuration and not to
    // another one.
    EXPECT_EQ(out.mid(at, 4), broken);
    EXPECT_TRUE(out.contains("File Name: Gone"));
    // A skipped step is counted as failed.
    EXPECT_EQ(out.last(), "Sequence finished: 1 step(s) done, 2 failed.");
}

TEST_F(SequenceRun, RowTheWriteWouldRefuseIsSkippedBeforeTheErase)
{
    const QByteArray a = pattern(0x300, 6);
    const QByteArray b = pattern(0x200, 7);
    saveConfig("A", writeImage("a.bin", a));
    saveConfig("NoAddr", writeImage("n.bin", a), QString());
    saveConfig("BadAddr", writeImage("n.bin", a), QStringLiteral("9g00"));
    saveConfig("B", writeImage("b.bin", b));
    start();
    tool->ui.stackedWidget->setCurrentIndex(1);
    setRow(0, "A", "1");
    // The loop count applies to a refused row too: this one yields two skipped steps, and with
    // BadAddr that makes the three failures in the totals.
    setRow(1, "NoAddr", "2");
    setRow(2, "BadAddr", "1");
    setRow(3, "B", "1");

    const QStringList out = runNamed("FlashWriteAction");
    // One erase and one download for A and for B; none for the rows between them.
    QStringList erasesAndImages;
    // Keeps the order of erases and downloads but drops their arguments: an image line is cut to
    // its first two words, such as "image 768" for A's 0x300 bytes, and an erase line to its
    // first.
    for (const QString& c : commands().filter(QRegularExpression("^(er512|image )")))
        erasesAndImages << c.section(QLatin1Char(' '), 0, c.startsWith("image") ? 1 : 0);
    EXPECT_EQ(erasesAndImages, QStringList({"er512", "image 768", "er512", "image 512"}))
        << commands().join('\n').toStdString();
    EXPECT_EQ(out.count("Image row 1: Please input flash address"), 2);
    EXPECT_EQ(out.count("Image row 1: flash or run address is not hexadecimal"), 1);
    EXPECT_EQ(out.count("Step skipped, the chip was not erased."), 3);
    EXPECT_EQ(flash(0x9000, 0x200), b);
    EXPECT_EQ(out.last(), "Sequence finished: 2 step(s) done, 3 failed.");
}

TEST_F(SequenceRun, FailedEraseEndsTheSequence)
{
    saveConfig("A", writeImage("a.bin", pattern(0x100, 4)));
    // The second er512 is answered with an error, so run 1 completes, run 2 fails at its erase and
    // run 3 is never started.
    start({"--fault", "er512:2:er"});
    tool->ui.stackedWidget->setCurrentIndex(1);
    setRow(0, "A", "3");

    const QStringList out = runNamed("FlashWriteAction");
    EXPECT_EQ(erases().size(), 2);
    EXPECT_EQ(downloads().size(), 1);
    EXPECT_TRUE(out.contains("Erase failed!"));
    EXPECT_EQ(out.last(), "Sequence finished: 1 step(s) done, 1 failed, 1 not run.");
}

TEST_F(SequenceRun, RowsWithoutStepsRunNothing)
{
    saveConfig("A", writeImage("a.bin", pattern(0x100, 5)));
    start();
    tool->ui.stackedWidget->setCurrentIndex(1);
    setRow(0, "A", "0");
    setRow(1, "A", "many");
    // Sets the loop cell directly, as setRow would also choose a configuration.
    tool->ui.seqSetTable->setItem(2, 1, new QTableWidgetItem("2"));  // loop without a configuration

    const QStringList out = runNamed("FlashWriteAction");
    EXPECT_TRUE(commands().filter(QRegularExpression("^(er|cp|ap)")).isEmpty()) << commands().join('\n').toStdString();
    EXPECT_EQ(out.last(), "No sequence step to run: choose a configuration and a loop count.");
}
