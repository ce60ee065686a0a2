// What the voice-processing debug commands share: the text output and its formatting.
#ifndef AUDS_APA_DBG_INTERNAL_H
#define AUDS_APA_DBG_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "iae_api.h"

namespace apadbg {

inline void Out(const std::string &text)
{
    AudioDebugSend(0u, nullptr, text.c_str());
}

template <typename... A> std::string Fmt(const char *format, A... args)
{
    char buf[512];
    (void)std::snprintf(buf, sizeof(buf), format, args...);
    return buf;
}

} // namespace apadbg

extern "C" {
int32_t AudApaDbgGetMaecStatus(uint32_t argc, char **argv, void *reserved1, void *reserved2);
int32_t AudApaDbgGetMaecInfo(uint32_t argc, char **argv, void *reserved1, void *reserved2);
}

#endif // AUDS_APA_DBG_INTERNAL_H
