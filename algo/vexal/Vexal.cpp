/*
 * Runs a multichannel audio engine block by block. An implementation object keeps its own copy of
 * the settings, checks them, builds one processing mode with its buffers, and opens optional dump
 * files. For a block, process reorders the caller's interleaved channels, extracts pilots, may
 * merge references and fade in, lets the mode work, and mutes a non-finite result; processBytes
 * wraps this with sample conversion. The two file runs push whole blocks from a source through
 * process, then print directions or write a sink. Errors travel as C strings, which the catch
 * clauses here depend on when closing files.
 */
#include "vexal/Vexal.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/FullNSMode.h"
#include "vexal/mode/GeneralMode.h"
#include "vexal/mode/MISOMode.h"
#include "vexal/mode/ModeInterface.h"
#include "vexal/mode/MultistreamModeNormalBlock.h"
#include "vexal/mode/TestMode.h"
#include "vexal/mode/TrainMode.h"
#include "vexal/sio/ArkSink.h"
#include "vexal/sio/PCMSink.h"
#include "vexal/sio/PCMSource.h"
#include "vexal/sio/PoolingSink.h"
#include "vexal/sio/TxtSink.h"
#include "vexal/sio/WavSink.h"
#include "vexal/sio/WavSource.h"
#include "vexal/util/Conversions.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace vexal {

namespace {

const char* const kPrefix = "vexal, Vexal";
// Equals the length of Params::chorder, which is indexed by logical channel in the constructor and
// in process.
const int kMaxChannels = 100;

using InputConverter = float (*)(const byte*);
using OutputConverter = void (*)(const float*, byte*, int);

// The last four characters of path, lower-cased, when they start with suffix.
bool hasSuffix(const char* path, const char* suffix)
{
    const size_t len = std::strlen(path);
    if (len < 4)
        return false;
    // suffix must be four lower-case characters, dot included: only the path is lowered, so
    // "A.WAV" matches ".wav".
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(path[len - 4 + i])) != suffix[i])
            return false;
    return true;
}

// Files are compared when both exist, paths made absolute and normal when
// neither does ("o.wav", "./o.wav" and "sub/../o.wav" are one file).
bool sameWrittenFile(const char* a, const char* b)
{
    namespace fs = std::filesystem;
    // The error_code forms return instead of throwing. A path that cannot be examined gets a type
    // that is neither regular nor not_found, and counts as a separate file.
    std::error_code ec;
    const fs::file_type ta = fs::status(a, ec).type();
    const fs::file_type tb = fs::status(b, ec).type();
    if (ta == fs::file_type::regular && tb == fs::file_type::regular)
        return fs::equivalent(a, b, ec);
    // An existing and a missing path cannot be one file, and devices or pipes are let through.
    if (ta != fs::file_type::not_found || tb != fs::file_type::not_found)
        return false;
    auto normal = [](const char* path) {
        std::error_code err;
        const fs::path absolute = fs::absolute(path, err);
        const fs::path resolved = fs::weakly_canonical(absolute, err);
        // weakly_canonical resolves links in the part of the path that exists; if it fails, dots
        // are removed by text alone.
        return err ? absolute.lexically_normal() : resolved;
    };
    return normal(a) == normal(b);
}

}  // namespace

// State behind one Vexal object. It owns the objects its data pointers refer to, except blockData,
// which points into block.
struct VexalImpl {
    // References as they arrive in the caller's frame. copy->numrefs may be smaller after merging,
    // so indexing of the input uses this count and the layout of block uses the copy's.
    int numrefs;
    // Width of the caller's interleaved frame; copy->numins can be smaller when references are
    // merged.
    int numins;
    Params* copy;
    InputConverter inputConverter;
    OutputConverter outputConverter;
    int bytesPerSample;
    // Null when numpilots is below 1, which process and setPilots test.
    Vector* pilots;
    mode::ModeInterface* mode;
    float* inputBuffer;
    float* blockData;
    float* outputBuffer;
    // Blocks still to be faded in; zero or a negative number means no fade.
    int fadeInLeft;
    Vector* block;
    sio::SignalSink* inputDump;
    sio::SignalSink* outputDump;
    long long blocksDone;
    long long stageResets;

    VexalImpl(const Params& p, const char* input, const char* output);
    ~VexalImpl();
    void release();
    sio::SignalSource* openSource(const char* path);
    sio::SignalSink* openSink(int fs, int nbits, int numchs, const char* path);
    void refuseInputAsOutput(const char* input, const char* output) const;
    void refuseSharedWrites(const char* output) const;
    int fadeInBlocks() const;
    int arkBatchRows(int numchs) const;
    int skipCount() const;
    void writeDump(sio::SignalSink** dump, const float* data, int frames);
    void closeDumps(bool quiet);
    mode::ModeInterface* buildMode();
    void recoverNonFinite(float* out);
    void forwardInputFaults(const sio::SignalSource* source);
};

// Checks, builds and opens in an order that later steps rely on: the mode needs the adjusted copy
// and the pilots, the buffers need the mode's block sizes, and an archive dump needs the mode too.
// The pointers start null so that release can clean up after a failure at any step.
VexalImpl::VexalImpl(const Params& p, const char* input, const char* output)
    : numrefs(p.numrefs), numins(p.numins), copy(nullptr), inputConverter(nullptr), outputConverter(nullptr),
      bytesPerSample(0), pilots(nullptr), mode(nullptr), inputBuffer(nullptr), blockData(nullptr),
      outputBuffer(nullptr), fadeInLeft(0), block(nullptr), inputDump(nullptr), outputDump(nullptr),
      blocksDone(0), stageResets(0)
{
    try {
        p.checkBounds();
        // Widened: the counts of a record built in code are not bounded yet.
        const long long needed = static_cast<long long>(p.nummics) + p.numrefs + (p.pilots_as_audio ? p.numpilots : 0);
        // numins may be left at 0 or set too low; it is raised to what the channels need, so 7
        // microphones and 1 reference give 8. A larger value stays, for frames that carry unused
        // channels.
        if (numins < needed)
            numins = needed > INT_MAX ? INT_MAX : static_cast<int>(needed);
        copy = new Params(p);
        copy->numins = numins;
        if (copy->aec_merge_refs) {
            // Each pair of references becomes one channel and an odd one stays alone: 3 references
            // give ceil(1.5) = 2, and numins drops by 3 / 2 = 1. The members numrefs and numins
            // keep the original layout.
            copy->numrefs = static_cast<int>(std::ceil(static_cast<float>(p.numrefs) / 2.0f));
            copy->numins = numins - p.numrefs / 2;
        }
        if (copy->fsout != 16000)
            raiseError(kPrefix, "Unsupported output sample rate: %d, required: 16000", copy->fsout);
        switch (copy->nbitsin) {
        case 16: inputConverter = int16ToFloat; bytesPerSample = 2; break;
        case 24: inputConverter = int24ToFloat; bytesPerSample = 3; break;
        case 32: inputConverter = int32ToFloat; bytesPerSample = 4; break;
        default: raiseError(kPrefix, "Unsupported bits per sample: %d", copy->nbitsin);
        }
        switch (copy->nbitsout) {
        case 16: outputConverter = floatsToInt16Bytes; break;
        case 24: outputConverter = floatsToInt24Bytes; break;
        case 32: outputConverter = floatsToInt32Bytes; break;
        default: raiseError(kPrefix, "Unsupported bits per sample: %d", copy->nbitsout);
        }
        if (copy->numpilots >= 1)
            pilots = new Vector(copy->numpilots);
        // Exact comparison works because a block_size of 0.01 in the file converts to the same
        // float as the literal.
        if (p.block_size != 0.01f && p.block_size != 0.02f && p.block_size != 0.03f && p.block_size != 0.04f)
            raiseError(kPrefix, "Unsupported block size (second): %f, required: 0.01, 0.02, 0.03, or 0.04",
                       p.block_size);
        if (p.nummics <= 0)
            raiseError(kPrefix, "Illegal no. of mic channels: %d", p.nummics);
        if (p.numrefs < 0)
            raiseError(kPrefix, "Illegal no. of reference channels: %d", p.numrefs);
        if (p.numouts <= 0)
            raiseError(kPrefix, "Illegal no. of output channels: %d", p.numouts);
        // A skip no int holds is refused before anything is built.
        skipCount();
        // The channel order has one entry per logical channel and each names a channel of the frame.
        const long long logical =
            static_cast<long long>(p.nummics) + p.numrefs + (p.pilots_as_audio && p.numpilots > 0 ? p.numpilots : 0);
        if (logical > kMaxChannels || numins > kMaxChannels)
            raiseError(kPrefix, "Too many input channels: %lld, at most %d",
                       logical > numins ? logical : static_cast<long long>(numins), kMaxChannels);
        // process indexes the frame with these entries without a further test, so one outside 0 to
        // numins - 1 would read beyond the frame.
        for (int j = 0; j < static_cast<int>(logical); ++j)
            if (p.chorder[j] < 0 || p.chorder[j] >= numins)
                raiseError(kPrefix, "Illegal channel order: chorder[%d] = %d, input channels: %d", j, p.chorder[j],
                           numins);
        mode = buildMode();
        // Sized with the original numins, since processBytes fills frames in the caller's layout
        // before process merges references.
        inputBuffer = new float[static_cast<size_t>(mode->inputBlockSize()) * numins]();
        outputBuffer = new float[static_cast<size_t>(mode->outputBlockSize()) * copy->numouts]();
        fadeInLeft = fadeInBlocks();
        // The mode leaves its output in the block, which may be wider than the input.
        const int inputs = (copy->nummics + copy->numrefs) * mode->inputBlockSize();
        const int outputs = mode->numOuts() * mode->outputBlockSize();
        block = new Vector(inputs > outputs ? inputs : outputs);
        blockData = block->data();
        // Both refusals run before the dumps are opened, so a clash of paths raises before a sink
        // has touched a file.
        refuseInputAsOutput(input, output);
        refuseSharedWrites(output);
        // A null or empty path means no dump. This one takes the caller's frames, hence the
        // original numins.
        if (copy->fe_in_path && copy->fe_in_path[0])
            inputDump = openSink(copy->fsin, copy->nbitsin, numins, copy->fe_in_path);
        if (copy->fe_out_path && copy->fe_out_path[0])
            outputDump = openSink(copy->fsout, copy->nbitsout, copy->numouts, copy->fe_out_path);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so what exists so far is
        // released here.
        release();
        throw;
    }
}

VexalImpl::~VexalImpl()
{
    // The first reset was printed when it happened; the total is added only when there were more.
    if (stageResets > 1)
        std::fprintf(stderr, "vexal, Vexal: Stages reset %lld times for non-finite state\n", stageResets);
    release();
}

// The mode goes before copy, to which it was given a pointer. Pointers are nulled after their
// delete, and dump failures are printed rather than raised, because this also runs in the
// destructor.
void VexalImpl::release()
{
    delete pilots;
    pilots = nullptr;
    delete mode;
    mode = nullptr;
    delete[] inputBuffer;
    inputBuffer = nullptr;
    delete[] outputBuffer;
    outputBuffer = nullptr;
    delete block;
    block = nullptr;
    closeDumps(true);
    delete copy;
    copy = nullptr;
}

namespace {

// Closes a sink whose writing has already failed; that failure is the one reported.
void closeFailed(sio::SignalSink* sink)
{
    try {
        sink->close();
    } catch (const char*) {
    }
}

// Flushes and closes a sink on the way out of a failed run: what it holds is
// kept where it can be, and a further failure is not the one reported.
void finishQuietly(sio::SignalSink* sink)
{
    try {
        sink->flush();
    } catch (const char*) {
    }
    // Reached even when the flush failed, so the sink is closed either way.
    closeFailed(sink);
}

}  // namespace

// A dump whose write fails is closed and dropped before the failure passes on,
// so clean-up does not meet it again.
void VexalImpl::writeDump(sio::SignalSink** dump, const float* data, int frames)
{
    try {
        (*dump)->write(data, frames);
    } catch (const char* text) {
        // Copied first because closeFailed and the delete run before the text is raised again, and
        // its storage need not survive them.
        const std::string failure = text;
        closeFailed(*dump);
        // With the pointer null, process skips this dump from then on.
        delete *dump;
        *dump = nullptr;
        raiseText(failure.c_str());
    }
}

// Flushes, closes and frees both dumps, each whatever the other did. The first
// failure is raised when both are done, or printed when quiet: clean-up must
// never raise.
void VexalImpl::closeDumps(bool quiet)
{
    std::string failure;
    for (sio::SignalSink** sink : {&inputDump, &outputDump}) {
        // A dump that was never opened, was dropped by writeDump or was closed by an earlier call
        // is null.
        if (!*sink)
            continue;
        try {
            (*sink)->flush();
            (*sink)->close();
        } catch (const char* text) {
            if (failure.empty())
                failure = text;
            // The flush may have failed before close was reached, so closing is tried here once
            // more.
            closeFailed(*sink);
        }
        delete *sink;
        *sink = nullptr;
    }
    if (failure.empty())
        return;
    if (quiet)
        std::fprintf(stderr, "%s\n", failure.c_str());
    else
        raiseText(failure.c_str());
}

// Called by the constructor and again by recoverNonFinite, so it draws on nothing but copy and
// pilots, which stay the same objects for the engine's life. pilots may be null. An unknown number
// raises.
mode::ModeInterface* VexalImpl::buildMode()
{
    switch (copy->mode) {
    case 3: return new mode::TestMode(copy);
    case 4: return new mode::GeneralMode(copy, pilots);
    case 5: return new mode::MISOMode(copy, pilots);
    case 6: return new mode::TrainMode(copy, pilots);
    case 7: return new mode::FullNSMode(copy, pilots, true);
    case 8: return new mode::FullNSMode(copy, pilots, false);
    case 9: return new mode::MultistreamModeNormalBlock(copy, pilots, true);
    default: raiseError(kPrefix, "Unknown mode: %d", copy->mode);
    }
}

// A stage whose state has become NaN or infinite would silence every later block:
// the block's output is muted and the processing chain rebuilt from the
// configuration, so every stage starts again from its initial state.
void VexalImpl::recoverNonFinite(float* out)
{
    // The test mode measures its input as it came: a non-finite sample is the
    // fault it reports, and its items must keep what they counted.
    if (copy->mode == 3)
        return;
    // The mode leaves its result in blockData, so the test works even when the caller passed no
    // output buffer.
    const size_t n = static_cast<size_t>(mode->numOuts()) * mode->outputBlockSize();
    bool finite = true;
    for (size_t i = 0; i < n && finite; ++i)
        finite = std::isfinite(blockData[i]);
    if (finite)
        return;
    // Only the first reset prints at once, so a lasting fault does not print for block after
    // block.
    if (++stageResets == 1)
        std::fprintf(stderr, "vexal, Vexal: Processing state not finite, stages reset at block %lld\n",
                     static_cast<long long>(blocksDone));
    std::memset(blockData, 0, sizeof(float) * n);
    if (out)
        std::memset(out, 0, sizeof(float) * n);
    // The pointer is nulled before the rebuild so that release does not delete the old mode a
    // second time if buildMode raises.
    delete mode;
    mode = nullptr;
    mode = buildMode();
}

// The sources replace non-finite samples by 0; the test mode must still fail
// the channels that held them.
void VexalImpl::forwardInputFaults(const sio::SignalSource* source)
{
    auto* test = dynamic_cast<mode::TestMode*>(mode);
    if (!test)
        return;
    // The source counts channels by their place in the frame, the mode by logical order, and
    // chorder translates: with chorder[0] = 5, a fault in input channel 5 marks channel 0.
    for (int j = 0; j < copy->nummics + copy->numrefs; ++j)
        if (source->nonFiniteInChannel(copy->chorder[j]))
            test->markNonFinite(j);
}

int VexalImpl::fadeInBlocks() const
{
    // Truncates: 3 s in blocks of 0.01 s give 300. process calls this again for the length of the
    // ramp.
    return static_cast<int>(copy->init_time / copy->block_size);
}

// Blocks per archive record of numchs channels. A record holds the whole batch
// in memory: it is bounded by its bytes before the count becomes an int.
int VexalImpl::arkBatchRows(int numchs) const
{
    const float rows = std::trunc(copy->train_ark_batch_size / copy->block_size);
    // The negated test refuses NaN as well, before the cast to int. The defaults, 10 s in blocks
    // of 0.01 s, give 1000 rows.
    if (!(rows >= 1.0f))
        raiseError(kPrefix, "train_ark_batch_size shorter than one block: %g, %g",
                   static_cast<double>(copy->train_ark_batch_size), static_cast<double>(copy->block_size));
    const double bytes = static_cast<double>(rows) * numchs * mode->outputBlockSize() * sizeof(float);
    if (bytes > static_cast<double>(kMaxRecordBytes))
        raiseError(kPrefix, "train_ark_batch_size too large: %g s, %g MB per record, at most %lld MB",
                   static_cast<double>(copy->train_ark_batch_size), megabytesOf(bytes), megabytesOf(kMaxRecordBytes));
    return static_cast<int>(rows);
}

// Input frames an enhancement run skips: fsin x train_input_offset in single
// precision, refused where an int cannot hold it.
int VexalImpl::skipCount() const
{
    const float frames = static_cast<float>(copy->fsin) * copy->train_input_offset;
    // -2^31 and 2^31 are exact floats; the first float an int holds no more is 2^31.
    const float lowest = static_cast<float>(INT_MIN);
    // -lowest is one past INT_MAX, hence the strict upper test. At 16000 Hz an offset of 1.5 s
    // gives 24000 frames; a negative result is allowed and makes skipFrames read nothing.
    if (!(frames >= lowest && frames < -lowest))
        raiseError(kPrefix, "train_input_offset out of bounds: %g s at %d Hz, %g frames to skip, allowed %d to %d",
                   static_cast<double>(copy->train_input_offset), copy->fsin, static_cast<double>(frames), INT_MIN,
                   INT_MAX);
    return static_cast<int>(frames);
}

sio::SignalSource* VexalImpl::openSource(const char* path)
{
    if (hasSuffix(path, ".wav")) {
        sio::WavSource* source = new sio::WavSource(path);
        // Kept in locals because the source is deleted before the messages use them.
        const int channels = source->numChannels();
        const int rate = source->sampleRate();
        if (channels != numins || rate != copy->fsin) {
            source->close();
            delete source;
            if (channels != numins)
                raiseError(kPrefix, "No. of input channels not match: %d, %d", channels, numins);
            raiseError(kPrefix, "Input sample rate not match: %d, %d", rate, copy->fsin);
        }
        return source;
    }
    // Other names are opened as PCM, with sample width and channel count taken from the
    // configuration instead of compared with the file.
    return new sio::PCMSource(copy->nbitsin, numins, path);
}

sio::SignalSink* VexalImpl::openSink(int fs, int nbits, int numchs, const char* path)
{
    if (hasSuffix(path, ".wav"))
        return new sio::WavSink(fs, nbits, numchs, path);
    if (hasSuffix(path, ".txt"))
        return new sio::TxtSink(numchs, path);
    // The archive sink needs the mode's block size, so openSink must not be called before
    // buildMode.
    if (hasSuffix(path, ".ark"))
        return new sio::ArkSink(arkBatchRows(numchs), numchs, mode->outputBlockSize(), path);
    return new sio::PCMSink(nbits, numchs, path);
}

// Writing a file that is the input would destroy the recording being read. Files
// are compared, not names: another path, a hard link or a symbolic link to the
// input is the input too. A missing file is none.
void VexalImpl::refuseInputAsOutput(const char* input, const char* output) const
{
    if (!input)
        return;
    const struct {
        const char* what;
        const char* path;
    } writes[] = {{"Output file", output}, {"fe_in_path", copy->fe_in_path}, {"fe_out_path", copy->fe_out_path}};
    for (const auto& w : writes) {
        // With an error_code, equivalent returns false for a missing file instead of throwing.
        std::error_code ec;
        if (w.path && w.path[0] && std::filesystem::equivalent(w.path, input, ec))
            raiseError(kPrefix, "%s is the input file: %s, input %s", w.what, w.path, input);
    }
}

// Two writers of one file would interleave their streams. Only regular files and
// paths not there yet can be one file: devices and FIFOs, /dev/null among them,
// take any number of writers.
void VexalImpl::refuseSharedWrites(const char* output) const
{
    const struct {
        const char* what;
        const char* name;
        const char* path;
    } writes[] = {{"Output file", "output", output},
                  {"fe_in_path", "fe_in_path", copy->fe_in_path},
                  {"fe_out_path", "fe_out_path", copy->fe_out_path}};
    const int count = static_cast<int>(sizeof writes / sizeof writes[0]);
    // Compares each pair once, three in all; a null or empty path writes nothing and is passed
    // over.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (writes[i].path && writes[i].path[0] && writes[j].path && writes[j].path[0] &&
                sameWrittenFile(writes[i].path, writes[j].path))
                raiseError(kPrefix, "%s is the %s file: %s, %s %s", writes[j].what, writes[i].name, writes[j].path,
                           writes[i].name, writes[i].path);
}

Vexal::Vexal(const char* confPath, const char* input, const char* output)
{
    // The local record can go when the constructor ends because VexalImpl keeps its own copy.
    Params params(confPath);
    pp = new VexalImpl(params, input, output);
}

Vexal::Vexal(const Params& params, const char* input, const char* output)
{
    pp = new VexalImpl(params, input, output);
}

Vexal::~Vexal()
{
    delete pp;
}

const char* Vexal::version()
{
    return "2020-01-03";
}

int Vexal::numMics() const
{
    return pp->mode->numMics();
}

int Vexal::numRefs() const
{
    // The unmerged count, as the caller's frames carry it, not copy->numrefs.
    return pp->numrefs;
}

int Vexal::numPilots() const
{
    return pp->copy->numpilots;
}

int Vexal::numIns() const
{
    return pp->numins;
}

int Vexal::numOuts() const
{
    return pp->mode->numOuts();
}

int Vexal::fsIn() const
{
    return pp->copy->fsin;
}

int Vexal::fsOut() const
{
    return pp->copy->fsout;
}

int Vexal::nbitsIn() const
{
    return pp->copy->nbitsin;
}

int Vexal::nbitsOut() const
{
    return pp->copy->nbitsout;
}

int Vexal::inputBlockSize() const
{
    return pp->mode->inputBlockSize();
}

int Vexal::outputBlockSize() const
{
    return pp->mode->outputBlockSize();
}

int Vexal::inputBufferSize() const
{
    // Counts samples, not bytes: frames times channels, the length process expects of its input.
    return inputBlockSize() * pp->numins;
}

int Vexal::outputBufferSize() const
{
    return outputBlockSize() * pp->copy->numouts;
}

int Vexal::inputBufferBytes() const
{
    // Multiplies before dividing, which is exact for 16, 24 and 32 bits: 160 frames of 8 channels
    // at 24 bits take 160 * 8 * 24 / 8 = 3840 bytes.
    return inputBlockSize() * pp->numins * pp->copy->nbitsin / 8;
}

int Vexal::outputBufferBytes() const
{
    return outputBlockSize() * pp->copy->numouts * pp->copy->nbitsout / 8;
}

int Vexal::delay() const
{
    return pp->mode->delay();
}

void Vexal::lock(int n, const float* kwlen)
{
    pp->mode->lock(n, kwlen);
}

void Vexal::unlock(int n)
{
    pp->mode->unlock(n);
}

float Vexal::look(int n)
{
    return pp->mode->look(n);
}

void Vexal::setLook(int n, float azimuth)
{
    pp->mode->setLook(n, azimuth);
}

void Vexal::setPilots(const float* values)
{
    // Does nothing without pilots. When pilots_as_audio is set, process overwrites these values
    // from the input at the next block.
    if (pp->pilots)
        std::memcpy(pp->pilots->data(), values, sizeof(float) * pp->copy->numpilots);
}

// Takes one block of interleaved frames, numins samples each. out may be null, as in
// runLocalization; the output dump is then skipped. A dump that fails to write raises from here.
void Vexal::process(const float* in, float* out)
{
    const Params& p = *pp->copy;
    const int frames = inputBlockSize();
    const int numins = pp->numins;
    // Written as received, before reordering, merging and fading.
    if (pp->inputDump)
        pp->writeDump(&pp->inputDump, in, frames);
    if (p.pilots_as_audio && pp->pilots) {
        // One value per pilot, taken from the block's first frame. Pilots follow the unmerged
        // references in chorder: with 7 microphones and 1 reference, pilot 0 uses chorder[8].
        for (int i = 0; i < p.numpilots; ++i)
            pp->pilots->set(i, in[p.chorder[p.nummics + pp->numrefs + i]]);
    }
    const int channels = p.nummics + p.numrefs;
    float* block = pp->blockData;
    const int* chorder = p.chorder;
    // Pairs are summed without halving. With 5 references, 0 + 1 and 2 + 3 fill two slots and
    // number 4 goes alone into the last one, matching a copy->numrefs of 3.
    if (pp->numrefs > 1 && p.aec_merge_refs) {
        const int merged = pp->numrefs / 2;
        for (int i = 0; i < frames; ++i) {
            const float* frame = in + static_cast<size_t>(i) * numins;
            float* dst = block + static_cast<size_t>(i) * channels;
            for (int j = 0; j < p.nummics; ++j)
                dst[j] = frame[chorder[j]];
            for (int r = 0; r < merged; ++r)
                dst[p.nummics + r] = frame[chorder[p.nummics + 2 * r]] + frame[chorder[p.nummics + 2 * r + 1]];
            if (pp->numrefs % 2)
                dst[channels - 1] = frame[chorder[p.nummics + pp->numrefs - 1]];
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            const float* frame = in + static_cast<size_t>(i) * numins;
            float* dst = block + static_cast<size_t>(i) * channels;
            for (int j = 0; j < channels; ++j)
                dst[j] = frame[chorder[j]];
        }
    }
    if (pp->fadeInLeft > 0) {
        const int n = pp->fadeInBlocks();
        // A linear ramp: with n = 300 the first block gets 0.01 and the last, where fadeInLeft is
        // 1, gets 299 * 0.99 / 300 + 0.01, about 0.9967. n is positive here because fadeInLeft
        // started from the same value.
        const double factor =
            static_cast<double>(n - pp->fadeInLeft) * static_cast<double>(0.99f) / n + static_cast<double>(0.01f);
        BLAS::scale(static_cast<float>(factor), pp->block, pp->block);
        --pp->fadeInLeft;
    }
    pp->mode->process(block, out);
    // Has to come before the output dump, so that the dump receives the muted block.
    pp->recoverNonFinite(out);
    ++pp->blocksDone;
    if (pp->outputDump && out)
        pp->writeDump(&pp->outputDump, out, outputBlockSize());
}

// Converts just the channels that chorder names. Others in inputBuffer keep the 0 they were
// created with, so an input dump shows them as silence. A null out runs the block without
// converting any output.
void Vexal::processBytes(const char* in, char* out)
{
    const Params& p = *pp->copy;
    const byte* src = reinterpret_cast<const byte*>(in);
    const int frames = inputBlockSize();
    const int channels = p.nummics + pp->numrefs;
    const int bps = pp->bytesPerSample;
    for (int i = 0; i < frames; ++i) {
        for (int j = 0; j < channels; ++j) {
            // Counts samples in the caller's layout: frame index 2, 8 channels and entry 3 give 2
            // * 8 + 3 = 19, which is byte 38 at 16 bits.
            const size_t a = static_cast<size_t>(i) * pp->numins + p.chorder[j];
            pp->inputBuffer[a] = pp->inputConverter(src + a * bps);
        }
    }
    // Only the first frame's pilots are converted, since process reads them from there.
    if (p.pilots_as_audio) {
        for (int i = 0; i < p.numpilots; ++i) {
            const size_t a = p.chorder[p.nummics + pp->numrefs + i];
            pp->inputBuffer[a] = pp->inputConverter(src + a * bps);
        }
    }
    process(pp->inputBuffer, out ? pp->outputBuffer : nullptr);
    if (out)
        pp->outputConverter(pp->outputBuffer, reinterpret_cast<byte*>(out), outputBlockSize() * p.numouts);
}

void Vexal::closeDumps()
{
    // Unlike the clean-up in the destructor, this raises a failed flush or close. Later blocks are
    // processed without dumps.
    pp->closeDumps(false);
}

float Vexal::doa(int n)
{
    return pp->mode->doa(n);
}

void Vexal::resetDoa()
{
    pp->mode->resetDoa();
}

float Vexal::volume(int n)
{
    return pp->mode->volume(n);
}

float Vexal::prob(int n)
{
    return pp->mode->prob(n);
}

void Vexal::save(const char* path)
{
    std::ofstream* stream = new std::ofstream(path, std::ios::binary);
    if (!stream->is_open()) {
        // Deleted before the raise, which skips the delete at the end.
        delete stream;
        raiseError(kPrefix, "Cannot open output file: %s", path);
    }
    pp->mode->save(*stream);
    stream->flush();
    stream->close();
    delete stream;
}

void Vexal::load(const char* path)
{
    std::ifstream* stream = new std::ifstream(path, std::ios::binary);
    if (!stream->is_open()) {
        delete stream;
        raiseError(kPrefix, "Cannot open input file: %s", path);
    }
    pp->mode->load(*stream);
    stream->close();
    delete stream;
}

namespace {

// Real-time factor of ticks spent on frames at fs, in single precision.
float realTimeFactor(long ticks, int64_t frames, int fs)
{
    // Below 1 is faster than real time: 0.005 s spent on 160 frames at 16000 Hz, which last 0.01
    // s, gives 0.5.
    const float seconds = static_cast<float>(ticks) / static_cast<float>(CLOCKS_PER_SEC);
    return seconds / (static_cast<float>(frames) / static_cast<float>(fs));
}

// One block through the engine; with timing on, its real-time factor is printed
// and its ticks added to total.
void processTimed(Vexal* engine, const float* in, float* out, bool timing, long* total)
{
    // std::clock counts processor time of the whole process, not elapsed time, so waiting does not
    // show in the factor.
    const clock_t start = std::clock();
    engine->process(in, out);
    if (!timing)
        return;
    const long ticks = static_cast<long>(std::clock() - start);
    std::printf("RTF: %f\n", realTimeFactor(ticks, engine->inputBlockSize(), engine->fsIn()));
    *total += ticks;
}

void printDirections(Vexal* engine)
{
    for (int n = 0; n < engine->numOuts(); ++n)
        std::printf(n ? " %f" : "%f", engine->doa(n));
    std::printf("\n");
}

int clampTicks(long ticks)
{
    // long may be wider than the int that the run methods report, so larger totals stop at
    // INT_MAX.
    return ticks > INT_MAX ? INT_MAX : static_cast<int>(ticks);
}

// Skips frames of the source one at a time; stops early at its end. Returns
// the frames skipped.
int skipFrames(sio::SignalSource* source, float* frame, int count)
{
    // frame needs room for one sample of each input channel. A count of zero or less reads
    // nothing.
    for (int i = 0; i < count; ++i)
        if (source->read(frame, 1) != 1)
            return i;
    return count;
}

}  // namespace

// Processes whole blocks until the source runs short; a partial last block is neither processed
// nor counted. Returns 0, or -97 when the input cannot be opened, in which case numframesin and
// procTicks are not written. Blocks are timed only when procTicks is given.
int Vexal::runLocalization(const char* input, int64_t* numframesin, int* procTicks)
{
    // The input may differ from the one given to the constructor, so it is compared with the dump
    // paths again; there is no output file here.
    pp->refuseInputAsOutput(input, nullptr);
    sio::SignalSource* source;
    try {
        source = pp->openSource(input);
    } catch (const char* text) {
        std::fprintf(stderr, "Cannot open input file: %s, %s\n", input, text);
        return -97;
    }
    const int frames = inputBlockSize();
    float* buffer = new float[inputBufferSize()]();
    // An ssl_forget of exactly 1 prints the directions once after the last block; other values
    // print them after each block.
    const bool perBlock = static_cast<double>(pp->copy->ssl_forget) != 1.0;
    int64_t blocks = 0;
    long total = 0;
    try {
        while (source->read(buffer, frames) == frames) {
            processTimed(this, buffer, nullptr, procTicks != nullptr, &total);
            ++blocks;
            if (perBlock)
                printDirections(this);
        }
    } catch (...) {
        // A dump that could not be written ends the run.
        source->close();
        delete source;
        delete[] buffer;
        throw;
    }
    if (!perBlock)
        printDirections(this);
    // Must follow the last printing, which still reads the directions.
    resetDoa();
    *numframesin = blocks * frames;
    if (procTicks)
        *procTicks = clampTicks(total);
    // Has to run while the source exists, because the source is asked which channels held
    // non-finite samples.
    pp->forwardInputFaults(source);
    source->close();
    delete source;
    delete[] buffer;
    return 0;
}

// Runs train_repeat - 1 passes whose output is discarded, then one pass that is written, on the
// same engine and without a reset in between. Returns 0, or -97 when the input or output cannot be
// opened. A failed write is raised, but only after files and buffers are released.
int Vexal::runEnhancement(const char* input, const char* output, int64_t* numframesin, int* procTicks)
{
    pp->refuseInputAsOutput(input, output);
    pp->refuseSharedWrites(output);
    const Params& p = *pp->copy;
    const int frames = inputBlockSize();
    float* inbuf = new float[inputBufferSize()]();
    float* outbuf = new float[outputBufferSize()]();
    const int skip = pp->skipCount();
    // Blocks per pass: 2 s in blocks of 0.01 s give 200. Zero or a negative number means the whole
    // input.
    const int limit = static_cast<int>(p.train_input_len / p.block_size);
    sio::SignalSource* source = nullptr;
    sio::SignalSink* inner = nullptr;
    sio::SignalSink* sink = nullptr;
    int result = 0;
    int64_t blocks = 0;
    long total = 0;
    // A sink or dump that cannot be written ends the run; its text passes on
    // once the files are closed.
    std::string failure;
    try {
        // With train_repeat 3 this runs twice, with the default 1 not at all. Its blocks go
        // through process, so they reach the dumps too. The source is opened anew for each pass to
        // start from the beginning.
        for (int pass = 1; pass < p.train_repeat && result == 0; ++pass) {
            try {
                source = pp->openSource(input);
            } catch (const char* text) {
                std::fprintf(stderr, "Cannot open input file: %s, %s.\n", input, text);
                result = -97;
                break;
            }
            skipFrames(source, inbuf, skip);
            for (int n = 0; (limit <= 0 || n < limit) && source->read(inbuf, frames) == frames; ++n)
                process(inbuf, outbuf);
            source->close();
            delete source;
            source = nullptr;
        }
        if (result == 0) {
            try {
                source = pp->openSource(input);
            } catch (const char* text) {
                std::fprintf(stderr, "Cannot open input file: %s, %s.\n", input, text);
                result = -97;
            }
        }
        bool first = false;
        int64_t inputFrames = 0;
        if (result == 0) {
            inputFrames = skipFrames(source, inbuf, skip);
            const int read = source->read(inbuf, frames);
            first = read == frames;
            inputFrames += read;
        }
        if (result == 0) {
            try {
                // The pooling sink takes numOuts channels, while the file sink behind it is opened
                // with one.
                if (p.train_out_pooling) {
                    inner = pp->openSink(p.fsout, p.nbitsout, 1, output);
                    sink = new sio::PoolingSink(numOuts(), inner);
                } else {
                    sink = pp->openSink(p.fsout, p.nbitsout, numOuts(), output);
                }
            } catch (const char* text) {
                std::fprintf(stderr, "Cannot open output file: %s, %s.\n", output, text);
                result = -97;
            }
        }
        if (result == 0) {
            // The output stays empty, as asked; the user learns why.
            if (!first && skip > 0)
                std::fprintf(stderr,
                             "%s: train_input_offset leaves no whole block, output empty: %g s, input %g s, %s\n",
                             kPrefix, static_cast<double>(p.train_input_offset),
                             static_cast<double>(inputFrames) / p.fsin, input);
            const int outframes = outputBlockSize();
            // Whole blocks of delay. Dropping that many at the start and running as many extra at
            // the end keeps the output as long as the input: with a delay of 3 blocks and 100
            // read, 97 are written in the first loop and 3 in the second.
            const int flush = delay() / outframes;
            int drop = flush;
            // The first block is already in inbuf, so the loop reads at its end rather than its
            // start.
            for (bool read = first; read; read = source->read(inbuf, frames) == frames) {
                processTimed(this, inbuf, outbuf, procTicks != nullptr, &total);
                if (drop > 0)
                    --drop;
                else
                    sink->write(outbuf, outframes);
                ++blocks;
                if (limit > 0 && blocks >= limit)
                    break;
            }
            // drop carries over from a short input: 2 blocks read with a flush of 3 leave drop at
            // 1, so one block is dropped here and 2 are written. With no block read, all are
            // dropped. These extra blocks count neither in numframesin nor in the timing.
            for (int i = 0; i < flush; ++i) {
                process(inbuf, outbuf);
                if (drop > 0)
                    --drop;
                else
                    sink->write(outbuf, outframes);
            }
            sink->flush();
            sink->close();
        }
    } catch (const char* text) {
        // Copied because closing the sink may raise and catch another text before this one is
        // passed on.
        failure = text;
        if (sink)
            finishQuietly(sink);
    }
    *numframesin = blocks * frames;
    if (procTicks)
        *procTicks = clampTicks(total);
    // Set after a finished written pass and after a failure in the middle of one; discarded passes
    // that ended normally have put it back to null.
    if (source) {
        pp->forwardInputFaults(source);
        source->close();
        delete source;
    }
    delete inner;
    delete sink;
    delete[] inbuf;
    delete[] outbuf;
    // Raised last, when source, sinks and buffers are gone and the counts have been handed to the
    // caller.
    if (!failure.empty())
        raiseText(failure.c_str());
    return result;
}

}  // namespace vexal
