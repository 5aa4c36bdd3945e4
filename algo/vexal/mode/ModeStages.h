#pragma once

namespace vexal {
struct Params;
class ComplexMatrix;
namespace aec {
class TDE;
}
namespace bf {
class Fixed;
}
namespace transform {
class PPFBankAnalyzer;
class PPFBankSynthesizer;
}  // namespace transform
namespace mode {

class AECAlgorithm;
class AGCAlgorithm;
class BFAlgorithm;
class DRAlgorithm;
class Decimator;
class HPF;
class NSAlgorithm;
class PFAlgorithm;
class SSLAlgorithm;
class VADAlgorithm;
class VolumeCalculator;

// What a processing chain owns; a mode builds the parts it uses, in its own order.
struct ModeStages {
    // The record the mode answers from: the engine's (not owned) or the mode's copy.
    Params* params = nullptr;
    Params* copy = nullptr;
    // The suppressor is locked and freed ahead of the beamformer.
    bool suppressorFirst = false;
    Decimator* decimator = nullptr;
    HPF* hpf = nullptr;
    aec::TDE* tde = nullptr;
    transform::PPFBankAnalyzer* analyzer = nullptr;
    transform::PPFBankSynthesizer* synthesizer = nullptr;
    bf::Fixed* prebf = nullptr;
    AECAlgorithm* aec = nullptr;
    DRAlgorithm* dr = nullptr;
    VADAlgorithm* vad = nullptr;
    BFAlgorithm* bf = nullptr;
    SSLAlgorithm* ssl = nullptr;
    NSAlgorithm* ns = nullptr;
    PFAlgorithm* pf = nullptr;
    AGCAlgorithm* agc = nullptr;
    VolumeCalculator* meter = nullptr;
    ComplexMatrix* analysisBlock = nullptr;
    ComplexMatrix* micView = nullptr;
    ComplexMatrix* refView = nullptr;
    ComplexMatrix* beamBlock = nullptr;
    ComplexMatrix* nearBlock = nullptr;
    ComplexMatrix* echoBlock = nullptr;
    ComplexMatrix* outBlock = nullptr;
};

}  // namespace mode
}  // namespace vexal
