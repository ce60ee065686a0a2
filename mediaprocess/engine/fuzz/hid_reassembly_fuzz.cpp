// Reports from the projection key through the link's handling: the header move, the message ids
// and the reassembly of stream messages into a real queue. The input is a run of reports, each
// a little-endian u16 length (taken modulo 1025) and that many report bytes. Nothing assembled
// may reach 2048 bytes, and every message passed up is a whole 1024-byte one.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_rtp_pool.h"
#include "hid/usb_control.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void PassedUp(uint32_t type, uint32_t strmNo, void *data)
{
    Check(type == 7 && strmNo == 0 && data != nullptr);
    const uint8_t *m = static_cast<const uint8_t *>(data);
    const uint32_t id = static_cast<uint32_t>(m[0]) | static_cast<uint32_t>(m[1]) << 8;
    Check(id != 0 && id <= HID_MSG_MAX && id != HID_MSG_STREAM_RECV && m[23] == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = FuzzRtpPoolStart("hidfz", 64);
    if (!ready) {
        return 0;
    }
    static USBcontrol *control = [] {
        // The pool's own queue takes what is reassembled.
        (void)OsShmAdvancedActivateQueue(RtpPoolGetId(), 1);
        HidSetNotifyCallback(PassedUp);
        return USBcontrol::GetInstance();
    }();
    const uint32_t queue = RtpPoolGetId();
    StartHidStreamRecv(queue);
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint32_t n = (static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8) % 1025u;
        pos += 2;
        const size_t take = n < size - pos ? n : size - pos;
        uint8_t report[HID_REPORT_LEN] = {};
        std::memcpy(report, data + pos, take);
        pos += take;
        if (take >= HID_PAYLOAD_OFFSET) {
            control->ReadHidDataCallBack(report, static_cast<uint32_t>(take));
        }
        Check(control->ReassemblyLengthForTest() < HID_REASSEMBLY_LEN);
        while (QueueBuffer *buf = RtpQueueReadOne(queue, 0)) {
            Check(buf->len < HID_REASSEMBLY_LEN);
            (void)RtpApiFreeBuffer(buf);
        }
    }
    StopHidStreamRecv(queue);
    return 0;
}
