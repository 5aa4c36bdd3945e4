// Flashes one image through chipsim --wire on one port, then on eight ports at once,
// and prints the ratio of the two wall times. The ports are independent links, so
// the ideal is 1.0; the aim is at most 1.15.
//
//   several_ports_bench [KiB]   image size in KiB, 1 to 64 (default 24): one segment

#include "app/Dorvek.h"
#include "ChipSimHarness.h"
#include "ImageGen.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const uint32_t kFlash = 0x9000;

// Wall time of one several-ports write on `ports` boards; negative when a board failed.
double flashBoards(int ports, const std::vector<mkimage::Segment>& image, const QString& hexPath)
{
    std::vector<std::unique_ptr<chipsim::ChipSim>> sims;
    QStringList links;
    for (int i = 0; i < ports; ++i) {
        sims.push_back(std::make_unique<chipsim::ChipSim>(std::vector<std::string>{"--wire"}));
        links << QString::fromStdString(sims.back()->link());
    }
    qputenv("SLEETWICK_EXTRA_PORTS", links.join(':').toLocal8Bit());
    Dorvek tool;
    tool.toolHelper.interactive = true;  // the window's own logging, no console echo
    for (int i = 0; i < ports; ++i)
        qobject_cast<QComboBox*>(tool.ui.multiRegTable->cellWidget(i + 1, 0))->setCurrentText(links.at(i));
    tool.MultiFwConnect();
    if (multiPorts.size() != ports)
        return -1;
    tool.ui.baseAddrLineEdit->setText("20000000");
    tool.ui.multiHexFileLine->setText(hexPath);
    tool.ui.multiFwAddrLine->setText(QString::number(kFlash, 16));
    tool.ui.multiFwToutLine->setText("4000");

    QElapsedTimer timer;
    timer.start();
    tool.FwThreadWrite();
    QDeadlineTimer deadline(120000);
    while (workerSuccessCount + workerFailCount < ports && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    for (const QString& report : workerReports)
        if (!report.endsWith(QLatin1String(": write success")))
            std::printf("%s\n", qPrintable(report));
    if (workerSuccessCount != ports)
        return -1;
    for (const auto& sim : sims)
        if (sim->flash(kFlash, image[0].bytes.size()) != image[0].bytes) {
            std::printf("%s: flash differs from the image\n", sim->link().c_str());
            return -1;
        }
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const uint32_t kib = argc > 1 ? uint32_t(std::atoi(argv[1])) : 24;
    if (kib < 1 || kib > 64) {
        std::printf("image size must be 1 to 64 KiB\n");
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    const auto image = mkimage::makeSegments({{0x20000000, kib * 1024}}, 5);
    QFile file(work.filePath("bench.hex"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QByteArray::fromStdString(mkimage::toIntelHex(image)));
    file.close();

    const double one = flashBoards(1, image, file.fileName());
    const double eight = flashBoards(8, image, file.fileName());
    if (one < 0 || eight < 0) {
        std::printf("several-ports write FAILED (one port %.3f s, eight ports %.3f s)\n", one, eight);
        return 1;
    }
    const double wire = double(kib * 1024) * 10.0 / 115200.0;
    std::printf("%u KiB at 115200 baud (wire time %.3f s): one port %.3f s, eight ports %.3f s, "
                "ratio eight/one %.3f (ideal 1.0, aim <= 1.15)\n",
                kib, wire, one, eight, eight / one);
    return 0;
}
