#pragma once

// Runs voice activity detectors over generated scenes and scores them against
// the scene's activity labels.
#include "SceneRecording.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/vad/VADInterface.h"

#include <vector>

namespace vadtest {

// Analyses the scene in 160-sample blocks; calls visit(block index, spectra).
template <typename Visit>
void forEachBlock(const testsupport::Scene& scene, Visit visit)
{
    vexal::transform::PPFBankAnalyzer analyzer(scene.nummics, 160);
    vexal::ComplexMatrix spectra(scene.nummics, 160);
    const int numblocks = scene.frames / 160;
    for (int b = 0; b < numblocks; ++b) {
        analyzer.analyze(&scene.samples[static_cast<size_t>(b) * 160 * scene.nummics], &spectra);
        visit(b, &spectra);
    }
}

// Output-0 probability of each block.
inline std::vector<float> runDetector(const testsupport::Scene& scene, vexal::mode::VADAlgorithm* vad)
{
    std::vector<float> probs;
    forEachBlock(scene, [&](int, const vexal::ComplexMatrix* x) {
        vad->process(x);
        probs.push_back(vad->prob(0));
    });
    return probs;
}

inline std::vector<float> runDetector(const testsupport::Scene& scene, vexal::vad::VADInterface* vad)
{
    std::vector<float> probs;
    forEachBlock(scene, [&](int, const vexal::ComplexMatrix* x) {
        vad->process(x);
        probs.push_back(vad->binProb(0, 0));
    });
    return probs;
}

struct Rates {
    double accuracy;   // blocks whose decision matches the label
    double detection;  // labelled-active blocks judged speech
    double falseAlarm; // labelled-inactive blocks judged speech
};

// Block t's decision is compared with the label of block t - delay (how late
// the detector says its decision is); the first skip blocks are start-up.
inline Rates rates(const testsupport::Scene& scene, const std::vector<float>& probs,
                   const std::vector<unsigned char>& on, int delay, int skip)
{
    int match = 0, total = 0, active = 0, hits = 0, inactive = 0, alarms = 0;
    for (int t = skip; t < static_cast<int>(probs.size()); ++t) {
        const int b = t - delay;
        if (b < 0)
            continue;
        const bool label = testsupport::Scene::activeShare(on, b, 160) >= 0.5;
        const bool speech = probs[static_cast<size_t>(t)] >= 0.5f;
        ++total;
        match += label == speech;
        if (label) {
            ++active;
            hits += speech;
        } else {
            ++inactive;
            alarms += speech;
        }
    }
    return {total ? double(match) / total : 0.0, active ? double(hits) / active : 0.0,
            inactive ? double(alarms) / inactive : 0.0};
}

}  // namespace vadtest
