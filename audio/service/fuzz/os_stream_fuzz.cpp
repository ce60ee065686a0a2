// The records of a stream's shared-memory queue as a client process lays them out: its data, a
// length word and a data offset the client wrote itself, read by the service into the buffers
// its loops offer. A record is copied only whole and from inside its own block; the rest are
// refused, and the queue keeps moving.
//
// Input: byte 0 picks the reader's buffer (1 MiB, the block's size, 100 bytes or bytes 1..2),
// then records of [length word (4, little-endian)][offset (1)][count (2)][count bytes of data].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "streams/audio_stream.h"
#include "vyra_os_queue.h"

namespace {

uint32_t g_queue = 0;
AudOsStream *g_stream = nullptr;

bool Setup()
{
    const std::string name = "aud_osfz_" + std::to_string(getpid());
    if (OsShmAdvancedQueueServerInit(name.c_str()) == nullptr ||
        AudOsStreamServiceClientInit(name.c_str(), static_cast<uint32_t>(name.size() + 1)) != 0) {
        return false;
    }
    OsShmQueueDesc d;
    memset(&d, 0, sizeof(d));
    snprintf(d.name, sizeof(d.name), "cq_fuzz");
    d.sizeClass = 3;
    d.count = 4;
    if (OsShmAdvancedBuffCreateQueue(&d, &g_queue) != 0 || OsShmAdvancedInitQueue(g_queue, "client") != 0 ||
        OsShmAdvancedActivateQueue(g_queue, 1) != 0) {
        return false;
    }
    // The map's shared-memory names go with the process.
    std::atexit([] { (void)OsShmAdvancedQueueDeinit("fuzz"); });
    AudOsStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.extQueId = g_queue;
    g_stream = AudOsStreamOpen(&attr);
    return g_stream != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = Setup();
    if (!ready) {
        std::abort();
    }
    if (size < 3) {
        return 0;
    }
    const uint32_t block = static_cast<uint32_t>(OsShmAdvancedBytes(3));
    static std::vector<uint8_t> reader(1u << 20);
    const uint32_t choices[] = {1u << 20, block, 100u, static_cast<uint32_t>(data[1] | data[2] << 8)};
    const uint32_t bufSize = choices[data[0] % 4u];
    size_t at = 3;
    for (int n = 0; n < 16 && at + 7 <= size; ++n) {
        uint32_t claimed = 0;
        memcpy(&claimed, data + at, 4);
        const uint8_t offset = data[at + 4];
        size_t count = static_cast<size_t>(data[at + 5] | data[at + 6] << 8);
        at += 7;
        count = count < size - at ? count : size - at;
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(g_queue, 0);
        if (b == nullptr) {
            std::abort();  // every record read goes back to the pool
        }
        memcpy(b->data, data + at, count < b->len ? count : b->len);
        at += count;
        b->len = claimed;
        b->offset = offset;
        if (OsShmAdvancedWriteBulkQueue(g_queue, &b, 1) != 0) {
            std::abort();
        }
        const int32_t got = AudOsSreamReadData(g_stream, reader.data(), static_cast<int32_t>(bufSize), 0);
        if (got < 0 || static_cast<uint32_t>(got) > bufSize ||
            (got > 0 && (static_cast<uint32_t>(got) != claimed || claimed > block - offset))) {
            std::abort();
        }
    }
    return 0;
}
