// Pages of the cast-client list as a device may send them, and the JSON getters on whatever
// parses. What must hold: the list only grows by what a page lists, every stored name is
// terminated inside its field, both permission copies agree, and a page that says "status": 1
// leaves the list complete.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "projection_client_internal.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        return ProjectionClientTcpInit() == 0u;
    }();
    Check(ready);
    // The device's text check comes first, as on the reader thread.
    const uint32_t len = static_cast<uint32_t>(size);
    const char *text = reinterpret_cast<const char *>(data);
    if (!ProjectionClientCheckJsonText(text, len)) {
        Check(size == 0 || size > PROJECTION_JSON_TEXT_MAX || std::memchr(data, 0, size) == nullptr);
        return 0;
    }
    CastClientList *list = ProjectionClientTcpCastList();
    size_t before = 0;
    bool wasComplete = false;
    {
        std::lock_guard<std::mutex> guard(list->lock);
        before = list->clients.size();
        wasComplete = list->complete;
    }
    (void)ProjectionClientNotifyCastClientList(text, len);

    Json::Value root;
    // The device's pages are read strictly (no comments, no repeated keys): the same here.
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::string errs;
    const bool parsed = [&] {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        return reader->parse(text, text + std::strlen(text), &root, &errs);
    }();
    std::lock_guard<std::mutex> guard(list->lock);
    size_t listed = 0;
    if (parsed && root.isObject() && root["clients"].isArray()) {
        listed = root["clients"].size();
    }
    Check(list->clients.size() <= (wasComplete ? 0u : before) + listed || list->clients.size() == before);
    for (const CastClientInfo &c : list->clients) {
        Check(std::memchr(c.clientName, 0, sizeof(c.clientName)) != nullptr);
        Check(c.castAuthValue == c.castAuthValueCopy);
    }
    if (parsed && root.isObject() && root.isMember("count") && root["status"].isIntegral() &&
        root["status"].asLargestInt() == 1) {
        Check(list->complete);
    }
    if (parsed) {
        uint32_t v = 0;
        char buf[16];
        (void)ProjectionClientJsonGetInt(root, "count", 5u, &v);
        (void)ProjectionClientJsonGetBool(root, "status", 6u, &v);
        if (ProjectionClientJsonGetString(root, "clientName", 10u, buf, sizeof(buf)) == 0u) {
            Check(std::memchr(buf, 0, sizeof(buf)) != nullptr);
        }
    }
    return 0;
}
