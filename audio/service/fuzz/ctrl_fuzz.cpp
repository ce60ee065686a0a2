// The control task's handler fed with arbitrary headers: the sender check, the read-back rule,
// the choice by sending task and id, forwarding with and without a data block, the engine-event
// record and the recorder must take any header and data without reading past them. There is no
// bus and no engine here: whatever the handler sends or asks of the engine fails at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_service_internal.h"
#include "vyra_os_thread.h"

namespace {

void NoSleep(uint32_t) {}

bool Setup()
{
    AudSvcSetSleep(NoSleep);
    // Without a bus the process name cannot be read, which the service's rule refuses: the
    // user-id rule lets the handlers behind the check be reached.
    AudSerSetSenderCheckMode(AUD_SER_CHECK_UID);
    AudEngineBridgeSetLibrary("/nonexistent/libvyra_audio_engine.so");
    AudioCtrlRecorderCreate();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    // The first 160 bytes are the header up to its data address; the rest is the data block,
    // carried when byte 0 is odd.
    TagMsgBlock h;
    memset(&h, 0, sizeof(h));
    const size_t head = size < offsetof(TagMsgBlock, data) ? size : offsetof(TagMsgBlock, data);
    memcpy(&h, data, head);
    h.uid = OsGetUId();
    std::vector<uint8_t> body(data + head, data + size);
    if (size > 0 && (data[0] & 1u) != 0u && !body.empty()) {
        h.data = body.data();
        h.dataLen = static_cast<uint32_t>(body.size());
    } else {
        h.data = nullptr;
        h.dataLen = 0;
    }
    // An engine-event record carries the address of the service's own copy: the fuzzer must not
    // plant one.
    if (h.data != nullptr && body.size() == sizeof(AudIaeEventCopy)) {
        memset(body.data() + offsetof(AudIaeEventCopy, data), 0, sizeof(void *));
    }
    (void)AudioCtrlMsgHandler(&h);
    return 0;
}
