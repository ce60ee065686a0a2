// The parsers of shared-memory requests on any bytes: the first byte picks the request (message
// 24 or a type-1 name), the next four are word 0, the rest is the request data.
#include <cstring>
#include <vector>

#include "cert_shm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5u) {
        return 0;
    }
    TagMsgBlock msg{};
    msg.paramNum = 1u;
    std::memcpy(&msg.params[0], data + 1, sizeof(uint32_t));
    // The bus hands the handler a heap copy of exactly the data length.
    std::vector<uint8_t> copy(data + 5, data + size);
    msg.data = copy.empty() ? nullptr : copy.data();
    msg.dataLen = static_cast<uint32_t>(copy.size());
    if ((data[0] & 1u) != 0u) {
        char name[CERT_SHM_REQ_NAME_LEN];
        uint32_t blockSize = 0;
        (void)cert::ParseCreateShmRequest(&msg, name, &blockSize);
    } else {
        char name[CERT_SHM_NAME_LEN];
        (void)cert::ParseShmNameRequest(&msg, name);
    }
    return 0;
}
