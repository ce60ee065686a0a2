// The encoder side of the main control called as VCTL calls it, with test tasks on the real bus in
// the places of the switch SWHV and the stream processing VSPC (each keeps what it receives and
// gives a carried buffer back) and the conference media control's real tables. Every test ends
// with the pool buffers of type 1 back at their count at its start.
#ifndef VIDEO_MAIN_CTRL_ENC_SIDE_FIXTURE_H
#define VIDEO_MAIN_CTRL_ENC_SIDE_FIXTURE_H

#include <cstdint>
#include <vector>

#include "conf_fixture.h"
#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_internal.h"

namespace enc_side_test {

// One message a test task received: its view and the bytes of a carried buffer.
struct Got {
    JBXV_S_MESSAGE msg;
    std::vector<uint8_t> data;
};

class EncSideTest : public conf_test::ConfTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything the task received since the test began (or the last Clear), after a barrier.
    static std::vector<Got> Received(uint32_t taskIdx);
    static void Clear(uint32_t taskIdx);
    // Encoder stream `stm` enabled with main-stream parameters of the given size and rate, on the
    // local CPU, its port stream - 96.
    static JbxvStmEncInfo *Stream(uint32_t stm, uint32_t width = 1920u, uint32_t height = 1080u, float fr = 30.0f);
    // The stream's port made ready as the encoder's creation leaves it.
    static JbxvEncPortInfo *ReadyPort(uint32_t stm);
    // The u32 word k of a received buffer.
    static uint32_t Word(const Got &g, uint32_t k);

private:
    uint32_t freeAtStart_ = 0u;
};

}  // namespace enc_side_test

#endif
