#pragma once

namespace vexal {
namespace ssl {

struct DOASpectrumPrivate;

// A spectrum over an azimuth grid of numscans points from -180 degrees in steps
// of 360 / numscans, with a search range and a peak search.
class DOASpectrum {
public:
    explicit DOASpectrum(int numscans);
    ~DOASpectrum();
    DOASpectrum(const DOASpectrum&) = delete;
    DOASpectrum& operator=(const DOASpectrum&) = delete;

    int numScans() const;
    float step() const;
    // Nearest grid index of a wrapped azimuth; +180 maps to index 0 (-180).
    int indexOf(float az) const;
    float azimuthAt(int index) const;
    float* azimuths();
    float* values();
    void clear();

    void setRange(float azLow, float azHigh);
    void range(int* azilower, int* aziupper) const;
    void rangeAzimuths(float* azLow, float* azHigh) const;
    // Azimuth of the largest positive value in the range (the lowest index on
    // ties); index 0 when no value there is positive.
    float peak(int* pidx, float* pval) const;

    float valueAt(float az) const;
    int setValueAt(float az, float value);

private:
    DOASpectrumPrivate* pp;
};

}  // namespace ssl
}  // namespace vexal
