/*
 * Callbacks recover the test's object from the user pointer and record what happens in it. Malloc
 * enters heap blocks in a set that Free consults, so addresses supplied by the test are counted
 * but not released here.
 */
#include "test_callbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace h264d_test {

void *TestCallbacks::Malloc(void *user, int32_t size)
{
    auto *self = static_cast<TestCallbacks *>(user);
    const int index = self->mallocs++;
    // Refused calls advance the index too: with failAt 2 the third call fails and the fourth is
    // served.
    if (index == self->failAt) {
        return nullptr;
    }
    void *p = nullptr;
    if (!self->forcedAddresses.empty()) {
        p = self->forcedAddresses.front();
        self->forcedAddresses.erase(self->forcedAddresses.begin());
    } else {
        const size_t page = 4096;
        // aligned_alloc wants a multiple of the alignment, so 5000 bytes become 8192.
        p = self->wholePages ? std::aligned_alloc(page, (static_cast<size_t>(size) + page - 1) / page * page)
                             : std::malloc(static_cast<size_t>(size));
        if (p == nullptr) {
            return nullptr;
        }
        self->blocks.insert(p);
    }
    self->live++;
    return p;
}

void TestCallbacks::Free(void *user, void *p)
{
    auto *self = static_cast<TestCallbacks *>(user);
    self->frees++;
    self->live--;
    if (self->blocks.erase(p) != 0) {
        std::free(p);
    }
}

void TestCallbacks::Log(void *user, int32_t level, const char *format, ...)
{
    auto *self = static_cast<TestCallbacks *>(user);
    char text[512];
    va_list args;
    va_start(args, format);
    // Cuts the text at 511 characters, and Logged compares with the cut text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    self->lines.emplace_back(level, text);
}

bool TestCallbacks::Logged(int level, const std::string &text) const
{
    for (const auto &line : lines) {
        if (line.first == level && line.second == text) {
            return true;
        }
    }
    return false;
}

}  // namespace h264d_test
