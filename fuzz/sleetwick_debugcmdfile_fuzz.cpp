// Command files of the UART debug page.
#include "hci/UartDebugUnits.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer file;
    file.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    file.open(QIODevice::ReadOnly);
    const DebugCommandFile parsed = parseDebugCommandFile(&file);
    // A refused file sends nothing; a hex command always names its bytes.
    if (parsed.errorLine != 0 && !parsed.commands.isEmpty())
        std::abort();
    for (const DebugCommand& command : parsed.commands)
        if (command.waitMs < 0 || (command.hexLog && command.bytes.isEmpty()))
            std::abort();
    return 0;
}
