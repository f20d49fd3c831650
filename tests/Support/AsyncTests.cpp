/*
 * Exercises the coroutine support by driving it by hand: a test starts a task, drains posted work
 * with runPendingEvents, moves a ManualClock, then compares a log or the flags of a shared Probe
 * with what should have happened by that point. The order of these calls matters, because a
 * started task needs a turn of the event loop before it registers its timer or begins to wait.
 * runUntilComplete and runUntil do the same work in one call, and need the clock passed in when
 * manual time has to move. The later tests apply the same steps to Completion and to GIO
 * operations started through awaitGio.
 */
#include "Support/Async.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gio/gunixinputstream.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace plivar {
namespace {

// Every test runs on manual time; posted work left over is drained so it
// cannot leak into the next test.
class AsyncTest : public testing::Test {
protected:
    // TearDown runs while the fixture's members still exist, so a resumption drained here still
    // finds the manual clock installed.
    void TearDown() override { runPendingEvents(); }

    ManualClock clock;
    // Declared after clock so that it is destroyed first; the override ends before the clock it
    // refers to goes away.
    ScopedClock useManualClock{clock};
};

// Outcome flags shared between a test and a coroutine. They are held through a shared_ptr so that
// a test can still read them after the frame, or the object that started the task, is gone.
struct Probe {
    bool started = false;
    bool finished = false;
    bool sawCancellation = false;
    bool frameDestroyed = false;
};

// Lives in a coroutine frame and reports when the frame unwinds.
struct FrameGuard {
    // A share of its own keeps the Probe alive for the write in the destructor, whichever other
    // holders have already let go.
    std::shared_ptr<Probe> probe;
    ~FrameGuard() { probe->frameDestroyed = true; }
};

// Both parameters are taken by value, so they are stored in the coroutine frame and stay valid
// across the suspension. The guard is built before the try block and therefore reports every exit
// from the body, whether by finishing or by an exception. A task that never starts builds no
// guard, so frameDestroyed stays false for it.
Task<void> sleepAndReport(std::shared_ptr<Probe> probe, std::chrono::milliseconds delay)
{
    FrameGuard guard{probe};
    probe->started = true;
    try {
        co_await sleepFor(delay);
    } catch (const TaskCancelled&) {
        probe->sawCancellation = true;
        // Rethrowing passes the cancellation on to the awaiting parent. If it were swallowed here,
        // the parent would carry on after its co_await as though the sleep had ended normally.
        throw;
    }
    probe->finished = true;
}

// ---------------------------------------------------------------------------
// Ordering

TEST_F(AsyncTest, TasksAreLazyAndAChildResumesItsParentDirectly)
{
    std::vector<std::string> log;
    // A lambda coroutine keeps its captures in the closure object and not in the frame, so the
    // closure must outlive the task. That is why the coroutine lambdas in these tests are named
    // locals and are not called as temporaries.
    auto leaf = [&](std::string name) -> Task<int> {
        log.push_back(name + " runs");
        co_return static_cast<int>(name.size());
    };
    auto middle = [&]() -> Task<int> {
        log.push_back("middle starts");
        const int a = co_await leaf("a");
        log.push_back("middle resumed");
        const int b = co_await leaf("bb");
        co_return a + b;
    };
    auto top = [&]() -> Task<int> {
        // Calling middle() only builds the task. Its first line runs at the co_await below, which
        // is why "middle created" comes before "middle starts" in the expected log.
        Task<int> pending = middle();
        log.push_back("middle created");
        const int result = co_await pending;
        log.push_back("top got " + std::to_string(result));
        co_return result;
    };

    // The leaves return the lengths of their names, so "a" gives 1, "bb" gives 2, and top returns
    // 3.
    EXPECT_EQ(runUntilComplete(top()), 3);
    EXPECT_THAT(log, ElementsAre("middle created", "middle starts", "a runs", "middle resumed", "bb runs", "top got 3"));
}

TEST_F(AsyncTest, PostedResumptionsRunInTheOrderTheyWereTriggered)
{
    std::vector<std::string> log;
    // The coroutine receives its own copy of the Completion, so resolving the test's object has to
    // reach the waiter through state that the copies share.
    auto waitFor = [&](std::string name, Completion<int> completion) -> Task<void> {
        log.push_back(name + " waits");
        const int value = co_await completion;
        log.push_back(name + " got " + std::to_string(value));
    };
    Completion<int> first;
    Completion<int> second;
    TaskHandle a;
    TaskHandle b;

    a.start(waitFor("a", first));
    b.start(waitFor("b", second));
    EXPECT_TRUE(log.empty()) << "start() must not run task code on the caller's stack";
    runPendingEvents();
    EXPECT_THAT(log, ElementsAre("a waits", "b waits"));

    // The completions are settled in the reverse of the order in which the tasks started. The log
    // must then show b before a, which proves that resumption follows the resolve() calls and not
    // the start() calls.
    EXPECT_TRUE(second.resolve(2));
    EXPECT_TRUE(first.resolve(1));
    EXPECT_EQ(log.size(), 2u) << "resolve() must not resume the waiter inline";
    runPendingEvents();
    EXPECT_THAT(log, ElementsAre("a waits", "b waits", "b got 2", "a got 1"));
    EXPECT_FALSE(a.isRunning());
    EXPECT_FALSE(b.isRunning());
}

TEST_F(AsyncTest, SleepsWithTheSameDeadlineResumeInTheOrderTheyBegan)
{
    std::vector<int> order;
    auto sleeper = [&](int id, std::chrono::milliseconds delay) -> Task<void> {
        co_await sleepFor(delay);
        order.push_back(id);
    };
    TaskHandle handles[4];
    handles[0].start(sleeper(0, 20ms));
    handles[1].start(sleeper(1, 10ms));
    handles[2].start(sleeper(2, 20ms));
    handles[3].start(sleeper(3, 10ms));
    // This drain lets all four tasks reach their sleep while the clock stands still, so the
    // deadlines are exactly 10 and 20 ms from the same moment.
    runPendingEvents();

    // One step covers both deadlines: ids 1 and 3 are due at 10 ms, then 0 and 2 at 20 ms, giving
    // 1, 3, 0, 2. The order is read with no further drain, so advance() has to run the resumptions
    // itself.
    clock.advance(20ms);
    EXPECT_THAT(order, ElementsAre(1, 3, 0, 2));
}

// ---------------------------------------------------------------------------
// Exceptions

struct PretendEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST_F(AsyncTest, ExceptionsTravelThroughNestedAwaitsWithTheirType)
{
    bool afterThrowRan = false;
    auto failing = [&]() -> Task<int> {
        // Sleeping first makes the throw happen after a suspension, so the exception has to travel
        // through frames that were resumed by the timer.
        co_await sleepFor(5ms);
        throw PretendEngineError("engine said no");
    };
    auto middle = [&]() -> Task<int> {
        const int value = co_await failing();
        afterThrowRan = true;
        co_return value;
    };
    auto top = [&]() -> Task<std::string> {
        try {
            co_await middle();
        } catch (const PretendEngineError& error) {
            co_return std::string("caught: ") + error.what();
        }
        co_return "nothing thrown";
    };

    // The clock is passed so that the run can move time past the 5 ms sleep. Without it the sleep
    // could not end and the run would be reported as a deadlock.
    EXPECT_EQ(runUntilComplete(top(), clock), "caught: engine said no");
    EXPECT_FALSE(afterThrowRan);
    // Here no coroutine catches the error, so it must leave runUntilComplete itself with its type
    // intact.
    EXPECT_THROW(runUntilComplete(middle(), clock), PretendEngineError);
}

TEST_F(AsyncTest, MoveOnlyResultsAreHandedOver)
{
    auto make = []() -> Task<std::unique_ptr<int>> { co_return std::make_unique<int>(7); };
    auto consume = [&]() -> Task<int> {
        // A unique_ptr cannot be copied, so this compiles only if the await moves the result out
        // of the child task. The value 7 then gives 7 * 6 = 42.
        auto pointer = co_await make();
        co_return *pointer * 6;
    };
    EXPECT_EQ(runUntilComplete(consume()), 42);
}

// ---------------------------------------------------------------------------
// Cancellation

TEST_F(AsyncTest, ATaskCancelledBeforeItStartsNeverRuns)
{
    auto probe = std::make_shared<Probe>();
    TaskHandle handle;
    handle.start(sleepAndReport(probe, 10ms));
    EXPECT_TRUE(handle.isRunning());
    handle.cancel();
    EXPECT_FALSE(handle.isRunning());

    // Even with the event loop drained, the cancelled task must not get its first turn. The
    // frame's release is read from use_count, since the body that would build a FrameGuard never
    // ran; a count of 1 means the frame's copy of the pointer is gone.
    runPendingEvents();
    EXPECT_FALSE(probe->started);
    EXPECT_EQ(probe.use_count(), 1) << "the never-started frame must still be freed";
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(AsyncTest, CancellingWakesAPendingSleepInANestedChildAtOnce)
{
    auto probe = std::make_shared<Probe>();
    bool parentContinued = false;
    auto parent = [&]() -> Task<void> {
        // The sleep sits one task below the one the handle owns, so cancel() has to reach through
        // the parent to the innermost await.
        co_await sleepAndReport(probe, 1h);
        parentContinued = true;
    };
    TaskHandle handle;
    handle.start(parent());
    runPendingEvents();
    ASSERT_TRUE(probe->started);
    // Confirms that the sleep is really registered before it is cancelled; otherwise the later
    // count of zero would prove nothing.
    ASSERT_EQ(clock.pendingTimerCount(), 1u);

    handle.cancel();
    runPendingEvents();  // no clock movement: the sleep must not wait for its deadline
    EXPECT_TRUE(probe->sawCancellation);
    EXPECT_TRUE(probe->frameDestroyed);
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the cancelled sleep must remove its timer";

    // Moving past the original one hour deadline shows that no leftover timer resumes the frame
    // that was already destroyed.
    clock.advance(2h);
    EXPECT_FALSE(probe->finished);
    EXPECT_FALSE(parentContinued);
}

TEST_F(AsyncTest, AwaitsBegunAfterCancellationThrowAtOnce)
{
    TaskHandle handle;
    std::vector<std::string> log;
    bool childRan = false;
    auto child = [&]() -> Task<void> {
        childRan = true;
        co_return;
    };
    auto body = [&]() -> Task<void> {
        // Cancelling from inside the running task does not interrupt it; the code goes on to its
        // next await. Each of the three awaits below must then throw, although the previous
        // TaskCancelled was caught, so catching the exception does not clear the cancelled state.
        handle.cancel();  // e.g. the owner closes while this code runs
        log.push_back("still running synchronously");
        try {
            co_await checkCancellation();
            log.push_back("check passed");
        } catch (const TaskCancelled& cancelled) {
            log.push_back(std::string("check: ") + cancelled.what());
        }
        try {
            // Even a sleep of zero length is refused, and it must leave no timer behind.
            co_await sleepFor(0ms);
            log.push_back("slept");
        } catch (const TaskCancelled&) {
            log.push_back("sleep refused");
        }
        try {
            // The child's body must not begin at all, which childRan confirms after the run.
            co_await child();
        } catch (const TaskCancelled&) {
            log.push_back("child refused");
        }
    };
    handle.start(body());
    runPendingEvents();

    EXPECT_THAT(log, ElementsAre("still running synchronously", "check: Task cancelled", "sleep refused", "child refused"));
    EXPECT_FALSE(childRan);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(AsyncTest, ArmingAHandleReplacesItsTask)
{
    std::vector<std::string> log;
    auto job = [&](std::string name) -> Task<void> {
        log.push_back(name + " starts");
        try {
            co_await sleepFor(100ms);
        } catch (const TaskCancelled&) {
            log.push_back(name + " cancelled");
            throw;
        }
        log.push_back(name + " done");
    };
    TaskHandle handle;

    handle.start(job("a"));
    runPendingEvents();
    // Starting "b" on a handle that is still armed cancels "a". The drain below unwinds "a" before
    // "b" takes its first turn, hence "a cancelled" ahead of "b starts" in the log.
    handle.start(job("b"));
    runPendingEvents();
    // Only the sleep of "b" is left to fire; "a" logs no "done", since its timer went with the
    // cancellation.
    clock.advance(100ms);
    EXPECT_THAT(log, ElementsAre("a starts", "a cancelled", "b starts", "b done"));
    EXPECT_FALSE(handle.isRunning());

    log.clear();
    handle.start(job("c"));
    handle.start(job("d"));  // replaced before its first turn: "c" never runs
    runPendingEvents();
    clock.advance(100ms);
    EXPECT_THAT(log, ElementsAre("d starts", "d done"));
}

TEST_F(AsyncTest, ATaskOutlivingItsOwnerIsCancelledAndNeverTouchesIt)
{
    struct Owner {
        std::shared_ptr<Probe> probe = std::make_shared<Probe>();
        int touched = 0;
        TaskHandle handle;

        void begin() { handle.start(work(probe)); }
        // A member coroutine keeps a plain this pointer, which dangles once the owner is deleted.
        // The probe is passed by value so that the guard can still report afterwards without going
        // through the owner.
        Task<void> work(std::shared_ptr<Probe> p)
        {
            FrameGuard guard{p};
            co_await sleepFor(1s);
            ++touched;  // would write into freed memory if the task survived its owner
            p->finished = true;
        }
    };
    auto owner = std::make_unique<Owner>();
    // Copied before the owner is destroyed, since the owner's own pointer goes with it.
    auto probe = owner->probe;
    owner->begin();
    runPendingEvents();
    ASSERT_EQ(clock.pendingTimerCount(), 1u);

    // Destroying the owner destroys its TaskHandle, which cancels the task. The unwinding that
    // follows touches the probe alone and no member of the owner.
    owner.reset();
    EXPECT_FALSE(probe->frameDestroyed) << "the frame unwinds on a later turn, not inside the destructor";
    runPendingEvents();
    EXPECT_TRUE(probe->frameDestroyed);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    clock.advance(2s);
    EXPECT_FALSE(probe->finished);
}

TEST_F(AsyncTest, SpawnedTasksRunToCompletionOnTheirOwn)
{
    auto probe = std::make_shared<Probe>();
    // No handle is kept, so the probe is the test's only view of the task. The check that follows
    // shows that spawn() defers the first run, just as start() does.
    spawn(sleepAndReport(probe, 30ms));
    EXPECT_FALSE(probe->started);
    // Given the clock, the run moves manual time to the 30 ms deadline. The finished flag is set
    // by the body's last statement, so the guard has been destroyed too by the time control is
    // back here.
    runUntil([&] { return probe->finished; }, clock);
    EXPECT_TRUE(probe->frameDestroyed);
}

// ---------------------------------------------------------------------------
// Clocks

TEST(ManualClockTest, FiresDueTimersInDeadlineThenSchedulingOrder)
{
    ManualClock clock;
    const auto start = clock.now();
    // Each entry pairs a name with the clock's reading while the callback ran. The expected values
    // therefore prove that now() stands at each timer's own deadline during advance(), and not at
    // the end of the step.
    std::vector<std::pair<std::string, long>> fired;
    auto record = [&](std::string name) {
        // The returned closure copies the name, because the parameter is gone by the time the
        // timer fires. The clock, start and the list are referenced and outlive it.
        return [&, name] {
            fired.emplace_back(name, std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
        };
    };

    clock.schedule(30ms, record("c"));
    clock.schedule(10ms, record("a"));
    const auto dropped = clock.schedule(20ms, record("dropped"));
    clock.schedule(10ms, record("b"));
    // A negative delay counts as due now: the callback runs first and reads 0 ms, not -5, so the
    // clock does not go backwards.
    clock.schedule(-5ms, record("overdue"));
    clock.schedule(5ms, [&] {
        record("chain")();
        clock.schedule(10ms, record("chained"));   // due at 15, inside this step
        clock.schedule(100ms, record("later"));    // due at 105, outside it
    });
    clock.cancel(dropped);
    // Cancelling the same timer a second time must do no harm and leave the other timers in place.
    clock.cancel(dropped);

    clock.advance(30ms);
    EXPECT_THAT(fired, ElementsAre(std::pair<std::string, long>{"overdue", 0}, std::pair<std::string, long>{"chain", 5},
                                   std::pair<std::string, long>{"a", 10}, std::pair<std::string, long>{"b", 10},
                                   std::pair<std::string, long>{"chained", 15}, std::pair<std::string, long>{"c", 30}));
    EXPECT_EQ(clock.now() - start, 30ms);
    // The one timer left is "later", due at 5 + 100 = 105 ms.
    EXPECT_EQ(clock.pendingTimerCount(), 1u);

    fired.clear();
    // 30 + 74 = 104 ms, one short of the deadline, so nothing may fire yet. The next call jumps
    // the last millisecond and returns true; with no timers left, the one after it returns false.
    clock.advance(74ms);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(clock.advanceToNextDeadline());
    EXPECT_THAT(fired, ElementsAre(std::pair<std::string, long>{"later", 105}));
    EXPECT_FALSE(clock.advanceToNextDeadline());
}

TEST_F(AsyncTest, SleepForFollowsTheManualClock)
{
    const auto start = clock.now();
    auto sleeper = [&]() -> Task<long> {
        co_await sleepFor(50ms);
        co_await sleepFor(25ms);
        co_return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
    };
    // The second sleep starts at the first one's deadline, so the total is exactly 50 + 25 = 75
    // ms.
    EXPECT_EQ(runUntilComplete(sleeper(), clock), 75);

    auto probe = std::make_shared<Probe>();
    TaskHandle handle;
    handle.start(sleepAndReport(probe, 40ms));
    runPendingEvents();
    // 39 ms is one short of the deadline and the next step lands exactly on it, so a sleep ends
    // when its deadline is reached, not once it has been passed.
    clock.advance(39ms);
    EXPECT_FALSE(probe->finished);
    clock.advance(1ms);
    EXPECT_TRUE(probe->finished);
}

TEST_F(AsyncTest, RunUntilCompleteReportsATaskThatCanNeverFinish)
{
    auto sleeper = []() -> Task<void> { co_await sleepFor(10ms); };
    try {
        // No clock is passed, so nothing can move manual time and the sleep cannot end. The run
        // has to report this with an exception instead of waiting forever.
        runUntilComplete(sleeper());
        FAIL() << "expected a deadlock error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "deadlock: task waits on nothing that can complete");
    }
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the abandoned sleep must unregister its timer";

    Completion<void> neverSettled;
    auto waiter = [&]() -> Task<void> { co_await neverSettled; };
    EXPECT_THROW(runUntilComplete(waiter()), std::logic_error);
    // Passing the clock does not help here: the task waits on a Completion that nobody settles,
    // and there is no timer to advance to.
    EXPECT_THROW(runUntilComplete(waiter(), clock), std::logic_error);
}

TEST_F(AsyncTest, SleepForUsesRealTimeUnderTheMainLoopClock)
{
    MainLoopClock realTime;
    // Overrides the fixture's manual clock for this test. It is declared after realTime so that it
    // is destroyed before the clock it refers to.
    ScopedClock useRealTime(realTime);
    auto sleeper = []() -> Task<int> {
        co_await sleepFor(1ms);
        co_return 1;
    };
    // Finishing without a clock argument shows that the sleep used the main loop's time; under the
    // manual clock this same call would be reported as a deadlock.
    EXPECT_EQ(runUntilComplete(sleeper()), 1);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

// ---------------------------------------------------------------------------
// Completion

gboolean resolveFromIdle(gpointer data)
{
    // The pointer must be the address of a Completion<std::string> that is still alive. The test
    // keeps it on its stack and runs the loop until the waiter has its reply, so the callback
    // fires before the object goes.
    static_cast<Completion<std::string>*>(data)->resolve("from callback");
    // Makes the source fire once. If it stayed installed, it would run again with a pointer to a
    // Completion that no longer exists.
    return G_SOURCE_REMOVE;
}

TEST_F(AsyncTest, ACompletionIsSettledByCallbackCode)
{
    Completion<std::string> reply;
    g_idle_add(&resolveFromIdle, &reply);
    auto waiter = [&]() -> Task<std::string> { co_return co_await reply; };
    EXPECT_EQ(runUntilComplete(waiter()), "from callback");

    Completion<int> rejected;
    EXPECT_TRUE(rejected.reject(std::make_exception_ptr(PretendEngineError("socket closed"))));
    EXPECT_FALSE(rejected.resolve(1)) << "the first settlement wins";
    auto failing = [&]() -> Task<int> { co_return co_await rejected; };
    EXPECT_THROW(runUntilComplete(failing()), PretendEngineError);

    Completion<void> done;
    // Settled before anyone waits: the later co_await has to find the stored state, since no
    // further event will come to wake it.
    done.resolve();
    EXPECT_TRUE(done.isSettled());
    auto quick = [&]() -> Task<void> { co_await done; };
    runUntilComplete(quick());
}

TEST_F(AsyncTest, CancellingATaskWaitingOnACompletionEndsTheWait)
{
    Completion<int> reply;
    auto probe = std::make_shared<Probe>();
    auto waiter = [&]() -> Task<void> {
        try {
            co_await reply;
            probe->finished = true;
        } catch (const TaskCancelled&) {
            probe->sawCancellation = true;
        }
    };
    TaskHandle handle;
    handle.start(waiter());
    runPendingEvents();
    handle.cancel();
    runPendingEvents();
    EXPECT_TRUE(probe->sawCancellation);

    // Cancelling ended the task's wait but did not settle the Completion, so this first resolve()
    // still returns true.
    EXPECT_TRUE(reply.resolve(5)) << "a late reply is accepted and goes nowhere";
    runPendingEvents();
    EXPECT_FALSE(probe->finished);
}

// ---------------------------------------------------------------------------
// GIO adapter

using BytesPtr = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>;

// The file and the counter are plain pointers, so the caller must keep both alive until the task
// ends. The two lambdas refer to this coroutine's parameters, which live in the frame while the
// operation is pending.
Task<std::string> loadContents(GFile* file, int* startCalls)
{
    co_return co_await awaitGio(
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            ++*startCalls;
            g_file_load_contents_async(file, cancellable, callback, data);
        },
        [&](GAsyncResult* result) {
            GError* error = nullptr;
            char* contents = nullptr;
            gsize length = 0;
            g_file_load_contents_finish(file, result, &contents, &length, nullptr, &error);
            // Must come before the contents are used: on failure GIO fills in error and the buffer
            // stays null. The throw here is what the awaiting code sees as the operation's
            // failure.
            throwIfError(error);
            // Built from the length and not from a terminator, so null bytes in the file survive.
            // The text is copied out before the GIO buffer is freed.
            std::string text(contents, length);
            g_free(contents);
            return text;
        });
}

TEST_F(AsyncTest, AwaitGioReturnsTheResultOrTheError)
{
    TempDirectory directory;
    writeFileAtomically(directory.filePath("note.txt"), "hello from a file");
    int startCalls = 0;

    GFile* present = g_file_new_for_path(directory.filePath("note.txt").c_str());
    EXPECT_EQ(runUntilComplete(loadContents(present, &startCalls)), "hello from a file");
    g_object_unref(present);

    GFile* missing = g_file_new_for_path(directory.filePath("missing.txt").c_str());
    try {
        runUntilComplete(loadContents(missing, &startCalls));
        ADD_FAILURE() << "expected a GioError";
    } catch (const GioError& error) {
        EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) << error.what();
    }
    g_object_unref(missing);
    // One load succeeded and one failed, and each called its start function exactly once.
    EXPECT_EQ(startCalls, 2);
}

TEST_F(AsyncTest, CancellingATaskCancelsItsPendingGioOperation)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // TRUE hands the read end to the stream, which closes it, so the test closes only the write
    // end by hand. Keeping the write end open stops the read from ending early with end of file.
    GInputStream* stream = g_unix_input_stream_new(fds[0], TRUE);  // nothing is ever written
    GCancellable* seen = nullptr;
    bool finishCalled = false;
    auto probe = std::make_shared<Probe>();

    auto reader = [&]() -> Task<void> {
        try {
            auto bytes = co_await awaitGio(
                [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                    // Takes a reference of its own so that the cancellable can still be examined
                    // after the operation has dropped its share.
                    seen = G_CANCELLABLE(g_object_ref(cancellable));
                    g_input_stream_read_bytes_async(stream, 16, G_PRIORITY_DEFAULT, cancellable, callback, data);
                },
                [&](GAsyncResult* result) {
                    finishCalled = true;
                    GError* error = nullptr;
                    GBytes* bytes = g_input_stream_read_bytes_finish(stream, result, &error);
                    throwIfError(error);
                    return BytesPtr(bytes, &g_bytes_unref);
                });
            probe->finished = true;
        } catch (const TaskCancelled&) {
            probe->sawCancellation = true;
        }
    };
    TaskHandle handle;
    handle.start(reader());
    runPendingEvents();
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(g_cancellable_is_cancelled(seen));

    handle.cancel();
    // GIO delivers a cancellation through its callback on a later turn, so a single drain may not
    // be enough. Waiting for either flag means that a read which wrongly finishes leads to a
    // failed check and not to a hang.
    runUntil([&] { return probe->sawCancellation || probe->finished; });
    EXPECT_TRUE(g_cancellable_is_cancelled(seen));
    EXPECT_TRUE(finishCalled) << "GIO's own cancellation error is collected, then replaced by TaskCancelled";
    EXPECT_TRUE(probe->sawCancellation);
    EXPECT_FALSE(probe->finished);

    g_object_unref(seen);
    g_object_unref(stream);
    ::close(fds[1]);
}

TEST_F(AsyncTest, AGioOperationAwaitedAfterCancellationIsNeverStarted)
{
    TempDirectory directory;
    writeFileAtomically(directory.filePath("note.txt"), "unused");
    GFile* file = g_file_new_for_path(directory.filePath("note.txt").c_str());
    int startCalls = 0;
    TaskHandle handle;
    bool refused = false;
    auto body = [&]() -> Task<void> {
        handle.cancel();
        try {
            co_await awaitGio(
                [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                    ++startCalls;
                    g_file_load_contents_async(file, cancellable, callback, data);
                },
                [](GAsyncResult*) {});
        } catch (const TaskCancelled&) {
            refused = true;
        }
    };
    handle.start(body());
    runPendingEvents();
    EXPECT_TRUE(refused);
    // Refusing before the start function runs means there is no GIO callback left to arrive later
    // for a frame that has already ended.
    EXPECT_EQ(startCalls, 0);
    g_object_unref(file);
}

} // namespace
} // namespace plivar
