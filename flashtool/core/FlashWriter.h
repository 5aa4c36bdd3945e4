#pragma once

#include "core/FlashPack.h"
#include "core/FlashWorker.h"

// Downloads its own copy of an image pack on its port, then writes the pack's
// registers; reports ": write success" or the failed step.
class FlashWriter : public FlashWorker
{
    Q_OBJECT

public:
    explicit FlashWriter(QObject* parent);
    // The dialogue is this class's own: wait for it before this part is gone.
    ~FlashWriter() override { wait(); }
    void setPack(const FlashPack& copy) { pack = copy; }

private:
    void dialogue() override;
    // Reports `failure` when `result` is not 0; true when the dialogue goes on.
    bool step(int result, const char* failure);

    FlashPack pack;
};
