#pragma once

#include "app/Dorvek.h"
#include "ChipSimHarness.h"

#include "../unit/SleetwickTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A window in a fresh working folder whose port list offers the simulator's link.
class WindowOnSim
{
public:
    explicit WindowOnSim(const std::vector<std::string>& simOptions = {})
        : sim(simOptions), previousDir(QDir::currentPath()), savedTimeout(replyTimeout),
          savedPorts(qgetenv("SLEETWICK_EXTRA_PORTS")), portsWereSet(qEnvironmentVariableIsSet("SLEETWICK_EXTRA_PORTS"))
    {
        ensureApplication();
        QDir::setCurrent(folder.path());
        qputenv("SLEETWICK_EXTRA_PORTS", QByteArray::fromStdString(sim.link()));
        window.reset(new Dorvek);
        window->toolHelper.interactive = false;  // messages must not open modal boxes
        rxBuffer.clear();
    }
    ~WindowOnSim()
    {
        window.reset();
        rxBuffer.clear();
        operationBusy = false;
        replyTimeout = savedTimeout;
        QDir::setCurrent(previousDir);
        // Programs that later tests start inherit the variable: it names this chip no more.
        if (portsWereSet)
            qputenv("SLEETWICK_EXTRA_PORTS", savedPorts);
        else
            qunsetenv("SLEETWICK_EXTRA_PORTS");
    }
    QString link() const { return QString::fromStdString(sim.link()); }

    // The log lines written while `step` ran.
    template <class Step>
    QStringList linesDuring(Step step)
    {
        const int before = window->ui.logger->toPlainText().size();
        step();
        return window->ui.logger->toPlainText().mid(before).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    chipsim::ChipSim sim;
    QTemporaryDir folder;
    QString previousDir;
    quint16 savedTimeout;
    QByteArray savedPorts;
    bool portsWereSet;
    std::unique_ptr<Dorvek> window;
};
