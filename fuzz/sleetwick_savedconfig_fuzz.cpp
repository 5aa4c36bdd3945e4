// Saved configurations of the window's pages: the file read back as an image,
// sequence and several-ports configuration, the sequence planned from its rows,
// and the first line checked as a configuration name.
#include "app/SavedConfig.h"
#include "app/SequencePlan.h"
#include "FuzzFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::ScratchFile scratch("savedconfig");
    const QString path = QString::fromLocal8Bit(scratch.write(data, size));
    const savedconfig::ConfigFile file = savedconfig::readConfigFile(path);
    savedconfig::imageConfigFrom(file);
    savedconfig::multiConfigFrom(file);
    QVector<sequence::RowText> rows;
    for (const savedconfig::SequenceRow& r : savedconfig::sequenceConfigFrom(file).rows)
        rows << sequence::RowText{r.file, r.loop, r.delay};
    sequence::runCount(sequence::plan(rows));

    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString name = QString::fromUtf8(text.left(text.indexOf('\n')));
    savedconfig::nameProblem(name, false);
    savedconfig::nameProblem(name, true);
    return 0;
}
