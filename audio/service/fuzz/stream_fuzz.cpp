// The control task's stream requests fed with arbitrary parameters and data blocks: channel
// creation and deletion, codecs and capabilities, queues, start and stop, the projection code
// and the queries must read nothing outside the block they were given. There is no bus, no
// queue map and no engine: answers fail, queues cannot be made and streams do not open.
//
// Input: byte 0 picks the request, bytes 1..2 the sub id, 3..6 param1, 7..10 param2, byte 11
// bit 0 whether the rest travels as the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stream_release.h"
#include "streams/audio_stream.h"

namespace {

void NoSleep(uint32_t) {}

const uint16_t kIds[] = {85, 156, 157, 161, 82, 162, 83, 158, 159, 146, 149, 150, 151, 160, 147, 148, 152,
                         155, 153, 154, 25, 75, 76, 132, 22, 23, 179, 180, 181, 138};

bool Setup()
{
    AudSvcSetSleep(NoSleep);
    AudStreamSetTimeSeam(NoSleep, nullptr);
    AudEngineBridgeSetLibrary("/nonexistent/libvyra_audio_engine.so");
    return true;
}

uint32_t Word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    if (size < 12) {
        return 0;
    }
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.udwTaskID = TASKIDX_API;
    m.uwMsgID = kIds[data[0] % (sizeof(kIds) / sizeof(kIds[0]))];
    m.uwSubMsgID = static_cast<uint16_t>(data[1] | (data[2] << 8));
    std::vector<uint8_t> body(data + 12, data + size);
    const bool withData = (data[11] & 1u) != 0u && !body.empty();
    if (withData) {
        m.sdwParam1 = reinterpret_cast<intptr_t>(body.data());
        m.sdwParam2 = static_cast<int32_t>(body.size());
    } else {
        m.sdwParam1 = static_cast<int32_t>(Word(data + 3));
        m.sdwParam2 = static_cast<int32_t>(Word(data + 7));
    }
    TagMsgBlock h;
    memset(&h, 0, sizeof(h));
    AudSerPlaceMsg(&m, &h, AUD_MSG_TYPE_POSTED, withData);
    if (withData) {
        h.data = body.data();
        h.dataLen = static_cast<uint32_t>(body.size());
    }
    // A few channels first, so that the requests find records in use.
    (void)AudioStreamCreate(0, 0);
    (void)AudioStreamCreate(0, 1);
    (void)AudioStreamCreate(1, (data[11] >> 1) & 1u);
    AudSvcMsgHandler handler = AudioFindApiHandler(m.uwMsgID);
    if (handler != nullptr) {
        handler(&h);
    }
    ReleaseStreamRecords();
    return 0;
}
