// The views of one display, keyed by parameter ids that the group hands out, with the recency
// order that decides which of two competing views is shown. The parameter ids of every group
// of the library come from one sequence, so that no two views of the process share an id.
#ifndef DISPLAY_PARAM_GROUP_H
#define DISPLAY_PARAM_GROUP_H

#include <cstdint>
#include <map>
#include <memory>

#include "display_control_interface.h"
#include "libvyra_mediacontrol_device_display_export.h"

class VYRA_MEDIACONTROL_DEVICE_DISPLAY_API DisplayParamGroup {
public:
    // Ordered by parameter id: the order views were created in, which is the order the engine
    // composes them in (a later view lies above an earlier one it overlaps).
    using Params = std::map<uint32_t, std::unique_ptr<DisplayViewParam>>;

    DisplayParamGroup();
    virtual ~DisplayParamGroup();
    DisplayParamGroup(const DisplayParamGroup &) = delete;
    DisplayParamGroup &operator=(const DisplayParamGroup &) = delete;

    // A new id with the upper 16 bits of mediaType, storing a view with the defaults under it.
    uint32_t RequestParamId(uint32_t mediaType);
    // The id RequestParamId would give, advancing the sequence the same way; stores nothing.
    uint32_t GenerateParamId(uint32_t mediaType);
    // Copies view into the stored one and makes it the most recent; nothing for an unknown id.
    void SetParam(uint32_t paramId, const DisplayViewParam &view);
    void UpdatePriority(uint32_t paramId);
    bool CheckParamIdValid(uint32_t paramId) const;
    void FreeParamId(uint32_t paramId);
    void ClearDisplayParam();
    Params &GetDisplayParams() { return params; }
    const Params &GetDisplayParams() const { return params; }
    void SetParamGroupId(uint32_t groupId) { paramGroupId = groupId; }
    uint32_t GetParamGroupId() const { return paramGroupId; }

    // a outranks b: a higher level, or the same level and set more recently.
    static bool ComparePriority(const DisplayViewParam &a, const DisplayViewParam &b);

private:
    uint32_t NextParamId(uint32_t mediaType);

    Params params;
    uint32_t paramGroupId = 0;
};

#endif
