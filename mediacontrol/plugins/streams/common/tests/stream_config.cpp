#include "stream_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "media_config.h"
#include "media_sync_callback.h"
#include "scripted_audioctrl.h"
#include "server_env.h"
#include "vyra_test_wait.h"

namespace strm_test {
namespace {

// A listener that notes every change of the keys it watches.
class KeyWatcher : public ConfigListener {
public:
    void OnValueChange(std::string key, std::string value) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(key + "=" + value);
    }
    size_t Count(const std::string &key, const std::string &value)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<size_t>(std::count(seen_.begin(), seen_.end(), key + "=" + value));
    }
    void Watch(const std::string &key)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!watched_.insert(key).second) {
                return;
            }
        }
        MediaConfigAddValueListener(key, *this);
    }

private:
    std::mutex lock_;
    std::vector<std::string> seen_;
    std::set<std::string> watched_;
};

KeyWatcher &Watcher()
{
    static KeyWatcher *watcher = new KeyWatcher(); // lives as long as the configuration client
    return *watcher;
}

} // namespace

void StartConfigAndAudio()
{
    static const bool once = [] {
        server_test::StartConfigService();
        audtest::AudioCtrl::Start();
        return true;
    }();
    (void)once;
}

void SetKey(const std::string &key, const std::string &value)
{
    Watcher().Watch(key);
    const std::string before = MediaConfigGetValue(key);
    const size_t seen = Watcher().Count(key, value);
    ASSERT_EQ(server_test::SetConfig(key, value), 0) << key;
    if (before != value) {
        ASSERT_TRUE(vyra::test::WaitFor([&] { return Watcher().Count(key, value) > seen; }, 10000)) << key;
    }
    // The streams' listeners were told in the same dispatch on the server task.
    SyncCallback barrier;
    barrier.SetCallback([] {});
    barrier.Run();
}

void SetValue(const std::string &key, const std::string &value)
{
    ASSERT_EQ(server_test::SetConfig(key, value), 0) << key;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return MediaConfigGetValue(key) == value; }, 10000)) << key;
}

} // namespace strm_test
