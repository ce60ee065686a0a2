// The caller's side of the decoder in tests: allocation callbacks that count blocks and fail on
// demand, and a log callback that keeps every line with its level. pUserData points at the
// TestCallbacks object.
#ifndef H264D_TEST_CALLBACKS_H
#define H264D_TEST_CALLBACKS_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "iqv264d.h"

namespace h264d_test {

struct TestCallbacks {
    int live = 0;
    int mallocs = 0;
    int frees = 0;
    int failAt = -1;  // the mallocFxn call with this index (0-based) fails, once; -1 never
    std::set<void *> blocks;
    std::vector<std::pair<int, std::string>> lines;
    std::vector<void *> forcedAddresses;  // raw blocks handed out first, for alignment tests
    bool wholePages = false;  // every block starts a page, as an allocator that maps pages does

    static void *Malloc(void *user, int32_t size);
    static void Free(void *user, void *p);
    static void Log(void *user, int32_t level, const char *format, ...);

    bool Logged(int level, const std::string &text) const;
    std::string LastLine() const { return lines.empty() ? std::string() : lines.back().second; }
};

}  // namespace h264d_test

#endif
