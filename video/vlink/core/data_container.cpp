// The table of named data containers.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "jbxv_data_container.h"

namespace {

struct ContainerTable {
    std::mutex m_classLock;
    std::map<std::string, std::shared_ptr<DataContainer>> m_dataContainerTable;
};

ContainerTable &Table()
{
    static ContainerTable table;
    return table;
}

} // namespace

std::shared_ptr<DataContainer> DataContainer::GetInstance(const std::string &name)
{
    ContainerTable &table = Table();
    std::lock_guard<std::mutex> lock(table.m_classLock);
    std::shared_ptr<DataContainer> &slot = table.m_dataContainerTable[name];
    if (!slot) {
        slot = std::make_shared<DataContainer>();
    }
    return slot;
}

int DataContainer::ReleaseInstance(const std::string &name)
{
    std::shared_ptr<DataContainer> released;
    ContainerTable &table = Table();
    std::lock_guard<std::mutex> lock(table.m_classLock);
    auto it = table.m_dataContainerTable.find(name);
    if (it == table.m_dataContainerTable.end()) {
        return 1;
    }
    released = std::move(it->second);
    table.m_dataContainerTable.erase(it);
    return 0;
}
