#pragma once

// Test tool: builds fixed-beamformer files, from steering vectors or by hand.

#include "vexal/blas/ComplexVector.h"
#include "vexal/ssl/Array.h"

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// The file's content: counts, look angles and w(look, mic, bin) as stored
// (look by look, bin by bin, microphone by microphone).
struct BeamformerFile {
    int32_t numlooks = 0;
    int32_t numbins = 0;
    int32_t nummics = 0;
    std::vector<float> angles;
    std::vector<std::complex<float>> weights;  // index (look x numbins + bin) x nummics + mic

    std::complex<float>& weight(int look, int mic, int bin)
    {
        return weights[(static_cast<size_t>(look) * numbins + bin) * nummics + mic];
    }

    // Little-endian bytes of the file.
    std::string bytes() const
    {
        std::string out;
        auto put32 = [&out](const void* p) {
            uint32_t u;
            std::memcpy(&u, p, 4);
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
        };
        put32(&numlooks);
        put32(&numbins);
        put32(&nummics);
        for (const float& a : angles)
            put32(&a);
        for (const std::complex<float>& w : weights) {
            const float re = w.real(), im = w.imag();
            put32(&re);
            put32(&im);
        }
        return out;
    }

    bool write(const std::string& path) const { return writeBytes(path, bytes()); }

    static bool writeBytes(const std::string& path, const std::string& data)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        return std::fclose(f) == 0 && ok;
    }
};

// A table of zero weights for the given looks.
inline BeamformerFile emptyBeamformers(const std::vector<float>& looks, int numbins, int nummics)
{
    BeamformerFile f;
    f.numlooks = static_cast<int32_t>(looks.size());
    f.numbins = numbins;
    f.nummics = nummics;
    f.angles = looks;
    f.weights.assign(looks.size() * static_cast<size_t>(numbins) * nummics, std::complex<float>(0.0f, 0.0f));
    return f;
}

// Delay-and-sum beamformers: w = a / nummics with a the far-field steering vector
// of each look at the centre frequency of each bin (bin k at k x fs / (2 numbins)),
// so that y = w^H x passes a plane wave from the look direction unchanged.
inline BeamformerFile delayAndSum(const vexal::ssl::Array& array, const std::vector<float>& looks, int numbins,
                                  float fs = 16000.0f, float elevation = 0.0f)
{
    const int nummics = array.numElements();
    BeamformerFile f = emptyBeamformers(looks, numbins, nummics);
    vexal::ComplexVector a(nummics);
    for (size_t l = 0; l < looks.size(); ++l) {
        for (int k = 0; k < numbins; ++k) {
            const float freq = static_cast<float>(k) * fs / (2.0f * numbins);
            array.steering(looks[l], elevation, freq, &a);
            for (int m = 0; m < nummics; ++m)
                f.weight(static_cast<int>(l), m, k) =
                    std::complex<float>(a.get(m).re, a.get(m).im) / static_cast<float>(nummics);
        }
    }
    return f;
}

}  // namespace testsupport
