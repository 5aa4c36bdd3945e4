#pragma once

#include <cstdint>

namespace vexal {

struct Params;
struct VexalImpl;

// The engine: checks a configuration, builds the processing mode it names and
// runs it one block of interleaved input at a time.
class Vexal {
public:
    // input, output: the files the runs will read and write, when known. A dump
    // that is the input, or that is the output or the other dump, is refused
    // before anything is opened for writing.
    explicit Vexal(const char* confPath, const char* input = nullptr, const char* output = nullptr);
    explicit Vexal(const Params& params, const char* input = nullptr, const char* output = nullptr);
    ~Vexal();
    Vexal(const Vexal&) = delete;
    Vexal& operator=(const Vexal&) = delete;

    static const char* version();

    int numMics() const;
    // As configured, before reference merging.
    int numRefs() const;
    int numPilots() const;
    int numIns() const;
    int numOuts() const;
    int fsIn() const;
    int fsOut() const;
    int nbitsIn() const;
    int nbitsOut() const;
    int inputBlockSize() const;
    int outputBlockSize() const;
    int inputBufferSize() const;
    int outputBufferSize() const;
    int inputBufferBytes() const;
    int outputBufferBytes() const;
    // Output frames.
    int delay() const;

    void lock(int n, const float* kwlen);
    void unlock(int n);
    float look(int n);
    void setLook(int n, float azimuth);
    void setPilots(const float* values);

    // in: inputBufferSize floats; out: null or outputBufferSize floats.
    void process(const float* in, float* out);
    // in: inputBufferBytes little-endian integer bytes; out: null or outputBufferBytes.
    void processBytes(const char* in, char* out);

    float doa(int n);
    void resetDoa();
    float volume(int n);
    float prob(int n);
    void save(const char* path);
    void load(const char* path);

    // File runs of the demo program. procTicks is null when timing is off, else it
    // receives the processor-clock ticks spent in process. Return 0, or -97 when a
    // file cannot be opened; an output or dump that is the input file, an output
    // that is a dump, and a file that cannot be read or written, are raised (after
    // the run's own files are closed).
    int runLocalization(const char* input, int64_t* numframesin, int* procTicks);
    int runEnhancement(const char* input, const char* output, int64_t* numframesin, int* procTicks);

    // Flushes and closes the dump files now and raises when one cannot be
    // written. The destructor closes dumps still open, printing such a failure
    // instead: it never raises.
    void closeDumps();

private:
    VexalImpl* pp;
};

}  // namespace vexal
