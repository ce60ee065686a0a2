// The RTP pool of a fuzz target: a queue map of this process's own with the engine's pool in it,
// made once and removed again (with its named shared memory) when the process ends.
#ifndef FUZZ_RTP_POOL_H
#define FUZZ_RTP_POOL_H

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtp_pool.h"

inline std::string &FuzzRtpPoolPrefix()
{
    static std::string prefix;
    return prefix;
}

inline void FuzzRtpPoolRemove()
{
    RtpPoolDetachServer();
    (void)OsShmAdvancedQueueDeinit(nullptr);
    const std::string &prefix = FuzzRtpPoolPrefix();
    if (DIR *dir = opendir("/dev/shm")) {
        while (dirent *e = readdir(dir)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                shm_unlink((std::string("/") + e->d_name).c_str());
            }
        }
        closedir(dir);
    }
}

// False when the map or the pool cannot be made.
inline bool FuzzRtpPoolStart(const char *tag, uint32_t count)
{
    FuzzRtpPoolPrefix() = tag + std::to_string(getpid());
    const char *map = OsShmAdvancedQueueServerInit(FuzzRtpPoolPrefix().c_str());
    if (map == nullptr || RtpPoolAttachServer(map) != 0) {
        return false;
    }
    RtpPoolCreate(count);
    std::atexit(FuzzRtpPoolRemove);
    return true;
}

#endif
