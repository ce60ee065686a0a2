// The server's registry of client processes and the streams each of them holds.
#ifndef MEDIA_RESOURCE_MANAGER_H
#define MEDIA_RESOURCE_MANAGER_H

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class MediaResourceManager {
public:
    static MediaResourceManager &GetInstance();
    // Records a client process; a repeated registration adds another entry.
    void RegProcess(const std::string &name, uint32_t pid);
    std::vector<std::pair<std::string, uint32_t>> Processes() const;
    void ClearForTest();

private:
    mutable std::recursive_mutex lock_;
    std::vector<std::pair<std::string, uint32_t>> processes_;
};

#endif
