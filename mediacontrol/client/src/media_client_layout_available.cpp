/*
 * The layouts a screen offers (modes with the views each would show, and user-defined layouts)
 * and the layouts of a three-screen peer, read from the service's JSON into records.
 */
#include <cstring>
#include <string>

#include "media_client_layout_internal.h"

namespace {

void ReleaseModes(VyraMediaAvailableModeInfo *modes, uint32_t count)
{
    if (modes == nullptr) {
        return;
    }
    for (uint32_t i = 0u; i < count; ++i) {
        MediaCliRelease(modes[i].contentInfo);
    }
    MediaCliRelease(modes);
}

void ReleaseAvailable(VyraMediaAvailableLayoutInfo *info)
{
    ReleaseModes(info->availableModeInfo, info->modeCount);
    ReleaseModes(info->userDefineLayout, info->userDefineLayoutCount);
    MediaCliRelease(info);
}

// A count from the service sizes an allocation: it may not claim more elements than its list
// holds (a value that is not a list holds none).
bool CountFitsList(uint32_t count, const MediaJson &list)
{
    return count <= static_cast<uint32_t>(list.Size());
}

bool ReadMode(const MediaJson &j, VyraMediaAvailableModeInfo &m)
{
    if (!j.IsMember("viewCount") || !j.IsMember("mode") || !j.IsMember("contentInfo")) {
        return true;
    }
    const uint32_t views = j["viewCount"].AsUInt();
    if (views == 0u) {
        m.mode = 0u;
        return true;
    }
    const MediaJson &content = j["contentInfo"];
    if (!CountFitsList(views, content)) {
        MEDIA_CLI_ERR("viewCount %u exceeds contentInfo!", views);
        return false;
    }
    m.mode = j["mode"].AsUInt();
    m.isEnable = j["isEnable"].AsBool() ? 1u : 0u;
    m.contentInfo = MediaCliNew<VyraMediaViewInfo>(views);
    if (m.contentInfo == nullptr) {
        MEDIA_CLI_ERR("memory not enough!");
        return false;
    }
    m.viewCount = views;
    for (uint32_t i = 0u; i < views; ++i) {
        if (!MediaCliReadView(content[static_cast<int>(i)]["viewInfo"], m.contentInfo[i])) {
            MEDIA_CLI_ERR("deserialize view info failed!");
            return false;
        }
    }
    return true;
}

// Reads count mode records of list into a new array stored in slot (and its count in slotCount).
bool ReadModes(const MediaJson &list, uint32_t count, VyraMediaAvailableModeInfo *&slot, uint32_t &slotCount,
               const char *failure)
{
    if (!CountFitsList(count, list)) {
        MEDIA_CLI_ERR("count %u exceeds its list!", count);
        MEDIA_CLI_ERR("%s", failure);
        return false;
    }
    slot = MediaCliNew<VyraMediaAvailableModeInfo>(count);
    if (slot == nullptr) {
        MEDIA_CLI_ERR("memory not enough!");
        return false;
    }
    slotCount = count;
    for (uint32_t i = 0u; i < count; ++i) {
        if (!ReadMode(list[static_cast<int>(i)], slot[i])) {
            MEDIA_CLI_ERR("%s", failure);
            return false;
        }
    }
    return true;
}

bool ReadAvailable(const MediaJson &root, VyraMediaAvailableLayoutInfo &info)
{
    if (!root.IsMember("screenId") || !root.IsMember("modeCount") || !root.IsMember("availableModeInfo")) {
        return true;
    }
    info.screenId = root["screenId"].AsUInt();
    const uint32_t modes = root["modeCount"].AsUInt();
    if (modes == 0u) {
        return true;  // user-defined layouts are not read then
    }
    if (!ReadModes(root["availableModeInfo"], modes, info.availableModeInfo, info.modeCount,
                   "deserialize available modeInfo failed!")) {
        return false;
    }
    if (!root.IsMember("userDefineLayoutCount") || !root.IsMember("userDefineLayout")) {
        return true;
    }
    const uint32_t users = root["userDefineLayoutCount"].AsUInt();
    if (users == 0u) {
        MEDIA_CLI_INFO("userDefineLayoutCount == 0");
        return true;
    }
    if (!ReadModes(root["userDefineLayout"], users, info.userDefineLayout, info.userDefineLayoutCount,
                   "deserialize userDefineLayout failed!")) {
        return false;
    }
    MEDIA_CLI_INFO("deserialize user define layout[%d] succ", static_cast<int>(users));
    return true;
}

// The text of a "data" string with the backslashes inside its quoted parts dropped.
std::string Unescape(const std::string &data)
{
    std::string out;
    out.reserve(data.size());
    bool quoted = false;
    for (char c : data) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// A reply text parsed, or false with "json parse failed!".
bool ParseReply(const std::string &text, MediaJson &json)
{
    if (GetJsonValue(text, json) != 0) {
        MEDIA_CLI_ERR("json parse failed!");
        return false;
    }
    return true;
}

// The peer's reply: {"success": 1, "data": a string holding JSON}; inner gets that JSON.
bool ReadEnvelope(const MediaJson &root, bool dataRequired, MediaJson &inner)
{
    if (!root.IsMember("success")) {
        MEDIA_CLI_ERR("getJsonValue failed");
        return false;
    }
    if (root["success"].AsUInt() != 1u) {
        MEDIA_CLI_ERR("parse success failed!");
        return false;
    }
    if (dataRequired && !root.IsMember("data")) {
        MEDIA_CLI_ERR("parse data failed!");
        return false;
    }
    return ParseReply(Unescape(root["data"].AsString()), inner);
}

// Checks a triple-screen reply and opens its envelope into inner: 0; MEDIA_ERR_INVALID_PARAM
// for a missing text or output, or a text that is no JSON; -1 for an envelope without the inner
// JSON.
int OpenEnvelope(const char *text, bool outputPresent, bool dataRequired, MediaJson &inner)
{
    if (text == nullptr || *text == '\0' || !outputPresent) {
        MEDIA_CLI_ERR("param is nullptr!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson reply;
    if (!ParseReply(text, reply)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    return ReadEnvelope(reply, dataRequired, inner) ? 0 : -1;
}

bool ReadTripleEntry(const MediaJson &j, VyraMediaTripleScreenInfo &info)
{
    if (!j.IsMember("layoutMode") || !j.IsMember("layoutViewList")) {
        MEDIA_CLI_ERR("json data is wrong!");
        return false;
    }
    const MediaJson &list = j["layoutViewList"];
    if (!list.IsArray()) {
        MEDIA_CLI_ERR("json layoutViewList is not array!");
        return false;
    }
    info.layoutMode = j["layoutMode"].AsUInt();
    info.viewCount = static_cast<uint32_t>(list.Size());
    for (uint32_t i = 0u; i < info.viewCount && i < VYRA_MEDIA_TRIPLE_VIEW_SLOTS; ++i) {
        info.views[i].viewType = list[static_cast<int>(i)].AsUInt();
    }
    return true;
}

}  // namespace

int MediaCliReadAvailableLayout(const char *text, VyraMediaAvailableLayoutInfo **info)
{
    if (text == nullptr || info == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (!ParseReply(text, json)) {
        return -1;
    }
    auto *record = MediaCliNew<VyraMediaAvailableLayoutInfo>();
    if (record == nullptr) {
        MEDIA_CLI_ERR("memory not enough!");
        return -1;
    }
    const MediaJson &root = json;
    if (!ReadAvailable(root, *record)) {
        MEDIA_CLI_ERR("deserialize available screen failed!");
        ReleaseAvailable(record);
        return -1;
    }
    *info = record;
    return 0;
}

int MediaCliReadTripleScreen(const char *text, VyraMediaTripleScreenInfo *info)
{
    MediaJson inner;
    const int opened = OpenEnvelope(text, info != nullptr, true, inner);
    if (opened == MEDIA_ERR_INVALID_PARAM) {
        return opened;
    }
    if (opened != 0 || !static_cast<const MediaJson &>(inner).IsMember("curLayout") ||
        !ReadTripleEntry(static_cast<const MediaJson &>(inner)["curLayout"], *info)) {
        MEDIA_CLI_ERR("DeserializeTripleScreenInfo failed!");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return 0;
}

int MediaCliReadTripleModes(const char *text, VyraMediaTripleScreenInfo *modes, uint32_t capacity, int *count)
{
    MediaJson inner;
    const int opened = OpenEnvelope(text, modes != nullptr && count != nullptr, false, inner);
    if (opened == MEDIA_ERR_INVALID_PARAM) {
        return opened;
    }
    bool ok = opened == 0;
    const MediaJson &list = static_cast<const MediaJson &>(inner)["supportLayoutList"];
    if (ok && !list.IsArray()) {
        MEDIA_CLI_ERR("  parse supportLayoutList failed!");
        ok = false;
    }
    // The caller's array holds capacity records: a longer list is cut there.
    uint32_t n = ok ? static_cast<uint32_t>(list.Size()) : 0u;
    if (n > capacity) {
        MEDIA_CLI_WARN("supportLayoutList of %u cut to %u!", n, capacity);
        n = capacity;
    }
    for (uint32_t i = 0u; ok && i < n; ++i) {
        ok = ReadTripleEntry(list[static_cast<int>(i)], modes[i]);
    }
    if (!ok) {
        MEDIA_CLI_ERR("DeserializeTripleAvailableModeInfo failed!");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    *count = static_cast<int>(n);
    return 0;
}

extern "C" void VyraMediaFreeAvailableLayoutInfo(VyraMediaAvailableLayoutInfo **info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr || *info == nullptr) {
        MEDIA_CLI_ERR("availableInf is nullptr!");
        return;
    }
    ReleaseAvailable(*info);
    *info = nullptr;
}
