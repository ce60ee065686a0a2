// What the server's fuzz targets share: the log goes nowhere, and the first input byte picks
// what the rest of the input is fed to.
#ifndef SERVER_FUZZ_COMMON_H
#define SERVER_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>

#include "media_logger.h"

// Silences the media-control log once; false for an empty input, which selects nothing.
inline bool ServerFuzzInput(const uint8_t *data, size_t size, uint8_t &mode)
{
    static const bool quiet = [] {
        MediaLogger::LogInit([](MediaLogger::Level, const char *, const char *, int, const char *) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return false;
    }
    mode = data[0];
    return true;
}

#endif
