#pragma once

#include <iosfwd>

namespace vexal {
namespace mode {

// One processing mode: turns one block of interleaved input (microphones, then
// references) into one block of interleaved output.
class ModeInterface {
public:
    virtual ~ModeInterface() {}
    virtual int numMics() const = 0;
    virtual int numRefs() const = 0;
    virtual int numOuts() const = 0;
    // Frames per channel consumed at fsin.
    virtual int inputBlockSize() const = 0;
    // Frames per channel produced at 16 kHz.
    virtual int outputBlockSize() const = 0;
    // Output frames.
    virtual int delay() const = 0;
    virtual void lock(int n, const float* kwlen) = 0;
    virtual void unlock(int n) = 0;
    virtual float look(int n) = 0;
    virtual void setLook(int n, float azimuth) = 0;
    // block is working memory and ends with the output at its start; out, when
    // given and distinct, receives a copy of that output.
    virtual void process(float* block, float* out) = 0;
    virtual float doa(int n) = 0;
    virtual void resetDoa() = 0;
    virtual float volume(int n) = 0;
    virtual float prob(int n) = 0;
    virtual void save(std::ostream& out) = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace mode
}  // namespace vexal
