// Counts the socket reads (recvmsg, which the X connection reads with) made by the calling thread
// while a ReadCount lives: what a capture interval spends on the server besides its requests.
#pragma once

#include <cstdint>

namespace vyra::test {

class ReadCount {
public:
    ReadCount();
    ~ReadCount();
    ReadCount(const ReadCount &) = delete;
    ReadCount &operator=(const ReadCount &) = delete;
    uint32_t reads() const;
};

}  // namespace vyra::test
