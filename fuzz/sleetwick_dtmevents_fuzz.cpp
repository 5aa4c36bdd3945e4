// Received Direct Test Mode events and the test-file check of system files.
#include "hci/DtmCodec.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

// Runs the input through the Direct Test Mode helpers three ways: as two-byte events, as an
// answer-picking case whose first byte sets the options, and as a file to be recognised. Broken
// guarantees abort, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 1 < size; i += 2) {
        const quint8 b0 = data[i], b1 = data[i + 1];
        if (dtmValue(b0, b1) > 0x7FFF || (isReportEvent(b0) && isStatusError(b0, b1)))
            std::abort();
        testEventMessage(b0, b1);
        rfReportNumber(rfReportField(int(i / 2)), dtmValue(b0, b1));
    }
    // The answer picking of the RF test: the flags come from the first byte.
    if (size > 0) {
        const QByteArray held(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        const quint8 flags = data[0];
        // Status stands twice so that both low bits, 0 to 3, always index an entry.
        const DtmAnswer kinds[] = {DtmAnswer::Status, DtmAnswer::Report, DtmAnswer::Either, DtmAnswer::Status};
        const DtmAnswer expected = kinds[flags & 3];
        const bool mayBegin = flags & 4;
        std::optional<DtmAnswer> late;
        // Bits 4 and 5 hold 0 for no late answer, else the index plus one: 0x20 gives 2, so
        // kinds[1], Report.
        if (flags & 0x30)
            late = kinds[((flags >> 4) & 3) - 1];
        const DtmPick pick = pickDtmAnswer(held, expected, mayBegin, late, flags & 8);
        if (pick.consumed < 0 || pick.consumed > held.size() ||
            (pick.outcome == DtmPick::Taken) != (pick.answer.size() == 2) ||
            (pick.outcome == DtmPick::Taken && !answersAs(expected, quint8(pick.answer.at(0))) &&
             expected != DtmAnswer::Report) ||
            (pick.outcome == DtmPick::ReportsBegan && !mayBegin))
            std::abort();
    }
    QBuffer file;
    file.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    file.open(QIODevice::ReadOnly);
    isTestSystemFile(&file);
    // The check must leave the read position at the start, so a caller can go on to read the file.
    if (file.pos() != 0)
        std::abort();
    return 0;
}
