/*
 * Starts a child in its own process group, passes its output on line by line and reports its exit
 * once. launch creates a shared state and starts three tasks on it, one reader for each output
 * pipe and one exit watcher; whichever ends last calls the exit handler. The exit is first only
 * observed, through a pidfd, and the child stays unreaped until reap or the destructor collects
 * it. Until then its process id cannot be reused, which is what makes signalling the group by
 * number sound.
 */
#include "Plivar/Engine/ChildProcess.hpp"

#include "Plivar/Engine/ChildEnvironment.hpp"
#include "Support/Utf8LineBuffer.hpp"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>

#include <poll.h>
#include <signal.h>
// glibc 2.36's header lacks C linkage declarations for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plivar {

// Shared by the ChildProcess and its three tasks. The descriptors close when the last holder lets
// go, so a task that is still unwinding never works on a closed pidfd.
struct detail::ChildProcessState {
    ~ChildProcessState()
    {
        if (pidfd >= 0)
            ::close(pidfd);
        if (lifeline >= 0)
            ::close(lifeline);
    }

    pid_t pid = 0;
    int pidfd = -1;
    int lifeline = -1;  // the write end of the child's standard input, when it has one
    // Set once the kernel has released the process id. From then on the id may belong to another
    // process and must not be signalled.
    bool reaped = false;
    // Silences the line and exit handlers; the tasks go on running.
    bool detached = false;
    // The watcher has stored the termination. This is separate from reaped: an observed child is
    // still there to be collected.
    bool exitObserved = false;
    bool exitReported = false;
    // Standard output and standard error; each reader takes one off when it ends.
    int openStreams = 2;
    ProcessTermination termination;
    ChildProcess::LineHandler onStandardOutput;
    ChildProcess::LineHandler onStandardError;
    ChildProcess::ExitHandler onExit;
};

namespace {

using BytesPointer = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>;
using StreamPointer = std::unique_ptr<GInputStream, decltype(&g_object_unref)>;

// Makes the child's id also its group id, so that a signal to the negative id reaches the child
// and the descendants that stay in its group.
void becomeGroupLeader(gpointer)
{
    // Runs between fork and exec: async-signal-safe calls only.
    ::setpgid(0, 0);
    // A blocked-signal mask survives fork and exec. Emptying it keeps the child from starting with
    // signals blocked in the parent.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// si_status holds the exit code or the signal number, depending on si_code: exit(3) gives {exit,
// 3}, a SIGKILL gives {uncaughtSignal, 9}.
ProcessTermination terminationFrom(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return {ProcessTermination::Reason::exit, info.si_status};
    return {ProcessTermination::Reason::uncaughtSignal, info.si_status};
}

// ---------------------------------------------------------------------------
// Waiting for the exit as a GIO operation, so that the async layer counts it
// as work in flight. The result is observed with WNOWAIT: the process stays
// unreaped.

struct ExitWait {
    // Both sources are owned references, held next to the main context's own and given up in free.
    GSource* exitSource = nullptr;
    GSource* cancelSource = nullptr;

    // Runs when the task is finalised. Destroying a source that finishExitWait has already
    // destroyed does nothing, so both paths may do it.
    static void free(gpointer data)
    {
        auto* wait = static_cast<ExitWait*>(data);
        for (GSource* source : {wait->exitSource, wait->cancelSource}) {
            if (source) {
                g_source_destroy(source);
                g_source_unref(source);
            }
        }
        delete wait;
    }
};

// Stops both sources once either has given the task its result, since a GTask may return only
// once. The references stay for ExitWait::free.
void finishExitWait(GTask* task)
{
    auto* wait = static_cast<ExitWait*>(g_task_get_task_data(task));
    for (GSource* source : {wait->exitSource, wait->cancelSource})
        g_source_destroy(source);
}

gboolean onPidfdReadable(gint pidfd, GIOCondition, gpointer data)
{
    GTask* task = G_TASK(data);
    siginfo_t info {};
    // WNOWAIT leaves the child waitable, so its id stays reserved. With WNOHANG a call that finds
    // no exit succeeds and leaves si_pid at 0, which the branch below takes as "keep waiting".
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        const int error = errno;
        if (error == EINTR)
            return G_SOURCE_CONTINUE;
        g_task_return_new_error(task, G_IO_ERROR, g_io_error_from_errno(error), "waitid: %s", g_strerror(error));
    } else if (info.si_pid == 0) {
        return G_SOURCE_CONTINUE;
    } else {
        // The task owns the result until it is propagated; the deleter frees it if nobody collects
        // it.
        g_task_return_pointer(task, new ProcessTermination(terminationFrom(info)),
                              [](gpointer p) { delete static_cast<ProcessTermination*>(p); });
    }
    finishExitWait(task);
    return G_SOURCE_REMOVE;
}

gboolean onExitWaitCancelled(GCancellable*, gpointer data)
{
    GTask* task = G_TASK(data);
    g_task_return_error_if_cancelled(task);
    finishExitWait(task);
    return G_SOURCE_REMOVE;
}

void startExitWait(int pidfd, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    GTask* task = g_task_new(nullptr, cancellable, callback, userData);
    // Otherwise a cancellation arriving after the exit was seen would replace the result with an
    // error at propagation. Cancelling is handled by its own source instead.
    g_task_set_check_cancellable(task, FALSE);
    auto* wait = new ExitWait;
    g_task_set_task_data(task, wait, &ExitWait::free);
    wait->exitSource = g_unix_fd_source_new(pidfd, G_IO_IN);
    g_task_attach_source(task, wait->exitSource, G_SOURCE_FUNC(onPidfdReadable));
    wait->cancelSource = g_cancellable_source_new(cancellable);
    g_task_attach_source(task, wait->cancelSource, G_SOURCE_FUNC(onExitWaitCancelled));
    // Each attached source holds a reference to the task, so the local one can go.
    g_object_unref(task);
}

// Propagating hands the allocated result to this function. An error is thrown before the pointer
// is used, as it is null then.
ProcessTermination finishExitWaitResult(GAsyncResult* result)
{
    GError* error = nullptr;
    auto* termination = static_cast<ProcessTermination*>(g_task_propagate_pointer(G_TASK(result), &error));
    throwIfError(error);
    ProcessTermination value = *termination;
    delete termination;
    return value;
}

// ---------------------------------------------------------------------------

using State = detail::ChildProcessState;

// Each task calls this as it ends, so the order does not matter. If the child exits while one pipe
// is still open, the watcher's call returns early and the reader's last call reports. A descendant
// that keeps a pipe open therefore delays the report.
void reportExitIfDone(const std::shared_ptr<State>& state)
{
    if (!state->exitObserved || state->openStreams > 0 || state->exitReported)
        return;
    state->exitReported = true;
    if (!state->detached && state->onExit) {
        auto onExit = state->onExit;  // the handler may destroy the process object
        onExit(state->termination);
    }
}

// Takes the state and the stream by value, so both live in the coroutine and outlast the
// ChildProcess if need be.
Task<void> readStream(std::shared_ptr<State> state, StreamPointer stream, bool standardError)
{
    Utf8LineBuffer lines;
    // The flag is checked for every line, because a handler may detach or destroy the process in
    // the middle of a chunk. The handler is copied so that it stays alive during its own call.
    auto deliver = [&](const std::string& line) {
        if (state->detached)
            return;
        auto handler = standardError ? state->onStandardError : state->onStandardOutput;
        if (handler)
            handler(line);
    };
    GInputStream* input = stream.get();
    for (;;) {
        BytesPointer bytes(nullptr, &g_bytes_unref);
        try {
            // Awaiting a named operation: GCC 12 can destroy a temporary awaiter twice.
            auto operation = awaitGio(
                [input](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                    g_input_stream_read_bytes_async(input, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, callback,
                                                    data);
                },
                [input](GAsyncResult* result) {
                    GError* error = nullptr;
                    GBytes* read = g_input_stream_read_bytes_finish(input, result, &error);
                    throwIfError(error);
                    return BytesPointer(read, &g_bytes_unref);
                });
            bytes = co_await std::move(operation);
        } catch (const GioError&) {
            break;  // a broken pipe ends the stream like an end of file
        }
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        // A successful read of zero bytes means end of file.
        if (size == 0)
            break;
        for (const auto& line : lines.append(std::string_view(data, size)))
            deliver(line);
    }
    // The remaining text goes out before the stream is counted as ended, so the exit handler runs
    // after every line handler.
    if (auto last = lines.finish())
        deliver(*last);
    --state->openStreams;
    reportExitIfDone(state);
}

Task<void> watchExit(std::shared_ptr<State> state)
{
    const int pidfd = state->pidfd;
    try {
        // Awaiting a named operation: GCC 12 can destroy a temporary awaiter twice.
        auto operation = awaitGio(
            [pidfd](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                startExitWait(pidfd, cancellable, callback, data);
            },
            finishExitWaitResult);
        state->termination = co_await std::move(operation);
    } catch (const GioError&) {
        // The pidfd cannot report (it never should): treat it as ended.
        state->termination = {ProcessTermination::Reason::exit, -1};
    }
    // Set after termination is filled in, because reportExitIfDone passes that value on.
    state->exitObserved = true;
    reportExitIfDone(state);
}

} // namespace

ChildProcess::ChildProcess(std::shared_ptr<detail::ChildProcessState> state) : state_(std::move(state)) {}

// Throws when there are no arguments, when the spawn fails or when no pidfd can be opened; no
// child is left behind in these cases. On success the handlers are called later, from the tasks.
std::unique_ptr<ChildProcess> ChildProcess::launch(const Options& options, LineHandler onStandardOutput,
                                                   LineHandler onStandardError, ExitHandler onExit)
{
    if (options.arguments.empty())
        throw std::invalid_argument("no program to launch");
    // argv and envp only point into options.arguments and environment, so both must stay unchanged
    // until the spawn has returned. Each array ends with a null pointer, as exec expects.
    std::vector<char*> argv;
    for (const auto& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto environment = environmentStrings(options.environment);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    GPid pid = 0;
    // Stays -1 without a lifeline, and the state then has nothing to close. With one, the child
    // reads end of file on its standard input once the write end closes.
    gint standardInput = -1;
    gint standardOutput = -1;
    gint standardError = -1;
    GError* error = nullptr;
    // Pipes are close-on-exec here, so no later child inherits the lifeline.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CLOEXEC_PIPES
                                                | (options.lifeline ? G_SPAWN_DEFAULT : G_SPAWN_CHILD_INHERITS_STDIN));
    const char* workingDirectory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    // G_SPAWN_DO_NOT_REAP_CHILD is needed here: without it the child would not be left for this
    // process to wait for, and every later waitid relies on that.
    g_spawn_async_with_pipes_and_fds(workingDirectory, argv.data(), envp.data(), flags, becomeGroupLeader, nullptr,
                                     -1, -1, -1, nullptr, nullptr, 0, &pid,
                                     options.lifeline ? &standardInput : nullptr, &standardOutput,
                                     &standardError, &error);
    throwIfError(error);
    // The child did this itself before exec; repeating it closes any doubt.
    ::setpgid(pid, pid);

    auto state = std::make_shared<detail::ChildProcessState>();
    state->pid = pid;
    // The state owns the lifeline from here, so the throw below closes it. The two output pipes
    // have no owner yet and are closed by hand there.
    state->lifeline = standardInput;
    state->pidfd = static_cast<int>(::pidfd_open(pid, 0));
    if (state->pidfd < 0) {
        const int code = errno;
        // Still unreaped, so the id is certainly our child's.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        // Blocks until the killed child is collected, so that no zombie remains.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(standardOutput);
        ::close(standardError);
        state->reaped = true;
        throw std::system_error(code, std::generic_category(), "pidfd_open");
    }
    state->onStandardOutput = std::move(onStandardOutput);
    state->onStandardError = std::move(onStandardError);
    state->onExit = std::move(onExit);

    std::unique_ptr<ChildProcess> process(new ChildProcess(state));
    // The handlers must be in the state before this point, because the tasks read them from there.
    // TRUE lets each stream close its descriptor.
    process->standardOutputReader_.start(
        readStream(state, StreamPointer(g_unix_input_stream_new(standardOutput, TRUE), &g_object_unref), false));
    process->standardErrorReader_.start(
        readStream(state, StreamPointer(g_unix_input_stream_new(standardError, TRUE), &g_object_unref), true));
    process->exitWatcher_.start(watchExit(state));
    return process;
}

// Ends a child that is still running and waits for it, so the call can block briefly. Handlers are
// silenced first and are not called from here on.
ChildProcess::~ChildProcess()
{
    state_->detached = true;
    if (!state_->reaped) {
        if (!hasExited())
            signalGroup(SIGKILL);
        siginfo_t info {};
        // Without WNOHANG and WNOWAIT this waits for the end and reaps; only an interrupted call
        // is repeated.
        while (::waitid(P_PIDFD, static_cast<id_t>(state_->pidfd), &info, WEXITED) != 0 && errno == EINTR) {
        }
        state_->reaped = true;
    }
    // The tasks unwind on a later loop turn; they hold the state (and the
    // pidfd, and the pipes) until then.
    standardOutputReader_.cancel();
    standardErrorReader_.cancel();
    exitWatcher_.cancel();
}

pid_t ChildProcess::processIdentifier() const
{
    return state_->pid;
}

// Only stops the callbacks. The child keeps running, and the destructor still kills it.
void ChildProcess::detach()
{
    state_->detached = true;
}

// A zero timeout makes this a check that does not block.
bool ChildProcess::hasExited() const
{
    return state_->reaped || waitForExit(std::chrono::milliseconds(0));
}

// Looks at the exit without reaping, so it can be asked repeatedly. Reaping discards the status,
// so read it before calling reap. None also while the child is still running.
std::optional<ProcessTermination> ChildProcess::termination() const
{
    if (state_->reaped)
        return std::nullopt;
    siginfo_t info {};
    int result;
    while ((result = ::waitid(P_PIDFD, static_cast<id_t>(state_->pidfd), &info, WEXITED | WNOHANG | WNOWAIT)) != 0
           && errno == EINTR) {
    }
    if (result != 0 || info.si_pid == 0)
        return std::nullopt;
    return terminationFrom(info);
}

// The reaped check guards against a reused id. False also when the kernel refuses the signal, for
// instance because the group has no members left.
bool ChildProcess::signalGroup(int signal)
{
    if (state_->reaped)
        return false;
    return ::kill(-state_->pid, signal) == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) const
{
    if (state_->reaped)
        return true;
    // A pidfd becomes readable when its process ends, and stays so while the child is unreaped.
    // This blocks the calling thread, without limit for a negative timeout.
    pollfd descriptor {state_->pidfd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// Collects the child if it has ended and does nothing while it runs, so it can be called again.
// Afterwards signalGroup returns false and termination gives none.
void ChildProcess::reap()
{
    if (state_->reaped)
        return;
    siginfo_t info {};
    if (::waitid(P_PIDFD, static_cast<id_t>(state_->pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0)
        state_->reaped = true;
}

} // namespace plivar
