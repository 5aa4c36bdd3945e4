// Downloads a ".hexf" image through chipsim --wire and prints, per rate, the
// ratio of the ideal wire time (image bytes x 10 / baud) to the measured time
// of the download dialogue (the file is read before). 1.0 is the link's physical limit.
//
//   flash_download            64 KiB at 115200 and 256 KiB at 1500000
//   flash_download --program  the same with the chip's programming time (3 ms/KB)

#include "app/Dorvek.h"
#include "ChipSimHarness.h"
#include "ImageGen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

struct Run {
    uint32_t baud;
    uint32_t bytes;
};

bool download(const Run& run, bool program, double* seconds, int* segmentCount)
{
    std::vector<std::string> options = {"--wire", "--baud", std::to_string(run.baud)};
    if (!program) {
        options.push_back("--program-ms-per-kb");
        options.push_back("0");
    }
    chipsim::ChipSim sim(options);

    QTemporaryDir dir;
    const auto segments = mkimage::makeSegments({{0x20000, run.bytes}}, 11);
    const QString path = dir.filePath("bench.hexf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::fromStdString(mkimage::toIntelHex(segments)));
    file.close();

    Dorvek tool;
    tool.toolHelper.interactive = true;  // no console echo: the window's own logging only
    const QString link = QString::fromStdString(sim.link());
    tool.ui.uartPortComboBox->addItem(link, link);
    tool.ui.uartPortComboBox->setCurrentIndex(tool.ui.uartPortComboBox->count() - 1);
    tool.ui.baudRateComboBox->setCurrentText(QString::number(run.baud));
    if (!tool.openSerialPort())
        return false;
    tool.ui.timeoutLineEdit->setText(QStringLiteral("4000"));
    tool.ui.hexTypeBox->setCurrentText(QStringLiteral("M0"));

    // The file is read before the clock starts: only the dialogue is timed.
    tool.GetHexFlashPack(path);
    if (tool.hexPackList.isEmpty())
        return false;
    operationBusy = true;
    QElapsedTimer timer;
    timer.start();
    const RW_STATUS result = tool.sendHexfPack();
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    operationBusy = false;
    *segmentCount = tool.hexPackList.size();

    const std::vector<uint8_t> stored = sim.flash(0x20000, run.bytes);
    return result == 0 && stored == segments[0].bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool program = argc > 1 && std::strcmp(argv[1], "--program") == 0;
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    const Run runs[] = {{115200, 64 * 1024}, {1500000, 256 * 1024}};
    int failures = 0;
    for (const Run& run : runs) {
        double seconds = 0;
        int segmentCount = 0;
        if (!download(run, program, &seconds, &segmentCount)) {
            std::printf("download of %u bytes at %u baud FAILED\n", run.bytes, run.baud);
            ++failures;
            continue;
        }
        const double ideal = double(run.bytes) * 10.0 / double(run.baud);
        // Each 64 KB segment is one dialogue: header, bytes, checksum report, checksum, prompt.
        std::printf("%7u baud  %6u bytes  %d segments  ideal %.3f s  measured %.3f s  ratio %.3f  "
                    "(%.1f ms beyond the wire per segment)%s\n",
                    run.baud, run.bytes, segmentCount, ideal, seconds, ideal / seconds,
                    1000.0 * (seconds - ideal) / segmentCount, program ? "  with programming time" : "");
    }
    return failures == 0 ? 0 : 1;
}
