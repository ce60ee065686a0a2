// What a test task of the video service's tests received, in arrival order, with a wait for a
// count of messages; shared by the fixtures that boot parts of the service beside test tasks.
#ifndef VIDEO_MASTER_TASK_INBOX_H
#define VIDEO_MASTER_TASK_INBOX_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace video_master_test {

template <typename Item>
class TaskInbox {
public:
    void Add(Item item)
    {
        {
            std::lock_guard<std::mutex> l(lock_);
            items_.push_back(std::move(item));
        }
        cond_.notify_all();
    }
    // Waits (generous bound) until n messages are in; what is there then.
    std::vector<Item> WaitCount(size_t n)
    {
        std::unique_lock<std::mutex> l(lock_);
        (void)cond_.wait_for(l, std::chrono::seconds(30), [&] { return items_.size() >= n; });
        return items_;
    }
    // Waits (same bound) until what is in satisfies the test; what is there then.
    template <typename Pred>
    std::vector<Item> WaitUntil(Pred pred)
    {
        std::unique_lock<std::mutex> l(lock_);
        (void)cond_.wait_for(l, std::chrono::seconds(30), [&] { return pred(items_); });
        return items_;
    }
    std::vector<Item> Items()
    {
        std::lock_guard<std::mutex> l(lock_);
        return items_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(lock_);
        items_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    std::vector<Item> items_;
};

}  // namespace video_master_test

#endif
