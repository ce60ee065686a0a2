// Every recvmsg of the test program passes through here, unchanged; the counting thread's are
// counted.
#include "socket_reads.h"

#include <dlfcn.h>
#include <sys/socket.h>

namespace {

thread_local bool t_counting = false;
thread_local uint32_t t_reads = 0;

}  // namespace

extern "C" ssize_t recvmsg(int fd, struct msghdr *msg, int flags)
{
    using Recvmsg = ssize_t (*)(int, struct msghdr *, int);
    static const Recvmsg next = reinterpret_cast<Recvmsg>(dlsym(RTLD_NEXT, "recvmsg"));
    if (t_counting) {
        ++t_reads;
    }
    return next(fd, msg, flags);
}

namespace vyra::test {

ReadCount::ReadCount()
{
    t_reads = 0;
    t_counting = true;
}

ReadCount::~ReadCount()
{
    t_counting = false;
}

uint32_t ReadCount::reads() const
{
    return t_reads;
}

}  // namespace vyra::test
