/*
 * The item registry: which process and task run each registered item, and the run of an item
 * as a synchronous request (message 4) to that task.
 */
#ifndef INSPECT_REGISTRY_H
#define INSPECT_REGISTRY_H

#include <map>
#include <shared_mutex>
#include <string>

#include "inspect_common.h"

namespace inspect {

class PipeliningMgr {
public:
    PipeliningMgr() = default;
    virtual ~PipeliningMgr() = default;
    // The first registration of a name keeps its requester. 0.
    virtual uint32_t AddInspection(const std::string &name, const Requester &owner);
    virtual uint32_t DelInspection(const std::string &name);
    virtual uint32_t Reserved4() { return 0u; }
    virtual uint32_t Reserved5() { return 0u; }
    // Runs the item: 0, or 11 (bus), 13 (not registered), 14 (copy), 15 (memory). On 0 the
    // result holds the handler's reply (when it fitted) under the item's name.
    virtual uint32_t GetInspectResult(const ItemRequest &request, InspectResult *result);

private:
    std::shared_mutex lock_;
    std::map<std::string, Requester> items_;
};

}  // namespace inspect

#endif
