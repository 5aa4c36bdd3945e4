// Register ("AT") files: the words from a start address on. The first input
// line is the address cell's text, the rest the file.
#include "core/BootCommands.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int cut = all.indexOf('\n');
    const QString address = cut < 0 ? QStringLiteral("5000") : QString::fromLatin1(all.left(cut));
    const QByteArray content = cut < 0 ? all : all.mid(cut + 1);
    atFileWords(content, address);
    return 0;
}
