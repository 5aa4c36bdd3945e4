// The README's first hour on the window, done as a bench engineer does it: clicks and
// key presses on the shown form against chipsim, one screenshot per step in the build
// tree. The build runs it once more under xvfb-run on the X11 platform.
#include "SleetwickE2eSupport.h"
#include "ImageGen.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>

namespace {

const char kMac[] = "a1b2c3d4e5f6";
const char kKey[] = "00112233445566778899aabbccddeeff";

// A shipped sample, the mkimage layout the README gives for it (seed 7), and what the
// RUN_ADDR field must hold for it.
struct SampleCase {
    const char* name;
    const char* file;
    std::vector<std::pair<uint32_t, uint32_t>> layout;
    const char* runAddress;
};

void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.file;
}

const SampleCase kSamples[] = {
    {"main_at_1FFF4000", "sample-1fff4000.hex", {{0x1FFF4000, 0x3000}, {0x1FFF8000, 0x800}}, "1FFF4000"},
    {"main_at_1FFF4800", "sample.hex", {{0x1FFF4800, 0x3000}, {0x1FFF8000, 0x800}}, "1FFF4800"},
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray toBytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// Where a user can click: shown, enabled and its middle not scrolled away.
testing::AssertionResult clickable(QWidget* w)
{
    if (!w->isVisible() || !w->visibleRegion().contains(w->rect().center()))
        return testing::AssertionFailure() << w->objectName().toStdString() << " is not on show";
    if (!w->isEnabled())
        return testing::AssertionFailure() << w->objectName().toStdString() << " is disabled";
    return testing::AssertionSuccess();
}

// A click into a scroll bar's trough beside its handle: one page on or back.
void pageScroll(QScrollBar* bar, bool on)
{
    QStyleOptionSlider o;
    o.initFrom(bar);
    o.subControls = QStyle::SC_All;
    o.orientation = bar->orientation();
    if (o.orientation == Qt::Horizontal)
        o.state |= QStyle::State_Horizontal;
    o.minimum = bar->minimum();
    o.maximum = bar->maximum();
    o.sliderPosition = bar->sliderPosition();
    o.sliderValue = bar->value();
    o.singleStep = bar->singleStep();
    o.pageStep = bar->pageStep();
    const QStyle::SubControl part = on ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, part, bar).center());
}

// Scrolls the page that holds `w` with its scroll bars until `w` can be clicked.
testing::AssertionResult scrolledTo(QWidget* w)
{
    QScrollArea* area = nullptr;
    for (QWidget* p = w->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    for (int step = 0; area && step < 8 && !clickable(w); ++step) {
        const QPoint middle = w->mapTo(area->viewport(), w->rect().center());
        const QRect view = area->viewport()->rect();
        if (middle.x() < view.left() || middle.x() > view.right())
            pageScroll(area->horizontalScrollBar(), middle.x() > view.right());
        else
            pageScroll(area->verticalScrollBar(), middle.y() > view.bottom());
    }
    return clickable(w);
}

class BenchWalkthrough : public ::testing::TestWithParam<SampleCase>
{
protected:
    void SetUp() override
    {
        ensureApplication();
        resetStatusSwitch();
        // The scratch folder holds the system files, as the README's steps put them there.
        QDir(folder.path()).mkdir(QStringLiteral("cmdEvtList"));
        for (const QString& name : QDir(QStringLiteral(SYSFILE_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(SYSFILE_DIR "/") + name, folder.path() + QStringLiteral("/cmdEvtList/") + name);
        savedPorts = qgetenv("SLEETWICK_EXTRA_PORTS");
        qputenv("SLEETWICK_EXTRA_PORTS", QByteArray::fromStdString(sim.link()));
        shots = QStringLiteral(SCREENSHOT_DIR "/walkthrough/%1/%2")
                    .arg(QGuiApplication::platformName(), QLatin1String(GetParam().name));
        QDir().mkpath(shots);
        // A message box on the way is a step that went wrong: note it and close it.
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            auto* box = qobject_cast<QMessageBox*>(modal);
            dialogs << (box ? box->text() : modal->windowTitle());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        watch.start();
        window = std::make_unique<Dorvek>();
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), chipsim::kHangMs));
    }

    void TearDown() override
    {
        window.reset();
        watch.stop();
        rxBuffer.clear();
        operationBusy = false;
        qputenv("SLEETWICK_EXTRA_PORTS", savedPorts);
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QStringLiteral(" | ")).toStdString();
    }

    void shoot(const char* step)
    {
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(shots + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png")))
            << step;
    }

    // A click where a user's goes: on the widget's middle, scrolled into view first.
    void click(QWidget* w)
    {
        ASSERT_TRUE(scrolledTo(w));
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // Clicks into a field, selects what it holds and types `text` over it.
    void typeInto(QLineEdit* field, const QString& text)
    {
        click(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    QString log() const { return window->ui.logger->toPlainText(); }

    chipsim::ChipSim sim;
    ScratchFolder folder;
    QByteArray savedPorts;
    QString shots;
    QTimer watch;
    QStringList dialogs;
    std::unique_ptr<Dorvek> window;
};

TEST_P(BenchWalkthrough, ConnectEraseWriteSampleMacAndKeyReadBackAndSaveLogs)
{
    const SampleCase& sample = GetParam();
    Ui::MainWindow& ui = window->ui;
    ASSERT_EQ(ui.tabWidget->tabText(ui.tabWidget->currentIndex()), QStringLiteral("Flash_Writer"));
    ASSERT_GT(ui.cfgFileComboBox->count(), 0) << "no system file found in cmdEvtList/";
    shoot("01_started");

    // Port bar: unfold "UART Setting", choose the link from the drop-down, Connect.
    auto* portBar = window->findChild<QGroupBox*>(QStringLiteral("ExtendedGroupBox"));
    ASSERT_NE(portBar, nullptr);
    ASSERT_EQ(portBar->title(), QStringLiteral("UART Setting"));
    clickTitle(portBar);
    QComboBox* ports = ui.uartPortComboBox;
    const int wanted = ports->findText(QString::fromStdString(sim.link()));
    ASSERT_GE(wanted, 0);
    click(ports);
    ASSERT_TRUE(ports->view()->isVisible());
    const Qt::Key toward = wanted < ports->currentIndex() ? Qt::Key_Up : Qt::Key_Down;
    for (int steps = std::abs(wanted - ports->currentIndex()); steps > 0; --steps)
        QTest::keyClick(ports->view(), toward);
    QTest::keyClick(ports->view(), Qt::Key_Return);
    ASSERT_EQ(ports->currentIndex(), wanted);
    shoot("02_port_bar");
    click(ui.connectButton);
    ASSERT_EQ(ui.connectButton->text(), QStringLiteral("Disconnect")) << log().toStdString();
    EXPECT_TRUE(ui.uartInfoLabel->text().startsWith(QStringLiteral("Port: "))) << ui.uartInfoLabel->text().toStdString();
    shoot("03_connected");

    // Erase with the "512k" choice it starts with.
    ASSERT_EQ(ui.eraTypeComboBox->currentText(), QStringLiteral("512k"));
    click(ui.eraseAllBtn);
    ASSERT_TRUE(log().contains(QStringLiteral("Erase successfully!"))) << log().toStdString();
    shoot("04_erased");

    // HEX tab: the file path, RUN_ADDR for the sample; Batch tab: MAC and Secret_Key.
    ASSERT_EQ(ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex()), QStringLiteral("HEX"));
    ASSERT_EQ(ui.flashCfgTab->tabText(ui.flashCfgTab->currentIndex()), QStringLiteral("Batch"));
    const QString image = QStringLiteral(SAMPLES_DIR "/") + QLatin1String(sample.file);
    typeInto(ui.hexFileLineEdit, image);
    if (ui.baseAddrLineEdit->text() != QLatin1String(sample.runAddress))
        typeInto(ui.baseAddrLineEdit, QLatin1String(sample.runAddress));
    typeInto(ui.macLineEdit, QLatin1String(kMac));
    typeInto(ui.KeyLineEdit, QLatin1String(kKey));
    ASSERT_EQ(ui.hexFileLineEdit->text(), image);
    ASSERT_EQ(ui.macLineEdit->text(), QLatin1String(kMac));
    ASSERT_EQ(ui.KeyLineEdit->text(), QLatin1String(kKey));
    shoot("05_image_mac_key");
    click(ui.writeImgBtn);
    const QString written = log();
    EXPECT_TRUE(written.contains(QStringLiteral("Write images successfully!"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Write mac and key successfully!"))) << written.toStdString();
    shoot("06_written");

    // The chip holds the image from the flash start 9000 (the second segment one page
    // past the first one's whole pages), the MAC at 4000/4004 and the key at 4010-401c.
    const std::vector<mkimage::Segment> segments = mkimage::makeSegments(sample.layout, 7);
    uint32_t at = 0x9000;
    for (const mkimage::Segment& s : segments) {
        EXPECT_EQ(toBytes(sim.flash(at, s.bytes.size())), toBytes(s.bytes)) << std::hex << at;
        at += (uint32_t(s.bytes.size()) & 0xFFFFF000u) + 0x1000;
    }
    EXPECT_EQ(sim.word(0x4000), 0xf6e5d4c3u);
    EXPECT_EQ(sim.word(0x4004), 0x0000b2a1u);
    const uint32_t keyWords[] = {0x33221100u, 0x77665544u, 0xbbaa9988u, 0xffeeddccu};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(sim.word(0x4010 + 4 * g), keyWords[g]) << g;

    // Read the MAC and key words back into zReadFlash: each word's bytes in memory order.
    typeInto(ui.readAddrLineEdit, QStringLiteral("4000-4020"));
    click(ui.readFlashButton);
    EXPECT_EQ(fileBytes(folder.path() + QStringLiteral("/zReadFlash")),
              QByteArray("c3d4e5f6a1b20000ffffffffffffffff\n00112233445566778899aabbccddeeff\n"));
    shoot("07_read_back");

    // The log's Save; three double clicks on the status bar show the UART debug page.
    click(ui.logSaveButton);
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/zUpgrade.log")));
    ASSERT_TRUE(clickable(ui.uartInfoTitle));
    for (int i = 0; i < 3; ++i)
        QTest::mouseDClick(ui.uartInfoTitle, Qt::LeftButton);
    ASSERT_EQ(ui.stackedDebugger->currentIndex(), 1);
    click(ui.debugSaveButton);
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/zDorvek.debuglog")));
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/config.ini")));
    shoot("08_uart_debug");
}

INSTANTIATE_TEST_SUITE_P(Samples, BenchWalkthrough, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped samples are what the README's mkimage commands make.
TEST(BenchSamples, ShippedSamplesAreTheMkimageCommandsOutput)
{
    for (const SampleCase& s : kSamples)
        EXPECT_EQ(fileBytes(QStringLiteral(SAMPLES_DIR "/") + QLatin1String(s.file)).toStdString(),
                  mkimage::toIntelHex(mkimage::makeSegments(s.layout, 7)))
            << s.file;
}

}  // namespace
