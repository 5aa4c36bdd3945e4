// Batch CSV lists: loading, the line texts, the register words of each entry and
// a line selection typed over the loaded lines.
#include "core/BatchCsv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const CsvLoadResult r = parseBatchCsv(text);
    for (int i = 0; i < r.lines.size(); ++i) {
        csvLineText(r.lines[i], i + 1);
        for (const CsvEntry& e : r.lines[i]) {
            bool macInvalid = false;
            csvEntryWords(e, &macInvalid);
        }
    }
    // The first line of the input doubles as a typed selection.
    const QString selection = QString::fromLatin1(text.left(text.indexOf('\n')));
    parseLineNumbers(selection, r.lines.size());
    return 0;
}
