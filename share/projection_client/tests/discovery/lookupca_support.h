// What the projection-code tests share: a local address list of the test's choosing, the record
// carried by events 2, 0 and 307, and the one event a discover ends with.
#ifndef LOOKUPCA_SUPPORT_H
#define LOOKUPCA_SUPPORT_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_lookup.h"
#include "projection_env.h"

namespace lookupca {

// The computer's IPv4 addresses as the decoding and the lookup see them (the seam's function).
inline std::vector<std::string> &LocalAddrs()
{
    static std::vector<std::string> list;
    return list;
}

inline uint32_t FakeLocalAddrs(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    uint32_t n = 0;
    for (const std::string &a : LocalAddrs()) {
        if (n == count) {
            break;
        }
        std::snprintf(out[n++], CORVALINK_ADDR_TEXT_LEN, "%s", a.c_str());
    }
    return n;
}

inline DiscoverResult RecordOf(const projtest::Event &e)
{
    DiscoverResult rec{};
    if (e.data.size() == sizeof(rec)) {
        std::memcpy(&rec, e.data.data(), sizeof(rec));
    }
    return rec;
}

// Waits for the discover's closing event (2, or 0 for a failure) and checks that it is the only one.
inline projtest::Event DiscoverEnd(int ms = 30000)
{
    using projtest::EventsWithId;
    EXPECT_TRUE(projtest::WaitFor(
        [] {
            return !EventsWithId(CORVALINK_ON_DISCOVER_RESULT).empty() ||
                   !EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty();
        },
        ms));
    projtest::NotifyBarrier();
    std::vector<projtest::Event> out;
    for (const projtest::Event &e : projtest::Events()) {
        if (e.id == CORVALINK_ON_DISCOVER_RESULT || e.id == CORVALINK_ON_ERROR_NOTIFY) {
            out.push_back(e);
        }
    }
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? projtest::Event{} : out[0];
}

}  // namespace lookupca

#endif  // LOOKUPCA_SUPPORT_H
