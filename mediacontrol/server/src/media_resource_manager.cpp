#include "media_resource_manager.h"

MediaResourceManager &MediaResourceManager::GetInstance()
{
    static MediaResourceManager instance;
    return instance;
}

void MediaResourceManager::RegProcess(const std::string &name, uint32_t pid)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    processes_.emplace_back(name, pid);
}

std::vector<std::pair<std::string, uint32_t>> MediaResourceManager::Processes() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return processes_;
}

void MediaResourceManager::ClearForTest()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    processes_.clear();
}
