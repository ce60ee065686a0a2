// Settings, message values and audio blocks from the input, through the object and the flat
// interface: whatever the values, every call returns a code and nothing reads or writes outside
// its buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fftw_transform.h"
#include "soundseal.h"
#include "soundseal_awm.h"

namespace {

// A read cursor over the input bytes, which it borrows and doesn't copy. Reads past the end yield
// 0 instead of failing, so a short input still decodes into a full set of values.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Any bit pattern can come out, so a double may be NaN, infinite or denormal. A value that
    // straddles the end keeps its real leading bytes and gets zeros for the rest.
    template <typename T>
    T Value()
    {
        T v{};
        uint8_t raw[sizeof(T)] = {};
        for (uint8_t &b : raw) {
            b = Byte();
        }
        std::memcpy(&v, raw, sizeof(T));
        return v;
    }
    bool Empty() const { return pos_ >= size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// The first byte picks one of twelve setters, the next bytes its argument. The remainder of a
// signed value keeps its sign, so negative settings are tried too: case 0 passes -39 to 39, case 6
// -21 to 21.
void ApplySetter(AWM::Config *c, Input &in)
{
    const uint8_t op = in.Byte();
    switch (op % 12) {
    case 0: c->SetLengthTpl(in.Value<int32_t>() % 40); break;
    case 1: c->SetSampleRate(in.Value<int32_t>()); break;
    case 2: c->SetLengthPN(in.Value<int8_t>()); break;
    case 3: c->SetDelta(in.Value<double>()); break;
    case 4: c->SetDeltaTpl(in.Value<double>()); break;
    case 5: c->SetXZ(in.Value<double>()); break;
    case 6: c->SetPreAudioCount(in.Value<int8_t>() % 22); break;
    // Gives 90 to 509, a little beyond both ends of the 100 to 500 set at the start of a run.
    case 7: c->SetLengy(90 + in.Value<uint16_t>() % 420); break;
    case 8: c->SetExtendLengy(in.Value<int32_t>() % 17000); break;
    case 9: c->SetSingleThread((in.Byte() & 1) != 0); break;
    case 10: c->SetTrustRate(in.Value<double>()); break;
    default: c->SetFrequencyDomain(in.Value<double>()); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static soundseal_test::FftwTransform fft;
    Input in(data, size);
    AWM::Config *config = AWM::CreateConfig();
    auto *settings = dynamic_cast<AWM::InterConfig *>(config);
    if (settings == nullptr) {
        return 0;
    }
    settings->SetLengy(100 + in.Value<uint16_t>() % 401);
    const int setters = in.Byte() % 8;
    for (int i = 0; i < setters; ++i) {
        ApplySetter(config, in);
    }

    // 0 to 25 bits, so the empty message and counts on both sides of 24 occur.
    const size_t count = in.Byte() % 26;
    std::vector<int32_t> bits(count);
    for (int32_t &b : bits) {
        const uint8_t v = in.Byte();
        // Bytes 250 to 255 become -6 to -1; the lower ones give their lowest bit.
        b = v < 250 ? (v & 1) : static_cast<int8_t>(v);  // now and then a value that is refused
    }
    uint32_t rv = 0;
    AWM::WaterMark *mark = AWM::CreateEmbedWatermark(&rv, bits, config);

    // The flat creation with the same values (it takes only 24).
    CAWM_ConfigHandle *flatConfig = CAWM_CreateConfig();
    Config_SetLengy(flatConfig, 480);
    int flatRv = 0;
    std::vector<int> flatBits(bits.begin(), bits.end());
    CAWM_WaterMarkHandle *flatMark =
        CAWM_CreateWaterMark(&flatRv, flatBits.empty() ? nullptr : flatBits.data(), static_cast<int>(flatBits.size()),
                             flatConfig);

    // The length is read after the setters ran, since it sizes the transform.
    if (mark != nullptr && settings->GetExtendLengy() > 0) {
        fft.SetSize(settings->GetExtendLengy());
        FftMethods methods = fft.Methods();
        CAWM_RegisterFFTMethod(&methods);
        for (int block = 0; block < 3 && !in.Empty(); ++block) {
            // Now and then the configuration changes under the mark.
            if ((in.Byte() & 7) == 0) {
                ApplySetter(config, in);
                // The transform must follow a changed frame length before the next block is
                // embedded.
                if (settings->GetExtendLengy() > 0) {
                    fft.SetSize(settings->GetExtendLengy());
                }
            }
            // Sized anew for each block, because a setter may have changed the block length; an
            // access past that length then leaves the allocation.
            std::vector<int16_t> audio(static_cast<size_t>(settings->GetLengy() > 0 ? settings->GetLengy() : 1));
            for (int16_t &s : audio) {
                s = in.Value<int16_t>();
            }
            AWM::Embed(mark, audio.data(), config);
        }
    }
    if (flatMark != nullptr) {
        // The loop above may have left another size; 9600 is 20 times the 480 samples configured
        // for this mark.
        fft.SetSize(9600);
        FftMethods methods = fft.Methods();
        CAWM_RegisterFFTMethod(&methods);
        std::vector<int16_t> audio(480);
        for (int16_t &s : audio) {
            s = in.Value<int16_t>();
        }
        CAWM_Embed(flatMark, audio.data(), flatConfig);
    }
    CAWM_DeleteWaterMark(flatMark);
    CAWM_DeleteConfig(flatConfig);
    AWM::DeleteEmbedWatermark(mark);
    AWM::DeleteConfig(config);
    return 0;
}
