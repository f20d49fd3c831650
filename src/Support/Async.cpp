#include "Support/Async.hpp"

#include <algorithm>
#include <climits>

namespace plivar {

GioError::GioError(GQuark domain, int code, const std::string& message)
    : std::runtime_error(message), domain_(domain), code_(code)
{
}

void throwIfError(GError* error)
{
    if (!error)
        return;
    GioError converted(error->domain, error->code, error->message ? error->message : "");
    g_error_free(error);
    throw converted;
}

namespace {

GMainContext* threadDefaultContext()
{
    // NULL stands for the global default context in g_source_attach.
    return g_main_context_get_thread_default();
}

gboolean runPosted(gpointer data)
{
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

void postToMainContext(std::function<void()> work)
{
    // One idle source per item at default priority: GLib dispatches ready
    // sources of equal priority in the order they were attached, which keeps
    // posted work FIFO, and default priority keeps it level with timers and
    // I/O callbacks instead of starving behind them.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &runPosted, new std::function<void()>(std::move(work)), &deletePosted);
    g_source_attach(source, threadDefaultContext());
    g_source_unref(source);
}

void runPendingEvents()
{
    GMainContext* context = g_main_context_ref_thread_default();
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
}

// ---------------------------------------------------------------------------
// MainLoopClock

struct MainLoopClock::Pending {
    MainLoopClock* clock;
    TimerId id;
    std::function<void()> callback;
};

MainLoopClock::~MainLoopClock()
{
    for (auto& [id, source] : sources_) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

Clock::TimePoint MainLoopClock::now() const
{
    return std::chrono::steady_clock::now();
}

Clock::TimerId MainLoopClock::schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, UINT_MAX);
    const TimerId id = nextId_++;
    GSource* source = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(
        source, &MainLoopClock::fire, new Pending{this, id, std::move(callback)},
        [](gpointer data) { delete static_cast<Pending*>(data); });
    g_source_attach(source, threadDefaultContext());
    sources_.emplace(id, source);  // keeps our reference until fired or cancelled
    return id;
}

gboolean MainLoopClock::fire(gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    if (auto found = pending->clock->sources_.find(pending->id); found != pending->clock->sources_.end()) {
        g_source_unref(found->second);
        pending->clock->sources_.erase(found);
    }
    // Moved out so the callback may cancel, reschedule or destroy freely.
    auto callback = std::move(pending->callback);
    callback();
    return G_SOURCE_REMOVE;
}

void MainLoopClock::cancel(TimerId id)
{
    auto found = sources_.find(id);
    if (found == sources_.end())
        return;
    GSource* source = found->second;
    sources_.erase(found);
    g_source_destroy(source);
    g_source_unref(source);
}

// ---------------------------------------------------------------------------
// ManualClock

Clock::TimerId ManualClock::schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const TimerId id = nextId_++;
    const TimePoint deadline = now_ + std::max(delay, std::chrono::milliseconds(0));
    timers_.emplace(std::make_pair(deadline, id), std::move(callback));
    deadlines_.emplace(id, deadline);
    return id;
}

void ManualClock::cancel(TimerId id)
{
    auto found = deadlines_.find(id);
    if (found == deadlines_.end())
        return;
    timers_.erase(std::make_pair(found->second, id));
    deadlines_.erase(found);
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    const TimePoint target = now_ + std::max(step, std::chrono::milliseconds(0));
    // Re-read the earliest timer each round: callbacks may add or cancel timers.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto first = timers_.begin();
        const auto [deadline, id] = first->first;
        auto callback = std::move(first->second);
        timers_.erase(first);
        deadlines_.erase(id);
        now_ = std::max(now_, deadline);
        callback();
    }
    now_ = std::max(now_, target);
}

bool ManualClock::advanceToNextDeadline()
{
    const auto deadline = nextDeadline();
    if (!deadline)
        return false;
    advance(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(*deadline - now_, TimePoint::duration(0))));
    return true;
}

std::optional<Clock::TimePoint> ManualClock::nextDeadline() const
{
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first.first;
}

// ---------------------------------------------------------------------------
// Current clock

namespace {
Clock* installedClock = nullptr;
} // namespace

Clock& currentClock()
{
    if (installedClock)
        return *installedClock;
    // Never destroyed: timers may still be cancelled during static destruction.
    static auto* fallback = new MainLoopClock();
    return *fallback;
}

void setClock(Clock* clock)
{
    installedClock = clock;
}

ScopedClock::ScopedClock(Clock& clock) : previous_(installedClock)
{
    installedClock = &clock;
}

ScopedClock::~ScopedClock()
{
    installedClock = previous_;
}

// ---------------------------------------------------------------------------
// Cancellation

namespace detail {

void CancellationState::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    // Posted so that cancel() (often called from a destructor) never runs
    // task code on the caller's stack.
    postToMainContext([self = shared_from_this()] { self->wake(); });
}

void CancellationState::wake()
{
    // Whatever is pending now gets woken; if the task resumed normally in the
    // meantime its awaitable has already cleared the waker.
    auto waker = std::move(waker_);
    waker_ = nullptr;
    if (waker)
        waker();
}

namespace {
int gioOperationsInFlight = 0;
} // namespace

void beginGioOperation() noexcept
{
    ++gioOperationsInFlight;
}

void endGioOperation() noexcept
{
    --gioOperationsInFlight;
}

} // namespace detail

// ---------------------------------------------------------------------------
// Sleep

SleepAwaiter::~SleepAwaiter()
{
    // Destroyed while suspended: the frame is going away without resuming.
    if (waiting_) {
        cancelTimer();
        cancellation_->clearWaker();
    }
}

void SleepAwaiter::suspend(std::coroutine_handle<> waiting, detail::CancellationState& cancellation)
{
    waiting_ = waiting;
    cancellation_ = &cancellation;
    clock_ = &currentClock();
    clockLifetime_ = clock_->lifetime();
    timer_ = clock_->schedule(delay_, [this] {
        timer_ = 0;
        resume();
    });
    cancellation.setWaker([this] {
        cancelTimer();
        resume();
    });
}

void SleepAwaiter::cancelTimer() noexcept
{
    if (timer_ && !clockLifetime_.expired())
        clock_->cancel(timer_);
    timer_ = 0;
}

void SleepAwaiter::resume()
{
    cancellation_->clearWaker();
    // Nothing may touch `this` after resuming: the task may destroy it.
    std::exchange(waiting_, nullptr).resume();
}

void SleepAwaiter::await_resume()
{
    if (cancellation_->isCancelled())
        throw TaskCancelled();
}

// ---------------------------------------------------------------------------
// Detached tasks

namespace detail {
namespace {

// Self-destroying driver: runs one top-level task and records its end.
struct DetachedTask {
    struct promise_type : PromiseBase {
        DetachedTask get_return_object() noexcept
        {
            return DetachedTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }  // the body catches everything
    };
    std::coroutine_handle<promise_type> handle;
};

DetachedTask runDetached(Task<void> task, std::shared_ptr<DetachedRecord> record)
{
    try {
        co_await task;
    } catch (const TaskCancelled&) {
    } catch (const std::exception& error) {
        g_warning("A background task failed: %s", error.what());
    } catch (...) {
        g_warning("A background task failed with an unknown exception");
    }
    record->finished = true;
}

} // namespace

void startDetached(Task<void> task, std::shared_ptr<DetachedRecord> record)
{
    auto cancellation = record->cancellation;
    auto driver = runDetached(std::move(task), std::move(record));
    driver.handle.promise().cancellation = std::move(cancellation);
    // If the loop never turns again the frame is leaked, never resumed:
    // acceptable at shutdown, and it keeps task code off the caller's stack.
    postToMainContext([handle = driver.handle] { handle.resume(); });
}

} // namespace detail

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept
{
    if (this != &other) {
        cancel();
        record_ = std::move(other.record_);
    }
    return *this;
}

void TaskHandle::start(Task<void> task)
{
    cancel();
    record_ = std::make_shared<detail::DetachedRecord>();
    detail::startDetached(std::move(task), record_);
}

void TaskHandle::cancel()
{
    if (auto record = std::exchange(record_, nullptr))
        record->cancellation->cancel();
}

void spawn(Task<void> task)
{
    detail::startDetached(std::move(task), std::make_shared<detail::DetachedRecord>());
}

// ---------------------------------------------------------------------------
// Driving

namespace detail {

void driveMainContext(const std::function<bool()>& done, ManualClock* advancing)
{
    GMainContext* context = g_main_context_ref_thread_default();
    struct Unref {
        GMainContext* context;
        ~Unref() { g_main_context_unref(context); }
    } unref{context};

    while (!done()) {
        if (g_main_context_iteration(context, FALSE))
            continue;
        const bool manualTime = advancing || dynamic_cast<ManualClock*>(&currentClock());
        if (!manualTime || gioOperationsInFlight > 0) {
            g_main_context_iteration(context, TRUE);
            continue;
        }
        if (advancing && advancing->advanceToNextDeadline())
            continue;
        throw std::logic_error("deadlock: task waits on nothing that can complete");
    }
}

} // namespace detail

void runUntil(const std::function<bool()>& condition)
{
    detail::driveMainContext(condition, nullptr);
}

void runUntil(const std::function<bool()>& condition, ManualClock& clock)
{
    detail::driveMainContext(condition, &clock);
}

} // namespace plivar
