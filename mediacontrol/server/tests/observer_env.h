// The server of the observer tests: initialised with the observer plug-in of the tests, its
// device observers attached to the plug-in's media, and the media events it publishes.
#ifndef OBSERVER_ENV_H
#define OBSERVER_ENV_H

#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

#include "media_json.h"
#include "server_env.h"
#include "srvtest_observers.h"
#include "vyra_test_temp_dir.h"

namespace server_test {

class ObserverServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    SrvTestObserverScript &Script() { return *script_; }
    // Raises call on the observers of kind of the media of type from a plug-in thread; the
    // number of observers called.
    int Raise(uint32_t type, uint32_t kind, const std::function<void(Observer<IMedia> &)> &call);
    // Waits until everything published so far has reached the subscriber.
    void Settle();
    // The payloads of every event with this id, in order, as they arrived.
    std::vector<std::vector<uint8_t>> Payloads(int32_t event) const;
    std::vector<std::string> Texts(int32_t event) const { return subscriber_->Texts(event); }
    static MediaJson Parse(const std::string &text);

private:
    vyra::test::TempDir dir_;
    SrvTestObserverScript *script_ = nullptr;
    EventSubscriber *subscriber_ = nullptr;
};

} // namespace server_test

#endif
