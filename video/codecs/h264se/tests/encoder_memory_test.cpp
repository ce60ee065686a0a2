// A 1080p share's encoder through the real encoder library, deleted: the process's resident
// memory comes back to within a few MiB of what it was before the encoder was made (its reference
// pictures and its library's state are freed and handed back, not kept by the allocator), and an
// encoder made afterwards works as the first did.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "enc_os_adapt.h"
#include "h264se_harness.h"
#include "h264se_screen.h"

namespace {

constexpr uint32_t kMemFps = 30;
constexpr uint32_t kMemPictures = 12;
constexpr double kMemSlackMiB = 10.0;

double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Makes a 1080p screen encoder, feeds it moving pictures, deletes it; the resident memory while
// it ran.
double RunOneEncoder(const Page &page, uint32_t channel)
{
    EngineSide::Get().Reset();
    VyraVideoEncAdaptInfo enc = MakeEncoderRecord(channel, kE2eW, kE2eH, kMemFps, 8192, 0);
    enc.encParam.profile = 66;
    H264SwEncoder *encoder = StartEncoder(enc);
    EXPECT_NE(encoder, nullptr);
    if (encoder == nullptr) {
        return 0;
    }
    double busiest = 0;
    {
        TestPicture pic(kE2eW, kE2eH);
        for (uint32_t n = 0; n < kMemPictures; ++n) {
            Draw(page, pic.frame, n * 7);
            pic.MarkScreen(false);
            HandClock::Get().Advance(1000000000ull / kMemFps);
            EXPECT_EQ(VyraVideoEncOneImage(&enc, &pic.info), 0);
            EXPECT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() == n + 1; }));
            busiest = std::max(busiest, ResidentMiB());
        }
    }
    EXPECT_EQ(EngineSide::Get().Units().size(), size_t(kMemPictures));
    EXPECT_EQ(VyraVideoDeleteEncoder(&enc), 0);
    return busiest;
}

TEST(EncoderMemory, DeletedEncoderHandsItsMemoryBack)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's allocator keeps freed memory mapped and has no call to hand it back";
#endif
    H264SeSeamSetLibrary(nullptr);
    HandClock::Get().Install();
    const Page page;
    // A first encoder settles what stays for the process's life (the library's code, its tables).
    // Measured from a process that has handed back all it freed.
    (void)RunOneEncoder(page, 9);
    const uint32_t releases = EncAdaptReleaseFreedMemory();
    const double before = ResidentMiB();
    const double busiest = RunOneEncoder(page, 10);
    const double after = ResidentMiB();
    // The deletion handed the memory back itself (the call above was the test's own).
    EXPECT_GT(EncAdaptReleaseFreedMemory(), releases + 1);
    EXPECT_GT(busiest, before + kMemSlackMiB) << "an encoder this small shows nothing";
    EXPECT_LT(after, before + kMemSlackMiB) << "before " << before << " MiB, running " << busiest << " MiB, after "
                                         << after << " MiB";
}

} // namespace
