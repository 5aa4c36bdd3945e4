#pragma once

#include "app/Dorvek.h"
#include "ChipSimHarness.h"

#include "../unit/SleetwickTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

// A console-mode main window connected to a fresh simulated chip; every log
// line and message of an operation is captured as the station would read it.
class FlashE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        savedTimeout = replyTimeout;
    }

    // Leaves no reply bytes, busy flag or time-out behind for the next test.
    void TearDown() override
    {
        tool.reset();
        sim.reset();
        rxBuffer.clear();
        operationBusy = false;
        replyTimeout = savedTimeout;
    }

    // Starts the chip with `options` and opens the tool's port on it at 115200.
    void start(const std::vector<std::string>& options = {})
    {
        sim = std::make_unique<chipsim::ChipSim>(options);
        tool = std::make_unique<Dorvek>();
        tool->toolHelper.interactive = false;
        const QString link = QString::fromStdString(sim->link());
        tool->ui.uartPortComboBox->addItem(link, link);
        tool->ui.uartPortComboBox->setCurrentIndex(tool->ui.uartPortComboBox->count() - 1);
        tool->ui.baudRateComboBox->setCurrentText(QStringLiteral("115200"));
        ASSERT_TRUE(run([&] { tool->openSerialPort(); }).contains("Serial opened!! "));
        // Waits end soon when a reply is missing on purpose, yet a loaded machine's slow
        // reply still comes in time: a wait lasts its time-out in wall time.
        tool->ui.timeoutLineEdit->setText(QStringLiteral("1000"));
        replyTimeout = 1000;
    }

    // Runs `op` with the receive path owned by an operation; returns the output lines.
    QStringList run(const std::function<void()>& op)
    {
        testing::internal::CaptureStdout();
        operationBusy = true;
        op();
        operationBusy = false;
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        QStringList lines = out.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Runs an operation through the automation entry, as the buttons and the console do.
    QStringList runNamed(const char* name)
    {
        testing::internal::CaptureStdout();
        tool->AOP_Control(QString::fromLatin1(name));
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        QStringList lines = out.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QStringList commands() const
    {
        QStringList out;
        for (const std::string& c : sim->commands())
            out << QString::fromStdString(c);
        return out;
    }

    QByteArray flash(uint32_t address, size_t length) const
    {
        const std::vector<uint8_t> bytes = sim->flash(address, length);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }

    void selectTab(QTabWidget* tabs, const QString& text)
    {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == text)
                tabs->setCurrentIndex(i);
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), text);
    }

    ScratchFolder folder;
    std::unique_ptr<chipsim::ChipSim> sim;
    std::unique_ptr<Dorvek> tool;
    quint16 savedTimeout = 0;
};

// The fixture `Base` once per case of a table: GoogleTest builds it anew for every case.
template <class Base, class Case>
class PerCase : public Base, public ::testing::WithParamInterface<Case>
{
};

// A case's text as a test name: letters and digits kept, anything else '_'.
inline std::string testName(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return text;
}

// The test name of a table case from its `name`.
inline const auto caseName = [](const auto& info) { return testName(info.param.name); };
