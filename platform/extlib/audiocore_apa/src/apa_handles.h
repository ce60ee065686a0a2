// A table of objects by 32-bit id for the library's small entry points: ids count up from 1 and
// are not handed out again while the 32-bit space lasts; a removed id is refused.
#ifndef APA_HANDLES_H
#define APA_HANDLES_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace apa {

template <typename T>
class Handles {
public:
    uint32_t Add(std::unique_ptr<T> obj)
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (next_ == 0 || objs_.size() >= kMax) {
            return 0;
        }
        uint32_t id = next_++;
        objs_.emplace(id, std::shared_ptr<T>(std::move(obj)));
        return id;
    }
    // Held by the caller for the call: a Remove meanwhile frees it after the call.
    std::shared_ptr<T> Get(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = objs_.find(id);
        return it == objs_.end() ? nullptr : it->second;
    }
    bool Remove(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return objs_.erase(id) != 0;
    }

private:
    static constexpr size_t kMax = 256;
    std::mutex mu_;
    std::map<uint32_t, std::shared_ptr<T>> objs_;
    uint32_t next_ = 1;
};

}  // namespace apa

#endif
