#pragma once

// C++20 coroutines that run on the GLib main context of the calling thread.
//
// A `Task<T>` is lazy: creating one runs nothing. It starts when another Task
// awaits it (`co_await child`), when a `TaskHandle` or `spawn()` starts it, or
// when `runUntilComplete()` drives it. Exceptions thrown in a task travel to
// whoever awaits it.
//
// Resumption order (deterministic by construction):
// - A finished child resumes the task awaiting it directly (symmetric
//   transfer): `co_await child` behaves like a call, no loop turn in between.
// - Timers and GIO operations resume their task from the event's own dispatch
//   (a GLib timeout or ready callback, or `ManualClock::advance`).
// - Whatever foreign code can trigger, `Completion::resolve/reject`,
//   cancellation, `TaskHandle::start` and `spawn`, is posted to the
//   thread-default main context and runs on a later turn in FIFO order, so
//   the caller's stack is never re-entered by task code.
//
// Cancellation: every started chain of tasks shares one cancellation state;
// awaiting a child hands it down. Once cancelled, a task stops at its next
// `co_await` with `TaskCancelled`: an await begun after cancellation throws at
// once, and a pending one is woken and throws: a timer or Completion on the
// next loop turn, a GIO operation as soon as GIO reports its cancellation. Code that was already running is never
// interrupted; long loops call `co_await checkCancellation()`.
//
// Everything here belongs to the thread that runs the main loop; a worker
// thread hands its result back with g_idle_add before touching any of it.
//
// A Task may await only Tasks and the awaitables declared here; anything else
// is bridged through `Completion`. Never hold a reference to a short-lived
// object across `co_await`, and never start a coroutine lambda with captures
// from a temporary closure (`handle.start([&]() -> Task<void> {...}())`): the
// closure dies before the body runs. Name the lambda first.

#include <glib.h>
#include <gio/gio.h>

#include <chrono>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace plivar {

// Thrown at the await where a cancelled task stops.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Task cancelled"; }
};

// A GError turned into an exception; the message is the GError's.
class GioError : public std::runtime_error {
public:
    GioError(GQuark domain, int code, const std::string& message);
    GQuark domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    bool matches(GQuark domain, int code) const noexcept { return domain_ == domain && code_ == code; }

private:
    GQuark domain_;
    int code_;
};

// Frees `error` and throws it as GioError; does nothing for nullptr.
void throwIfError(GError* error);

// Runs `work` on a later turn of the thread-default main context. Work posted
// earlier runs earlier.
void postToMainContext(std::function<void()> work);

// Dispatches everything that is ready on the thread-default main context
// without blocking, until nothing is. Tests call it to let posted work run.
void runPendingEvents();

// ---------------------------------------------------------------------------
// Clocks

// Time source and one-shot timers for the async layer. Callbacks run on the
// main loop (or inside ManualClock::advance); a cancelled or fired id is
// inert, and cancelling it again is a no-op.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimerId = std::uint64_t;

    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Negative delays count as zero. Ids are never 0.
    virtual TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;

    // Expires with the clock, so a pending sleep can outlive its clock safely.
    std::weak_ptr<void> lifetime() const { return lifetime_; }

private:
    std::shared_ptr<void> lifetime_ = std::make_shared<char>();
};

// Real time: GLib timeouts (millisecond resolution) on the thread-default
// main context at scheduling time. Pending timers die with the clock.
class MainLoopClock final : public Clock {
public:
    MainLoopClock() = default;
    ~MainLoopClock() override;

    TimePoint now() const override;
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(TimerId id) override;

private:
    struct Pending;
    static gboolean fire(gpointer data);

    TimerId nextId_ = 1;
    std::unordered_map<TimerId, GSource*> sources_;
};

// Time that moves only when told. `advance` fires every timer that falls due
// within the step, in deadline order (ties in scheduling order), with `now()`
// set to each timer's deadline while its callback runs; timers scheduled by a
// callback fire in the same step when they fall within it. It starts at a
// fixed, non-zero time point so that code treating a default time point as
// "never" still behaves.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint{} + std::chrono::hours(1)) : now_(start) {}

    TimePoint now() const override { return now_; }
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    void advance(std::chrono::milliseconds step);
    // Moves to the earliest pending deadline and fires what is due there.
    // Returns false, doing nothing, when no timer is pending.
    bool advanceToNextDeadline();
    std::size_t pendingTimerCount() const { return deadlines_.size(); }
    std::optional<TimePoint> nextDeadline() const;

private:
    TimePoint now_;
    TimerId nextId_ = 1;
    std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
    std::unordered_map<TimerId, TimePoint> deadlines_;
};

// The clock `sleepFor` and timer-driven code use: a process-wide MainLoopClock
// unless one was set. `setClock(nullptr)` restores the default.
Clock& currentClock();
void setClock(Clock* clock);

// Installs a clock for its lifetime and restores the previous one after.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// ---------------------------------------------------------------------------
// Machinery shared by the awaitables below.

namespace detail {

// One per started task chain. At most one awaitable is pending in a chain at a
// time; it registers a waker that cancellation runs on a later loop turn.
class CancellationState : public std::enable_shared_from_this<CancellationState> {
public:
    bool isCancelled() const noexcept { return cancelled_; }
    void cancel();
    void setWaker(std::function<void()> waker) { waker_ = std::move(waker); }
    void clearWaker() noexcept { waker_ = nullptr; }

private:
    void wake();

    bool cancelled_ = false;
    std::function<void()> waker_;
};

struct AwaitableTag {};
template <class A>
concept PlivarAwaitable = std::derived_from<std::remove_cvref_t<A>, AwaitableTag>;

struct PromiseBase {
    std::shared_ptr<CancellationState> cancellation;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    bool started = false;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            if (auto next = self.promise().continuation)
                return next;
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    // Every co_await in a task passes here: this is where "an await begun
    // after cancellation throws at once" is enforced.
    template <class A>
    A&& await_transform(A&& awaitable)
    {
        static_assert(PlivarAwaitable<A>,
                      "a Task may await only Tasks and Support/Async awaitables; bridge others with Completion");
        if (cancellation->isCancelled())
            throw TaskCancelled();
        return std::forward<A>(awaitable);
    }
};

template <class T>
struct TaskPromise;

struct TaskAccess;

// Counts GIO operations started through awaitGio and not yet called back;
// runUntilComplete uses it to tell "waiting on I/O" from "waiting on nothing".
void beginGioOperation() noexcept;
void endGioOperation() noexcept;

} // namespace detail

// ---------------------------------------------------------------------------
// Task

template <class T = void>
class [[nodiscard]] Task : public detail::AwaitableTag {
public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Destroying a task that is suspended destroys its frame; the awaitables
    // inside unregister themselves.
    ~Task() { destroy(); }

    struct Awaiter {
        std::coroutine_handle<promise_type> child;

        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept
        {
            auto& promise = child.promise();
            promise.continuation = parent;
            promise.cancellation = parent.promise().cancellation;
            return child;
        }
        T await_resume() { return child.promise().result(); }
    };

    // A task can be awaited once.
    Awaiter operator co_await() & { return Awaiter{claim()}; }
    Awaiter operator co_await() && { return Awaiter{claim()}; }

private:
    friend struct detail::TaskPromise<T>;
    friend struct detail::TaskAccess;

    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

    std::coroutine_handle<promise_type> claim()
    {
        if (!handle_ || handle_.promise().started)
            throw std::logic_error("a Task can be awaited only once");
        handle_.promise().started = true;
        return handle_;
    }
    void destroy() noexcept
    {
        if (handle_)
            std::exchange(handle_, nullptr).destroy();
    }

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <class T>
struct TaskPromise : PromiseBase {
    static_assert(!std::is_reference_v<T>, "Task<T&> is not supported");
    std::optional<T> value;

    Task<T> get_return_object() noexcept { return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
    void return_value(T result) { value.emplace(std::move(result)); }
    T result()
    {
        if (exception)
            std::rethrow_exception(exception);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> : PromiseBase {
    Task<void> get_return_object() noexcept { return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
    void return_void() noexcept {}
    void result()
    {
        if (exception)
            std::rethrow_exception(exception);
    }
};

struct TaskAccess {
    template <class T>
    static std::coroutine_handle<TaskPromise<T>> claim(Task<T>& task) { return task.claim(); }
};

} // namespace detail

// ---------------------------------------------------------------------------
// Detached tasks

namespace detail {
struct DetachedRecord {
    std::shared_ptr<CancellationState> cancellation = std::make_shared<CancellationState>();
    bool finished = false;
};
void startDetached(Task<void> task, std::shared_ptr<DetachedRecord> record);
} // namespace detail

// Owns one detached top-level task. The task begins on the next loop turn,
// never inside start(). Arming replaces: start() cancels the task it held.
// The destructor cancels too, so a task never outlives its owner's interest;
// its coroutine frame lives on until it has unwound and touches only what it
// owns (never the handle). A task failing with anything but TaskCancelled is
// logged with g_warning.
class TaskHandle {
public:
    TaskHandle() = default;
    ~TaskHandle() { cancel(); }
    TaskHandle(TaskHandle&& other) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    void start(Task<void> task);
    // Requests cancellation and lets go of the task; no-op when idle.
    void cancel();
    // True from start() until the task finishes or cancel() is called.
    bool isRunning() const { return record_ && !record_->finished; }

private:
    std::shared_ptr<detail::DetachedRecord> record_;
};

// Fire and forget: runs `task` from the next loop turn to completion, with no
// way to cancel it. The task must own (or share ownership of) everything it
// uses. Failures are logged with g_warning.
void spawn(Task<void> task);

// ---------------------------------------------------------------------------
// Awaitables

// `co_await checkCancellation()` throws TaskCancelled when the chain is
// cancelled and otherwise continues without suspending.
struct CancellationCheck : detail::AwaitableTag {
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
inline CancellationCheck checkCancellation() { return {}; }

// Suspends for `delay` on currentClock() as of the await. Always yields at
// least until the clock fires, even for a zero delay.
class SleepAwaiter : public detail::AwaitableTag {
public:
    explicit SleepAwaiter(std::chrono::milliseconds delay) noexcept : delay_(delay) {}
    // Movable only before it is awaited (the compiler may move it into the frame).
    SleepAwaiter(SleepAwaiter&&) noexcept = default;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter();

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> waiting)
    {
        suspend(waiting, *waiting.promise().cancellation);
    }
    void await_resume();

private:
    void suspend(std::coroutine_handle<> waiting, detail::CancellationState& cancellation);
    void cancelTimer() noexcept;
    void resume();

    std::chrono::milliseconds delay_;
    Clock* clock_ = nullptr;
    std::weak_ptr<void> clockLifetime_;
    Clock::TimerId timer_ = 0;
    std::coroutine_handle<> waiting_;
    detail::CancellationState* cancellation_ = nullptr;
};
inline SleepAwaiter sleepFor(std::chrono::milliseconds delay) { return SleepAwaiter(delay); }

// A one-shot result that callback code settles and one task awaits. Copies
// share the same state. The first resolve/reject wins (later ones return
// false). The waiting task resumes on a later loop turn, not inside resolve();
// awaiting an already settled Completion does not suspend. The value is moved
// out to the awaiting task.
template <class T = void>
class Completion : public detail::AwaitableTag {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool settled = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiting;
        detail::CancellationState* cancellation = nullptr;

        void resumeWaiter()
        {
            if (auto next = std::exchange(waiting, nullptr)) {
                cancellation->clearWaker();
                next.resume();
            }
        }
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    bool resolve(Stored value)
        requires(!std::is_void_v<T>)
    {
        return settle(std::move(value), nullptr);
    }
    bool resolve()
        requires std::is_void_v<T>
    {
        return settle(std::monostate{}, nullptr);
    }
    bool reject(std::exception_ptr error) { return settle(std::nullopt, std::move(error)); }
    bool isSettled() const noexcept { return state_->settled; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter()
        {
            if (pending_ && state_->waiting) {
                state_->waiting = nullptr;
                state_->cancellation->clearWaker();
            }
        }

        bool await_ready() const noexcept { return state_->settled; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> waiting)
        {
            if (state_->waiting)
                throw std::logic_error("a Completion can be awaited by one task at a time");
            state_->waiting = waiting;
            state_->cancellation = waiting.promise().cancellation.get();
            state_->cancellation->setWaker([state = state_] { state->resumeWaiter(); });
            pending_ = true;
        }
        T await_resume()
        {
            if (std::exchange(pending_, false) && state_->cancellation->isCancelled())
                throw TaskCancelled();
            if (state_->error)
                std::rethrow_exception(state_->error);
            if constexpr (!std::is_void_v<T>)
                return std::move(*state_->value);
        }

    private:
        std::shared_ptr<State> state_;
        bool pending_ = false;
    };

    Awaiter operator co_await() const { return Awaiter(state_); }

private:
    bool settle(std::optional<Stored> value, std::exception_ptr error)
    {
        if (state_->settled)
            return false;
        state_->settled = true;
        state_->value = std::move(value);
        state_->error = std::move(error);
        if (state_->waiting)
            postToMainContext([state = state_] { state->resumeWaiter(); });
        return true;
    }

    std::shared_ptr<State> state_;
};

// Awaits a GIO-style asynchronous operation.
//   start(GCancellable*, GAsyncReadyCallback, gpointer) begins it, passing the
//     three arguments on unchanged;
//   finish(GAsyncResult*) -> R collects the outcome (throwing on error, e.g.
//     with throwIfError) and is what `co_await` returns.
// Cancelling the task cancels the GCancellable; the await then ends with
// TaskCancelled once GIO has called back. R should own its resources
// (unique_ptr with g_object_unref, Glib::RefPtr, std::string...): a result
// that arrives after cancellation is dropped. If the awaiting task is
// destroyed first, finish is not called and GIO frees the result.
template <class Start, class Finish>
class GioAwaiter : public detail::AwaitableTag {
    using Result = std::invoke_result_t<Finish&, GAsyncResult*>;
    using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

    struct Operation {
        explicit Operation(Finish f) : finish(std::move(f)) {}
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        ~Operation() { g_object_unref(cancellable); }

        GCancellable* cancellable = g_cancellable_new();
        std::optional<Finish> finish;  // reset once nobody waits for the result
        std::optional<Stored> value;
        std::exception_ptr error;
        bool completed = false;
        std::coroutine_handle<> waiting;
        detail::CancellationState* cancellation = nullptr;
    };

public:
    GioAwaiter(Start start, Finish finish)
        : start_(std::move(start)), operation_(std::make_shared<Operation>(std::move(finish)))
    {
    }
    // Movable only before it is awaited (the compiler may move it into the frame).
    GioAwaiter(GioAwaiter&&) noexcept = default;
    GioAwaiter& operator=(const GioAwaiter&) = delete;
    ~GioAwaiter()
    {
        if (!started_ || !operation_ || operation_->completed)
            return;
        // The task is being destroyed mid-operation: stop listening, then
        // ask GIO to stop. GIO still calls back; onReady sees nobody waits.
        if (operation_->waiting) {
            operation_->waiting = nullptr;
            operation_->cancellation->clearWaker();
        }
        operation_->finish.reset();
        g_cancellable_cancel(operation_->cancellable);
    }

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> waiting)
    {
        operation_->cancellation = waiting.promise().cancellation.get();
        detail::beginGioOperation();
        auto* data = new std::shared_ptr<Operation>(operation_);
        try {
            start_(operation_->cancellable, &GioAwaiter::onReady, data);
        } catch (...) {
            // `data` is leaked on purpose: a half-started operation may still call back.
            detail::endGioOperation();
            throw;
        }
        started_ = true;
        if (operation_->completed)  // a misbehaving start called back synchronously
            return false;
        operation_->waiting = waiting;
        operation_->cancellation->setWaker(
            [operation = operation_] { g_cancellable_cancel(operation->cancellable); });
        return true;
    }
    Result await_resume()
    {
        if (operation_->cancellation->isCancelled())
            throw TaskCancelled();
        if (operation_->error)
            std::rethrow_exception(operation_->error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*operation_->value);
    }

private:
    static void onReady(GObject*, GAsyncResult* result, gpointer data)
    {
        std::shared_ptr<Operation> operation = std::move(*static_cast<std::shared_ptr<Operation>*>(data));
        delete static_cast<std::shared_ptr<Operation>*>(data);
        detail::endGioOperation();
        operation->completed = true;
        if (!operation->finish)
            return;
        try {
            if constexpr (std::is_void_v<Result>) {
                (*operation->finish)(result);
                operation->value.emplace();
            } else {
                operation->value.emplace((*operation->finish)(result));
            }
        } catch (...) {
            operation->error = std::current_exception();
        }
        if (auto next = std::exchange(operation->waiting, nullptr)) {
            operation->cancellation->clearWaker();
            next.resume();
        }
    }

    Start start_;
    std::shared_ptr<Operation> operation_;
    bool started_ = false;
};

template <class Start, class Finish>
GioAwaiter<Start, Finish> awaitGio(Start start, Finish finish)
{
    return GioAwaiter<Start, Finish>(std::move(start), std::move(finish));
}

// ---------------------------------------------------------------------------
// Driving tasks synchronously (tests and the few synchronous edges; never
// from inside a task).

namespace detail {
// Iterates the thread-default main context until `done()`. See runUntilComplete.
void driveMainContext(const std::function<bool()>& done, ManualClock* advancing);

template <class T>
T runToCompletion(Task<T> task, ManualClock* advancing)
{
    auto handle = TaskAccess::claim(task);
    handle.promise().cancellation = std::make_shared<CancellationState>();
    handle.resume();
    driveMainContext([handle] { return handle.done(); }, advancing);
    return handle.promise().result();
}
} // namespace detail

// Starts `task` at once and iterates the thread-default main context until it
// finishes; returns its value or rethrows its exception.
//
// With the MainLoopClock current it blocks on the loop as an application
// would. With a ManualClock current, time never moves on its own: when
// nothing is ready on the main context and no awaitGio operation is in
// flight, the task can only be waiting for manual timers or for a Completion
// nobody will settle, and it throws std::logic_error("deadlock: task waits on
// nothing that can complete"). (Only awaitGio operations count as I/O in
// flight; other real event sources under a ManualClock are not waited for.)
template <class T>
T runUntilComplete(Task<T> task)
{
    return detail::runToCompletion(std::move(task), nullptr);
}

// Like runUntilComplete, but when the task would be stuck it moves `clock` to
// its next deadline and fires what is due there; it throws the deadlock error
// only when no manual timer is left either.
template <class T>
T runUntilComplete(Task<T> task, ManualClock& clock)
{
    return detail::runToCompletion(std::move(task), &clock);
}

// Iterates the main context, as runUntilComplete does (same deadlock rule),
// until `condition()` holds. For tests that watch a detached task's effects.
void runUntil(const std::function<bool()>& condition);
void runUntil(const std::function<bool()>& condition, ManualClock& clock);

} // namespace plivar
