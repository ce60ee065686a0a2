#include "items.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "service_fixture.h"

namespace insptest {
namespace {

std::mutex g_itemMu;
std::condition_variable g_itemCv;
bool g_released = false;
std::map<std::string, Mode> g_modes;
std::map<std::string, std::vector<std::string>> g_texts;

void Handler(const char *text, uint32_t len, InspectItemResult *result)
{
    const std::string name(result->itemName, strnlen(result->itemName, sizeof(result->itemName)));
    Mode mode = Mode::Final;
    {
        std::unique_lock<std::mutex> lock(g_itemMu);
        g_texts[name].emplace_back(text != nullptr ? std::string(text, strnlen(text, len)) : std::string());
        mode = g_modes[name];
        g_itemCv.notify_all();
        if (mode == Mode::Block) {
            g_itemCv.wait(lock, [] { return g_released; });
        }
    }
    std::strcpy(result->result, mode == Mode::Running ? "running" : "success");
    std::strcpy(result->detail, mode == Mode::Running ? "working" : "ok");
}

}  // namespace

void AddItem(const std::string &name, Mode mode, uint32_t timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(g_itemMu);
        g_modes[name] = mode;
        g_released = false;
    }
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    std::strncpy(item.itemName, name.c_str(), sizeof(item.itemName) - 1u);
    item.handler = Handler;
    item.timeout = timeoutMs;
    ASSERT_EQ(VyraOmInspectRegHandler(&item, 1u), 0);
    // The registration is asynchronous: wait until the registry holds it.
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string &l : LogLines()) {
            if (l.rfind("add inspection in pipeline: [" + name + "] from ", 0) == 0) {
                return true;
            }
        }
        return false;
    }));
}

std::vector<std::string> TextsOf(const std::string &name)
{
    std::lock_guard<std::mutex> lock(g_itemMu);
    return g_texts[name];
}

void ReleaseBlocked()
{
    std::lock_guard<std::mutex> lock(g_itemMu);
    g_released = true;
    g_itemCv.notify_all();
}

bool WaitHandlerEntered(const std::string &name, size_t count)
{
    std::unique_lock<std::mutex> lock(g_itemMu);
    return g_itemCv.wait_for(lock, std::chrono::seconds(10), [&] { return g_texts[name].size() >= count; });
}

void Report(const std::string &name, const char *state, const char *info)
{
    InspectItemResult r;
    inspect::FillResult(&r, name.c_str(), state, info);
    ASSERT_EQ(VyraOmInspectSendResult(&r), 0);
}

std::string Request(const std::string &name, const std::string &extra)
{
    return "{\"name\":\"" + name + "\"" + extra + "}";
}

int AsyncRun(const std::string &name, const std::string &extra)
{
    const std::string text = Request(name, extra);
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.param = text.c_str();
    item.paramLen = static_cast<uint32_t>(text.size() + 1u);
    return VyraOmInspectASyncRequest(&item);
}

InspectItemResult SyncRun(const std::string &text)
{
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.param = text.c_str();
    item.paramLen = static_cast<uint32_t>(text.size() + 1u);
    InspectItemResult result;
    std::memset(&result, 0, sizeof(result));
    EXPECT_EQ(VyraOmInspectSyncRequest(&item, &result), 0);
    return result;
}

int IdleState(const std::string &name)
{
    return VyraOmInspectGetServerState(name.c_str(), static_cast<uint32_t>(name.size() + 1u));
}

}  // namespace insptest
