// The node registry: instances keyed by a u32 id, each entry tagged with the class that made it.
// A second creation under an id gives the registered instance when the class matches and nothing
// when it does not; lookups as another class find nothing, lookups as the base find any.
#ifndef VLINK_INSTANCE_MANAGER_H
#define VLINK_INSTANCE_MANAGER_H

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "jbxv_data_container.h"

// Each creatable class names its tag: static constexpr uint32_t kTypeTag, distinct per class.
// Instances are destroyed through Base::DestroyInstance, which may finish work of the whole object
// before its destructors run.
template <typename Base>
class InstanceManager {
public:
    struct InstanceEntry {
        JbxvAny key;
        uint32_t typeTag;
        std::shared_ptr<Base> instance;
    };

    InstanceManager() = default;
    ~InstanceManager() { Clear(); }
    InstanceManager(const InstanceManager &) = delete;
    InstanceManager &operator=(const InstanceManager &) = delete;

    template <typename T>
    std::optional<std::shared_ptr<Base>> CreateInstance(const uint32_t &key, const uint32_t &arg)
    {
        static_assert(std::is_base_of<Base, T>::value, "registered classes derive from the base");
        std::lock_guard<std::mutex> lock(m_instanceLock);
        std::list<InstanceEntry> &list = m_instanceTable[key];
        for (InstanceEntry &entry : list) {
            if (KeyEquals(entry, key)) {
                if (entry.typeTag == T::kTypeTag) {
                    return entry.instance;
                }
                return std::nullopt;
            }
        }
        T *object = new (std::nothrow) T(arg);
        if (object == nullptr) {
            return std::nullopt;
        }
        std::shared_ptr<Base> instance(static_cast<Base *>(object), &Base::DestroyInstance);
        list.push_back(InstanceEntry{JbxvAny(key), T::kTypeTag, instance});
        ++m_instanceCount;
        return instance;
    }

    template <typename T>
    std::optional<std::shared_ptr<T>> GetInstance(const uint32_t &key)
    {
        std::lock_guard<std::mutex> lock(m_instanceLock);
        auto it = m_instanceTable.find(key);
        if (it == m_instanceTable.end()) {
            return std::nullopt;
        }
        for (InstanceEntry &entry : it->second) {
            if (KeyEquals(entry, key)) {
                if (std::is_same<T, Base>::value || entry.typeTag == TagOf<T>()) {
                    return std::static_pointer_cast<T>(entry.instance);
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // 0 when an entry was removed; 1 when none was registered. The instance goes when its last
    // holder lets go, never under the registry lock.
    int DeleteInstance(const uint32_t &key)
    {
        std::shared_ptr<Base> dropped;
        std::lock_guard<std::mutex> lock(m_instanceLock);
        auto it = m_instanceTable.find(key);
        if (it == m_instanceTable.end()) {
            return 1;
        }
        return EraseKeyInList(key, it->second, dropped);
    }

    uint32_t Count()
    {
        std::lock_guard<std::mutex> lock(m_instanceLock);
        return m_instanceCount;
    }

    // Empties the registry; the instances are released after the lock.
    void Clear()
    {
        std::unordered_map<uint32_t, std::list<InstanceEntry>> copy;
        {
            std::lock_guard<std::mutex> lock(m_instanceLock);
            copy.swap(m_instanceTable);
            m_instanceCount = 0;
        }
        copy.clear();
    }

private:
    template <typename T>
    static constexpr uint32_t TagOf()
    {
        if constexpr (std::is_same<T, Base>::value) {
            return 0;
        } else {
            return T::kTypeTag;
        }
    }

    static bool KeyEquals(const InstanceEntry &entry, uint32_t key)
    {
        const uint32_t *stored = entry.key.template Get<uint32_t>();
        return stored != nullptr && *stored == key;
    }

    int EraseKeyInList(uint32_t key, std::list<InstanceEntry> &list, std::shared_ptr<Base> &dropped)
    {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (KeyEquals(*it, key)) {
                dropped = std::move(it->instance);
                list.erase(it);
                --m_instanceCount;
                return 0;
            }
        }
        return 1;
    }

    std::unordered_map<uint32_t, std::list<InstanceEntry>> m_instanceTable;
    std::mutex m_instanceLock;
    uint32_t m_instanceCount = 0;
};

#endif
