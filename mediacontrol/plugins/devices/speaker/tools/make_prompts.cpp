// Makes the built-in prompt sounds of the speaker: one short WAV file (16-bit PCM, mono,
// 16 kHz) per entry of the sound table, a tone of its own pitch with soft edges, written into
// every sound folder named on the command line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "speaker_sounds.h"

namespace {
constexpr uint32_t kRate = 16000;
// 16000 / 5 gives 3200 samples; the fade below is 160 samples.
constexpr uint32_t kSamples = kRate / 5;  // 200 ms
constexpr uint32_t kFade = kRate / 100;   // 10 ms

// Writes the low byte first, as WAV requires, whatever the byte order of the machine.
void Put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}
// Copies exactly four characters without the terminating zero, so the tag must have at least four.
void Tag(std::vector<uint8_t> &out, const char *tag)
{
    out.insert(out.end(), tag, tag + 4);
}

std::vector<uint8_t> Prompt(uint32_t id)
{
    const double pi = std::acos(-1.0);
    // Id 5 gives 500 Hz. The pitch stays below half the sample rate up to id 192, which gives 7980
    // Hz.
    const double hz = 300.0 + 40.0 * id;
    std::vector<uint8_t> out;
    const uint32_t dataLen = kSamples * 2;
    Tag(out, "RIFF");
    // Counts everything after this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header and 6400 of samples, 6436 in all.
    Put32(out, 36 + dataLen);
    Tag(out, "WAVE");
    Tag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    Tag(out, "data");
    Put32(out, dataLen);
    for (uint32_t i = 0; i < kSamples; ++i) {
        double gain = 0.4;
        if (i < kFade) {
            // Rises from 0 at the first sample to full gain at sample 160; the other branch falls
            // to 1/160 at the last, which avoids clicks.
            gain *= static_cast<double>(i) / kFade;
        } else if (kSamples - i < kFade) {
            gain *= static_cast<double>(kSamples - i) / kFade;
        }
        const auto s = static_cast<int16_t>(std::lround(32767.0 * gain * std::sin(2.0 * pi * hz * i / kRate)));
        Put16(out, static_cast<uint16_t>(s));
    }
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <sound folder>...\n", argv[0]);
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        const std::filesystem::path dir(argv[a]);
        std::error_code ec;
        // An error is not reported here; if the folder is missing, opening the file fails and the
        // check after the write ends the program with 1.
        std::filesystem::create_directories(dir, ec);
        for (const speaker_sounds::BuiltIn &entry : speaker_sounds::kBuiltIns) {
            const std::vector<uint8_t> bytes = Prompt(entry.id);
            std::ofstream file(dir / entry.file, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!file) {
                std::fprintf(stderr, "cannot write %s\n", (dir / entry.file).c_str());
                return 1;
            }
        }
    }
    return 0;
}
