#pragma once

#include "core/FlashWorker.h"

#include <QString>

// Sends one erase command on its port and reports ": erase success" or the failed step.
class FlashEraser : public FlashWorker
{
    Q_OBJECT

public:
    explicit FlashEraser(QObject* parent);
    // The dialogue is this class's own: wait for it before this part is gone.
    ~FlashEraser() override { wait(); }
    void setCommand(const QString& text) { command = text; }

private:
    void dialogue() override;

    QString command;
};
