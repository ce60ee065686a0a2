// The API tests record what reaches the handlers of "dpCltProc" (every request id but the
// teardown's) through the handler seam.
#ifndef API_SUPPORT_H
#define API_SUPPORT_H

#include <mutex>
#include <vector>

#include "projection_env.h"

namespace projtest {

struct Posted {
    uint32_t id;
    std::vector<uint8_t> body;
};

// Guards PostedList, which the dispatching task fills while the test reads it. Never freed, so it
// outlives tasks that still run at exit.
inline std::mutex &PostedLock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

inline std::vector<Posted> &PostedList()
{
    static std::vector<Posted> *v = new std::vector<Posted>;
    return *v;
}

// Copies the body, since the list is read after the handler has returned. A null body is kept as
// an empty one.
inline uint32_t RecordPosted(uint32_t id, const uint8_t *body, uint32_t len)
{
    std::lock_guard<std::mutex> lock(PostedLock());
    PostedList().push_back({id, body != nullptr ? std::vector<uint8_t>(body, body + len) : std::vector<uint8_t>()});
    return 0u;
}

class ApiTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (uint32_t id = 0; id < PROJECTION_MSG_ID_COUNT; ++id) {
            // The teardown request keeps its real handler; recorded instead, it would not be
            // carried out.
            if (id != PROJECTION_MSG_UNINIT) {
                ProjectionClientSeamSetHandler(id, RecordPosted);
            }
        }
        ClearPosted();
    }
    void TearDown() override
    {
        for (uint32_t id = 0; id < PROJECTION_MSG_ID_COUNT; ++id) {
            // The recorders go before the engine is torn down.
            ProjectionClientSeamSetHandler(id, nullptr);
        }
        EngineTest::TearDown();
    }
    static void ClearPosted()
    {
        std::lock_guard<std::mutex> lock(PostedLock());
        PostedList().clear();
    }
    // Waits until everything posted so far was dispatched and returns it.
    static std::vector<Posted> Drain()
    {
        // Requests are handled in turn, so once the marker is recorded, the earlier ones are too.
        // A test cannot examine this id itself: its own request would end the wait early and be
        // left out of the result.
        const uint32_t marker = PROJECTION_MSG_REFUSE_SHARE;
        EXPECT_EQ(ProjectionClientPostRequest(marker, 0xABCDu, nullptr, 0, 0), 0u);
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(PostedLock());
            for (const Posted &p : PostedList()) {
                if (p.id == marker) {
                    return true;
                }
            }
            return false;
        }));
        std::lock_guard<std::mutex> lock(PostedLock());
        std::vector<Posted> out;
        for (const Posted &p : PostedList()) {
            if (p.id != marker) {
                out.push_back(p);
            }
        }
        // Emptied so that the next call returns only newer requests.
        PostedList().clear();
        return out;
    }
};

}  // namespace projtest

#endif
