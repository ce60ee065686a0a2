// The command tables of the HAL libraries' adapt interfaces: a command's code and the handler of
// its data, and the 32-bit words a command's data holds (read and written without alignment).
#ifndef AUD_HAL_CMD_H
#define AUD_HAL_CMD_H

#include <cstdint>
#include <cstring>

struct AudHalCmdRow {
    uint32_t code;
    uint32_t (*handler)(void *data);
};

inline uint32_t AudHalReadU32(const void *data)
{
    uint32_t v;
    std::memcpy(&v, data, sizeof(v));
    return v;
}

inline void AudHalWriteU32(void *data, uint32_t v)
{
    std::memcpy(data, &v, sizeof(v));
}

#endif
