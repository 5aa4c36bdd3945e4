#pragma once

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
class Vector;
namespace bf {

struct StereoAuxIVAPrivate;

// Online auxiliary-function IVA for two channels and two sources: the demixing
// rows come in closed form from the 2 x 2 generalised eigenproblem of the two
// weighted covariances; a row giving more than 30 times microphone 0's energy
// at a point is rejected there.
class StereoAuxIVA {
public:
    static const int NUM_MICS = 2;

    explicit StereoAuxIVA(int numbins);
    // Bytes of state such a core holds.
    static double stateBytes(double numbins);
    ~StereoAuxIVA();
    StereoAuxIVA(const StereoAuxIVA&) = delete;
    StereoAuxIVA& operator=(const StereoAuxIVA&) = delete;

    int numMics() const;
    int numBins() const;
    // type: 3 raw rows, 1 back-projection onto the stronger microphone, else onto the own one.
    void process(float forget, float loading, int type, const ComplexMatrix* datain, ComplexMatrix* dataout);
    void update(float forget, float loading, int type, const Vector* phi, const ComplexMatrix* fxdata);
    const ComplexTensor3* demix() const;
    // The per-point inverse of the demixing matrices; valid until the next update.
    const ComplexTensor3* mixing();

private:
    StereoAuxIVAPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
