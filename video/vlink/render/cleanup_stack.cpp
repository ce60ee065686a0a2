/*
 * Releases resources through stored actions; the destructor runs those that no earlier Run has
 * handled.
 */
#include "dev_render_stream_proxy.h"

CleanupStack::~CleanupStack()
{
    Run();
    m_actions.clear();
}

void CleanupStack::Push(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actions.push_back(std::move(action));
}

void CleanupStack::Run()
{
    // Held while the actions run, so a second caller waits until they finish. An action must not
    // call Push or Run on this stack: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done) {
        return;
    }
    m_done = true;
    while (!m_actions.empty()) {
        std::function<void()> action = std::move(m_actions.back());
        m_actions.pop_back();
        if (action) {
            action();
        }
    }
    m_actions.shrink_to_fit();
}
