// What the decoder tests share: decoder configurations sent as VCODEC messages, received frames
// sent to VDECSTM, a null render sink in the OS video layer's slot, the test clock, and the
// decoders a test created (deleted again at its end).
#ifndef VIDEO_CODEC_DEC_TEST_SUPPORT_H
#define VIDEO_CODEC_DEC_TEST_SUPPORT_H

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "codec_task_fixture.h"
#include "jbxv_codec_dec_ctrl.h"

namespace codec_task_test {

// North codec types whose slots hold the test plug-in: H.264 software (slot 1), H.265 software (3).
constexpr uint32_t kNorthH264 = 0u;
constexpr uint32_t kNorthH265 = 4u;
constexpr uint32_t kSlotH264 = 1u;
constexpr uint32_t kSlotH265 = 3u;
constexpr uint32_t kOsPort = 7u;
constexpr uint32_t kOutValue = 9u;

// What the render graph was handed.
struct SinkCall {
    uint32_t port;
    uint32_t value;
    uint32_t codecType;
    uint32_t frameRate;
    uint32_t inPort;
    uint32_t imgNo;
    const void *picture; // what the render graph was handed
};
std::vector<SinkCall> SinkCalls();

// A decoder configuration: display output, FEC capability 1, 1280x720 at 30.
JbxvDecProcCfg DecCfg(uint32_t decNo, uint32_t proto = 2u);
// Sends the configuration in a type-1 buffer as message id (create 0x6001, update 0x600B).
void SendCfg(uint16_t msgId, const JbxvDecProcCfg &cfg);
// Creates through VCODEC; the test's end deletes it.
void CreateDec(const JbxvDecProcCfg &cfg);
void DeleteDec(uint32_t decNo);

struct FrameHead {
    uint32_t decNo;
    uint32_t frameId = 0u;
    uint32_t tsDiff = 3000u;
    uint32_t frameNo = 1u;
    uint16_t spsLen = 0u;
    uint16_t ppsLen = 0u;
    uint16_t vpsLen = 0u;
    uint32_t frameSeq = 0u;
};
// One received frame in a type-5 buffer to VDECSTM over the bus, waiting until it was handled.
void SendFrame(const FrameHead &head, const std::vector<uint8_t> &frame);
// The same message built in a type-5 buffer, for direct calls of the handler.
JBXV_S_MESSAGE FrameMsg(const FrameHead &head, const std::vector<uint8_t> &frame);

int DecCalls(uint32_t slot, int kind);
// The test clock (ms), installed by the fixture.
void SetNow(uint32_t ms);
uint32_t Now();

class DecCtrlTest : public CodecTaskTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace codec_task_test

#endif
