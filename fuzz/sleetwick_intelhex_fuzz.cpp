// Intel HEX / ".hexf" image text: reading, the pack summaries and writing back.
#include "core/IntelHex.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const HexReadResult r = parseIntelHex(text);
    if (!r.error.isEmpty())
        return 0;
    hexPackLines(r.pack, 0x1000);
    hexfPackLines(r.pack);
    HexPack pack = r.pack;
    if (!pack.isEmpty())
        moveMainProgramFirst(pack, pack.last().address().toUpper());
    selectHexPack(pack, 0, 0x7fffffff);
    // What was read writes back as text that reads again.
    const HexReadResult again = parseIntelHex(hexPackToText(pack));
    if (!again.error.isEmpty())
        std::abort();
    return 0;
}
