// Typed command lines: the kind word, the data and the checked hex bytes.
#include "hci/CommandLine.h"
#include "hci/HexInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const CommandLine parsed = parseCommandLine(line);
    quotedText(line);
    for (const HexInput& hex : {parseHexNumbers(parsed.data), parseHexPairs(parsed.data)}) {
        // Accepted input names at least one byte; refused input names none and says why.
        if (hex.ok == hex.bytes.isEmpty() || hex.ok == !hex.error.isEmpty())
            std::abort();
        if (!hex.ok)
            continue;
        // The bytes written back as pairs read as the same bytes.
        const HexInput again = parseHexPairs(QString::fromLatin1(hex.bytes.toHex(' ')));
        if (!again.ok || again.bytes != hex.bytes)
            std::abort();
    }
    return 0;
}
