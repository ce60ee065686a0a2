// Bus messages for the fuzz targets of task handlers. A handler table is a list of the message
// handlers one library registers; the input picks one of them and becomes one message as another
// process would send it: the header fields handlers decide on come from the input, the rest is
// the message's data, in a block of exactly its size so that a read past it is caught.
//
// Layout of an input: handler index (1 byte, modulo the table's size), message id (4 bytes,
// little-endian), sender's uid (4), message kind (1, modulo 3), parameter words 0 and 1 (4 each),
// then the data (none when empty).
#ifndef VYRA_FUZZ_BUS_H
#define VYRA_FUZZ_BUS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyra_os_msg.h"

namespace vyra::fuzz {

using BusHandler = int (*)(TagMsgBlock *msg);

constexpr size_t kBusHeadBytes = 18u;

inline uint32_t BusWord(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// One message as a handler receives it; the data lives as long as the message.
class BusMessage {
public:
    // False when the input is too short to be a message.
    bool From(const uint8_t *input, size_t size, size_t tableSize, size_t *index)
    {
        if (size < kBusHeadBytes || tableSize == 0u) {
            return false;
        }
        std::memset(&msg_, 0, sizeof msg_);
        *index = input[0] % tableSize;
        msg_.msgId = BusWord(input + 1);
        msg_.uid = BusWord(input + 5);
        msg_.msgType = input[9] % 3u;
        msg_.paramNum = 2u;
        msg_.params[0] = BusWord(input + 10);
        msg_.params[1] = BusWord(input + 14);
        std::memcpy(msg_.sendProcName, "fuzz", 5);
        std::memcpy(msg_.sendTaskName, "fuzz", 5);
        std::memcpy(msg_.recvTaskName, "fuzz", 5);
        data_.assign(input + kBusHeadBytes, input + size);
        msg_.dataLen = static_cast<uint32_t>(data_.size());
        msg_.data = data_.empty() ? nullptr : data_.data();
        return true;
    }

    TagMsgBlock *get() { return &msg_; }

private:
    TagMsgBlock msg_{};
    std::vector<uint8_t> data_;
};

// Runs the handler the input picks on the message it makes. The handler may change the data
// (a handler wipes a secret it was sent) but never the message's hold on it.
inline void RunBusHandler(const BusHandler *table, size_t tableSize, const uint8_t *input, size_t size)
{
    BusMessage m;
    size_t index = 0;
    if (!m.From(input, size, tableSize, &index)) {
        return;
    }
    void *const data = m.get()->data;
    const uint32_t length = m.get()->dataLen;
    (void)table[index](m.get());
    if (m.get()->data != data || m.get()->dataLen != length) {
        std::abort();
    }
}

}  // namespace vyra::fuzz

#endif
