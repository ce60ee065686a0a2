// libsoundseal, object interface. The flat interface (soundseal.h) wraps these objects in opaque
// handles; the result codes are the SOUNDSEAL_* codes of that header.
#ifndef SOUNDSEAL_AWM_H
#define SOUNDSEAL_AWM_H

#include <cstdint>
#include <set>
#include <vector>

#include "soundseal.h"

namespace AWM {

// Settings of one stream's watermark. The setters refuse out-of-range values and leave the
// setting as it was.
class SOUNDSEAL_API Config {
public:
    virtual ~Config();
    virtual uint32_t SetLengthTpl(int32_t lengthTpl) = 0;
    virtual uint32_t SetSampleRate(int32_t sampleRate) = 0;
    virtual uint32_t SetLengthPN(int32_t lengthPN) = 0;
    virtual uint32_t SetDelta(double delta) = 0;
    virtual uint32_t SetDeltaTpl(double deltaTpl) = 0;
    virtual uint32_t SetXZ(double xz) = 0;
    virtual uint32_t SetPreAudioCount(int32_t preAudioCount) = 0;
    virtual uint32_t SetLengy(int32_t lengy) = 0;
    virtual uint32_t SetExtendLengy(int32_t extendLengy) = 0;
    virtual uint32_t SetSingleThread(bool singleThread) = 0;
    virtual uint32_t SetTrustRate(double trustRate) = 0;
    virtual uint32_t SetFrequencyDomain(double frequencyDomain) = 0;
};

class SOUNDSEAL_API InterConfig : public Config {
public:
    InterConfig();
    ~InterConfig() override;

    uint32_t SetLengthTpl(int32_t lengthTpl) override;
    uint32_t SetSampleRate(int32_t sampleRate) override;
    uint32_t SetLengthPN(int32_t lengthPN) override;
    uint32_t SetDelta(double delta) override;
    uint32_t SetDeltaTpl(double deltaTpl) override;
    uint32_t SetXZ(double xz) override;
    uint32_t SetPreAudioCount(int32_t preAudioCount) override;
    uint32_t SetLengy(int32_t lengy) override;
    uint32_t SetExtendLengy(int32_t extendLengy) override;
    uint32_t SetSingleThread(bool singleThread) override;
    uint32_t SetTrustRate(double trustRate) override;
    uint32_t SetFrequencyDomain(double frequencyDomain) override;

    uint32_t GetMarkSeed() const { return markSeed_; }
    int32_t GetLengthTpl() const { return lengthTpl_; }
    int32_t GetLengthPN() const { return lengthPN_; }
    int32_t GetPreAudioCount() const { return preAudioCount_; }
    int32_t GetSampleRate() const { return sampleRate_; }
    double GetXZ() const { return xz_; }
    double GetDelta() const { return delta_; }
    double GetDeltaTpl() const { return deltaTpl_; }
    int32_t GetLengy() const { return lengy_; }
    int32_t GetExtendLengy() const { return extendLengy_; }
    bool GetSingleThread() const { return singleThread_; }
    double GetTrustRate() const { return trustRate_; }
    double GetFrequencyDomain() const { return frequencyDomain_; }
    const std::set<int32_t> &GetSupportedSampleRates() const { return supportedSampleRates_; }

private:
    uint32_t markSeed_;
    int32_t lengthTpl_ = 32;
    int32_t lengthPN_ = 4;
    int32_t preAudioCount_ = 4;
    int32_t sampleRate_ = 48000;
    double xz_ = 0.1333;
    double delta_ = 1.0;
    double deltaTpl_ = 0.5;
    int32_t lengy_ = 0;
    int32_t extendLengy_ = 0;
    bool singleThread_ = true;
    double trustRate_ = 0.6;
    double frequencyDomain_ = 1.31;
    std::set<int32_t> supportedSampleRates_;
};

// One stream's watermark: its band map and the history that embedding carries block to block.
class SOUNDSEAL_API WaterMark {
public:
    virtual ~WaterMark();
};

// Null when memory is exhausted.
SOUNDSEAL_API Config *CreateConfig();
SOUNDSEAL_API void DeleteConfig(Config *config);

// messages: 1 to 24 values, each 0 or 1. Null with *rv set to the code on failure.
SOUNDSEAL_API WaterMark *CreateEmbedWatermark(uint32_t *rv, const std::vector<int32_t> &messages,
                                              Config *config);
SOUNDSEAL_API void DeleteEmbedWatermark(WaterMark *watermark);

// Rewrites the block of lengy samples in place; the watermark's history advances.
SOUNDSEAL_API uint32_t Embed(const WaterMark *watermark, int16_t *audio, Config *config);

}  // namespace AWM

#endif
