// The room-device peer's ultrasonic signal, made by the peer's own generator (its own tones,
// filter and libfec's check bytes), against the engine's detector: the detector reads the peer's
// code from every window, and the peer's 84 bits are the engine's own for the same code. A code
// the peer would not announce gives no signal.
#include "room_peer_ultra.h"
#include "ultra_code_internal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char *const kCodes[] = {"00000000", "ZZZZZZZZ", "A1B2C3D4", "QWERTY12", "BAAAAAAB"};

TEST(UltraPeerSignal, PeerBitsAreTheEngineBits)
{
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    for (const char *code : kCodes) {
        const std::vector<uint8_t> peer = roompeer::UltraBits(code);
        ASSERT_EQ(peer.size(), static_cast<size_t>(ULTRA_BITS)) << code;
        uint8_t bits[ULTRA_BITS];
        ultra::UltraCodeToBits(code, bits);
        ultra::UltraAddParityBits(bits);
        ultra::UltraRsCheckBits(&rs, bits);
        EXPECT_EQ(std::vector<uint8_t>(bits, bits + ULTRA_BITS), peer) << code;
    }
}

TEST(UltraPeerSignal, DetectorReadsThePeersCodeAtAnyCut)
{
    std::mt19937 rng(181);
    for (const char *code : kCodes) {
        const std::vector<int16_t> period = roompeer::UltraPeriod(code, 0.5);
        ASSERT_EQ(period.size(), static_cast<size_t>(ULTRA_PERIOD_SAMPLES)) << code;
        for (int n = 0; n < 20; ++n) {
            const size_t cut = n == 0 ? 0u : rng() % period.size();
            std::vector<int16_t> window(period.size());
            for (size_t i = 0; i < window.size(); ++i) {
                window[i] = period[(i + cut) % period.size()];
            }
            char heard[ULTRA_CODE_SIZE] = {'x'};
            ASSERT_EQ(0, UltraCodeDetect(window.data(), ULTRA_PERIOD_SAMPLES, heard, ULTRA_CODE_SIZE))
                << code << " cut at " << cut;
            EXPECT_STREQ(code, heard) << "cut at " << cut;
        }
    }
}

TEST(UltraPeerSignal, NoSignalForACodeOutsideTheAlphabet)
{
    for (const char *code : {"abcdefgh", "A1B2C3D", "A1B2C3D45", "A1B2-3D4"}) {
        EXPECT_TRUE(roompeer::UltraPeriod(code, 0.5).empty()) << code;
        EXPECT_TRUE(roompeer::UltraBits(code).empty()) << code;
    }
}

}  // namespace
