#include "display_param_group.h"

#include <mutex>
#include <new>

#include "media_logger.h"

namespace {

const char *const kFile = "DisplayParamGroup";

// The one sequence of the library: never reset, shared by all groups.
std::mutex g_sequenceLock;
uint32_t g_sequence = 0;

} // namespace

DisplayParamGroup::DisplayParamGroup() = default;

DisplayParamGroup::~DisplayParamGroup() = default;

uint32_t DisplayParamGroup::NextParamId(uint32_t mediaType)
{
    std::lock_guard<std::mutex> guard(g_sequenceLock);
    uint32_t n = g_sequence + 1;
    uint32_t candidate = (mediaType & 0xFFFF0000u) | (n & 0xFFFFu);
    // At most 65536 ids share the upper bits: a full group cannot hand out another.
    uint32_t tries = 0;
    while (params.count(candidate) != 0 && tries++ <= 0xFFFFu) {
        ++n;
        candidate = (mediaType & 0xFFFF0000u) | (n & 0xFFFFu);
    }
    g_sequence = n;
    return candidate;
}

uint32_t DisplayParamGroup::RequestParamId(uint32_t mediaType)
{
    uint32_t id = NextParamId(mediaType);
    std::unique_ptr<DisplayViewParam> view(new (std::nothrow) DisplayViewParam());
    if (view == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "RequestParamId", kFile, __LINE__, "new view failed!");
        return id;
    }
    params[id] = std::move(view);
    return id;
}

uint32_t DisplayParamGroup::GenerateParamId(uint32_t mediaType)
{
    return NextParamId(mediaType);
}

void DisplayParamGroup::SetParam(uint32_t paramId, const DisplayViewParam &view)
{
    auto found = params.find(paramId);
    if (found == params.end() || found->second == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "SetParam", kFile, __LINE__, "id[%#x] no exist!", paramId);
        return;
    }
    DisplayViewParam &stored = *found->second;
    static_cast<Parameters &>(stored) = static_cast<const Parameters &>(view);
    view.CopyTo(stored);
    UpdatePriority(paramId);
}

void DisplayParamGroup::UpdatePriority(uint32_t paramId)
{
    for (auto &entry : params) {
        if (entry.second == nullptr) {
            continue;
        }
        if (entry.first == paramId) {
            entry.second->priority = 0xFFFFFFFFu;
        } else if (entry.second->priority != 0) {
            --entry.second->priority;
        }
    }
}

bool DisplayParamGroup::CheckParamIdValid(uint32_t paramId) const
{
    return params.count(paramId) != 0;
}

void DisplayParamGroup::FreeParamId(uint32_t paramId)
{
    params.erase(paramId);
}

void DisplayParamGroup::ClearDisplayParam()
{
    params.clear();
}

bool DisplayParamGroup::ComparePriority(const DisplayViewParam &a, const DisplayViewParam &b)
{
    return a.level > b.level || (a.level == b.level && a.priority > b.priority);
}
