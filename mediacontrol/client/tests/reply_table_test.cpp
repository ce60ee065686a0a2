// Every call of the transmission and device requests against replies of the exact size, one byte
// more, one byte less, a failure word and a send failure: each call's own convention.
#include <gtest/gtest.h>

#include <functional>

#include "media_client_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

constexpr int kBusCode = static_cast<int>(OS_MSG_ERR_TRANS_TIMEOUT);  // the stopped service

// One row drives one call through up to five replies in turn, and each r field is the return value
// expected at that step. A new row needs an exact reply of at least four bytes, because the test
// cuts its last byte off and may overwrite its first four.
struct ReplyCase {
    const char *name;
    uint32_t id;
    std::function<int()> call;
    Bytes exact;
    int rExact, rPlus1, rMinus1;
    bool hasFailureWord;  // the reply's first word is a result (or value) the call reads
    int rFailureWord;     // with that word -1
    int rSendFail;
};

// The lambdas in the table capture nothing, so the records they fill live at file scope. Rows
// share them and contents carry over from one call to the next, which does no harm because only
// return values are compared.
VyraMediaCamPTZValue g_ptz;
VyraMediaTransmissionParam g_trans;
VyraMediaLocalAddress g_addr;
// Large enough for the longest reply in the table, 17156 bytes for the speaker modes, and for the
// same reply with one byte added.
uint8_t g_big[20000];
const uint8_t g_verify[28] = {1};
const uint32_t g_flow[2] = {1u, 2u};
const uint8_t g_display[48] = {2};

Bytes Repeat(size_t n)
{
    return Bytes(n, 0u);
}

class ReplyTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service::Reset();
        ClearLines();
        SetBusTimeout(0u);
    }
    // The test leaves the service stopped; starting it here gives the next test a running one, and
    // does nothing if it is already up.
    void TearDown() override { Service::Start(); }
};

TEST_F(ReplyTable, EachCallsConvention)
{
    // The rows differ mostly in what they do with a wrong size. Freeing a local address takes five
    // bytes as good and returns 5, but gives -1 for three; the privacy cover refuses both. The
    // byom row folds its word into a bool, so 5 and -1 both come out as 1 and a wrong size as 0.
    const ReplyCase cases[] = {
        {"device id type", DEVICE_TYPE_ID, [] { return static_cast<int>(VyraMediaDeviceIdType(1u)); }, Word(5), 5, 0,
         0, true, -1, 0},
        {"available num", DEVICE_AVAILABLE_NUM, [] { return static_cast<int>(VyraMediaGetAvailableDeviceNum()); },
         Word(5), 5, 0, 0, true, -1, 0},
        {"audio business", AUDIO_BUSINESS_CAP, [] { return VyraMediaGetAudioBusinessIsSupported(2u); }, Word(5), 5, 0,
         0, true, -1, 0},
        {"byom", BYOM_CAP, [] { return VyraMediaGetByomIsSupported() ? 1 : 0; }, Word(5), 1, 0, 0, true, 1, 0},
        {"device control", DEVICE_CONTROL, [] { return VyraMediaDeviceControl(1u, "{}"); }, Word(5), 5, 16010006,
         16010006, true, 16010006, 16010005},
        {"set PTZ", DEVICE_SET_CAMPTZ_VALUE, [] { return VyraMediaSetCamPTZValueAccurate(1u, g_ptz); }, Word(5), 5,
         16010006, 16010006, true, 16010006, 16010005},
        {"verify image", VERIFG_IMAGE, [] { return VyraMediaVerifyImage("/p", g_verify); }, Word(5), 5, -1, -1, true,
         -1, -1},
        {"privacy cover", SET_PRIVACY_COVER, [] { return VyraMediaSetPrivacyCoverState(1u); }, Word(5), 5, -1, -1, true,
         -1, -1},
        {"free local address", FREE_LOCAL_ADDRESS, [] { return VyraMediaFreeLocalAddress(&g_addr); }, Word(5), 5, 5, -1,
         true, -1, -1},
        {"web flow", DISPATCH_MIDSCREEN_FLOW_CONTROL, [] { return VyraMediaRequestFlowByWebServer(g_flow); }, Word(5),
         5, 5, -1, true, -1, -1},
        {"start display", START_STREAMS_DISPLAY, [] { return VyraMediaStartStreamsDisplay(1u, g_display); }, Word(5), 5,
         -1, -1, true, -1, 16010005},
        {"speaker modes", GET_SPEAKER_MODE, [] { return VyraMediaGetSpeakerModeList(g_big); }, Repeat(17156), 0, 0, -1,
         false, 0, kBusCode},
        {"camera cap", CAMERA_CAP, [] { return VyraMediaGetCamCapability(1u, g_big); }, Repeat(1788), 0, -1, -1, false,
         0, kBusCode},
        {"get PTZ", DEVICE_GET_CAMPTZ_VALUE, [] { return VyraMediaGetCamPTZValueAccurate(1u, &g_ptz); }, Repeat(24), 0,
         0, 16010005, false, 0, 16010005},
        {"get transmission", GET_TRANS_PARAM, [] { return VyraMediaGetTransmissionParam(1u, &g_trans); },
         Repeat(3980), 0, 0, -1, true, -1, -1},
        {"local address", REQ_LOCAL_ADDRESS, [] { return VyraMediaRequestLocalAddress(&g_addr, &g_addr); },
         Repeat(120), 0, -1, -1, true, -1, -1},
        {"chr device", CHR_DEVICE_GET_PARAM, [] { return VyraMediaDeviceGetChrParameters(g_big, reinterpret_cast<uint32_t *>(&g_addr)); },
         Repeat(12), 0, 0, 16010006, true, 16010006, 16010005},
    };
    for (const ReplyCase &c : cases) {
        // The extra zero goes at the end, so the leading word is unchanged and only the length can
        // alter the result.
        Bytes plus = c.exact;
        plus.push_back(0u);
        Bytes minus(c.exact.begin(), c.exact.end() - 1);
        Service::Answer(c.id, c.exact);
        EXPECT_EQ(c.call(), c.rExact) << c.name << " exact";
        Service::Answer(c.id, plus);
        EXPECT_EQ(c.call(), c.rPlus1) << c.name << " +1";
        Service::Answer(c.id, minus);
        EXPECT_EQ(c.call(), c.rMinus1) << c.name << " -1";
        if (c.hasFailureWord) {
            Bytes failing = c.exact;
            // Four 0xFF bytes read as -1 in either byte order; the rest of the reply keeps its
            // exact size, so the length check still passes.
            failing[0] = failing[1] = failing[2] = failing[3] = 0xFFu;
            Service::Answer(c.id, failing);
            EXPECT_EQ(c.call(), c.rFailureWord) << c.name << " failure word";
        }
    }
    // Stopping comes after all the replies, since from here on no request finds a receiver. The
    // scripts are still set but nobody reads them, and each call falls back to its send failure
    // value: 0 for the first four rows, the plain bus code for speaker modes and camera cap.
    Service::Stop();
    for (const ReplyCase &c : cases) {
        EXPECT_EQ(c.call(), c.rSendFail) << c.name << " send failure";
    }
}

}  // namespace
