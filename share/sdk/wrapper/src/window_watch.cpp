/*
 * Follows one shared window on a thread of its own. Start gives the thread a Run, Body queries the
 * window, reports a screen change and waits, until the window is gone or a flag is cleared, and
 * Stop clears the run flag and waits for done. Start and Stop take no lock around thread_ and
 * run_, so the caller must not let them overlap.
 */
#include "window_watch.h"

#include <chrono>
#include <utility>

namespace corvalink::wrapper {

namespace {
constexpr const char *kSource = "WindowsShareServiceController";
}

ShareWindowWatch::ShareWindowWatch(std::shared_ptr<Shared> shared, Hooks hooks)
    : shared_(std::move(shared)), hooks_(std::move(hooks))
{
}

ShareWindowWatch::~ShareWindowWatch()
{
    Stop();
}

bool ShareWindowWatch::Running() const
{
    return thread_.joinable();
}

void ShareWindowWatch::Body(std::shared_ptr<Run> run, std::shared_ptr<Shared> shared, Hooks hooks,
                            VyraDeskWindow window)
{
    // done is set under the lock so that the wait in Stop cannot miss it; both ways out of Body
    // call this.
    auto finish = [&] {
        std::lock_guard<std::mutex> guard(run->lock);
        run->done = true;
        run->ended.notify_all();
    };
    hooks.log(3, kSource, "start thread");
    if (!run->run.load() || !shared->sharingWindow.load()) {
        finish();
        return;
    }
    VyraDeskWatch *watch = nullptr;
    (void)VyraDeskWatchOpen(window, &watch);
    bool gone = false;
    for (;;) {
        VyraDeskWindowState state{};
        int32_t onPrimary = 0;
        // A watch that cannot be opened or queried counts as a closed window, so sharing stops.
        if (watch == nullptr || VyraDeskWatchQuery(watch, &state, &onPrimary) != VYRA_DESK_OK || !state.exists ||
            !state.visible) {
            gone = true;
            break;
        }
        bool primary = onPrimary != 0;
        if (primary != shared->onPrimary.load()) {
            hooks.log(3, kSource,
                      Format("screenType=%d, isPrimyScreen=%d", shared->onPrimary.load() ? 1 : 0, primary ? 1 : 0));
            shared->onPrimary.store(primary);
            hooks.log(3, kSource, "need reset display screen");
            hooks.setDisplayScreen(primary ? 0 : 1);
        }
        if (!run->run.load() || !shared->sharingWindow.load()) {
            break;
        }
        (void)VyraDeskWatchWait(watch, kWatchWaitMs);
        if (!run->run.load() || !shared->sharingWindow.load()) {
            break;
        }
    }
    VyraDeskWatchClose(watch);
    if (gone) {
        hooks.log(3, kSource, "wnd close,stop capture");
        hooks.stopSharing();
    }
    finish();
}

bool ShareWindowWatch::Start(VyraDeskWindow window)
{
    Stop();
    // A new Run for each thread: one left behind by an earlier Stop keeps its own cleared flag and
    // cannot be revived by this start.
    run_ = std::make_shared<Run>();
    try {
        thread_ = std::thread(Body, run_, shared_, hooks_, window);
    } catch (...) {
        hooks_.log(1, kSource, "thread start fail");
        run_.reset();
        return false;
    }
    return true;
}

void ShareWindowWatch::Stop()
{
    if (run_) {
        run_->run.store(false);
    }
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Stopped from its own StopSharing call: it ends by itself right after.
        thread_.detach();
        return;
    }
    hooks_.log(3, kSource, "close thread");
    bool ended;
    {
        std::unique_lock<std::mutex> guard(run_->lock);
        ended = run_->ended.wait_for(guard, std::chrono::milliseconds(joinMs_), [&] { return run_->done; });
    }
    if (ended) {
        thread_.join();
        hooks_.log(3, kSource, "close thread ok");
    } else {
        hooks_.log(1, kSource, "close thread over 3s");
        // A std::thread that is still joinable when it is destroyed or assigned to ends the
        // process, so it is detached here.
        thread_.detach();
    }
}

}  // namespace corvalink::wrapper
