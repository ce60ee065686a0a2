/*
 * Typed values and named data containers shared by the video engine and the capture graph.
 *
 * The engine gets a container from the library (VyraVideoGetDataContainer) and writes into it
 * directly; the library reads the values back. Both sides compile these templates from this one
 * header, so a value's type id must be the same number in every library: it comes from the trait
 * table below, never from typeid or a hash (those differ between libraries opened apart).
 */
#ifndef JBXV_DATA_CONTAINER_H
#define JBXV_DATA_CONTAINER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/* The type ids of the values the system stores. A type without an entry cannot be stored. */
template <typename T>
struct JbxvAnyTypeId;
template <>
struct JbxvAnyTypeId<uint32_t> {
    static constexpr uint32_t value = 0x2203E8EBu;
};

/* A value of any listed type that knows its type. Copies copy the value. */
class JbxvAny {
public:
    class AnyTypeBase {
    public:
        virtual ~AnyTypeBase() = default;
        virtual uint32_t GetTypeId() const = 0;
        virtual std::shared_ptr<AnyTypeBase> Clone() const = 0;
    };

    template <typename T>
    class AnyTypeDervied : public AnyTypeBase {
    public:
        explicit AnyTypeDervied(const T &value) : m_value(value) {}
        uint32_t GetTypeId() const override { return JbxvAnyTypeId<T>::value; }
        std::shared_ptr<AnyTypeBase> Clone() const override { return std::make_shared<AnyTypeDervied<T>>(m_value); }
        T m_value;
    };

    JbxvAny() = default;
    template <typename T, typename = decltype(JbxvAnyTypeId<T>::value)>
    explicit JbxvAny(const T &value) : m_ptr(std::make_shared<AnyTypeDervied<T>>(value))
    {
    }
    JbxvAny(const JbxvAny &other) : m_ptr(other.m_ptr ? other.m_ptr->Clone() : nullptr) {}
    JbxvAny &operator=(const JbxvAny &other)
    {
        if (this != &other) {
            m_ptr = other.m_ptr ? other.m_ptr->Clone() : nullptr;
        }
        return *this;
    }
    JbxvAny(JbxvAny &&) noexcept = default;
    JbxvAny &operator=(JbxvAny &&) noexcept = default;

    bool IsEmpty() const { return m_ptr == nullptr; }
    template <typename T>
    bool Is() const
    {
        return m_ptr != nullptr && m_ptr->GetTypeId() == JbxvAnyTypeId<T>::value;
    }
    /* The value as T, or null when empty or of another type. */
    template <typename T>
    const T *Get() const
    {
        return Is<T>() ? &static_cast<const AnyTypeDervied<T> *>(m_ptr.get())->m_value : nullptr;
    }

private:
    std::shared_ptr<AnyTypeBase> m_ptr;
};

/* A named set of typed values, keyed by text. The named table of containers lives in the capture
 * graph library; a container stays usable by whoever holds it after it left the table. The
 * engine's configuration path writes while the library's threads read: every setter and reader
 * takes the container's own lock. */
class DataContainer {
public:
    /* The library's table of named containers (not reachable from the engine, which goes through
     * VyraVideoGetDataContainer): the container of that name, made on first request; and its
     * removal from the table, 0 when it was there, 1 when not. */
    static std::shared_ptr<DataContainer> GetInstance(const std::string &name);
    static int ReleaseInstance(const std::string &name);

    /* 0 when stored; 1 when the key holds nothing or a value of another type. */
    template <typename T>
    int SetDataByString(const std::string &key, const T &value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_data.find(key);
        if (it == m_data.end()) {
            m_data.emplace(key, JbxvAny(value));
            return 0;
        }
        if (!it->second.template Is<T>()) {
            return 1;
        }
        it->second = JbxvAny(value);
        return 0;
    }

    /* 0 with the value; 1 when absent or of another type (value unchanged). */
    template <typename T>
    int GetDataByString(const std::string &key, T &value) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_data.find(key);
        if (it == m_data.end()) {
            return 1;
        }
        const T *stored = it->second.template Get<T>();
        if (stored == nullptr) {
            return 1;
        }
        value = *stored;
        return 0;
    }

    std::map<std::string, JbxvAny> m_data;

private:
    mutable std::mutex m_lock;
};

#endif
