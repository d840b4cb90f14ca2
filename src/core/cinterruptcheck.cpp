#include "core/cinterruptcheck.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/iexception.h"
#include "platform/platform.h"

namespace velm {

const char *const CInterruptCheck::MSG_INTERRUPTED = "Interrupted by the user.";

namespace {

// Short enough that Ctrl-C ends a wait well within 0.2 s.
const DWORD SLICE_MS = 20;

std::atomic<CInterruptCheck::Check> installedCheck{nullptr};
std::atomic<const CInterruptCheck::SWaitHooks *> installedWaitHooks{nullptr};
thread_local int checksRunning = 0;

class CheckRunning {
public:
    CheckRunning() { ++checksRunning; }
    ~CheckRunning() { --checksRunning; }
    CheckRunning(const CheckRunning &) = delete;
    CheckRunning &operator=(const CheckRunning &) = delete;
};

bool isInterrupted(CInterruptCheck::Check check)
{
    CheckRunning running;
    return check();
}

sigset_t sigintOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// Every SIGINT that reached the system's handler.
std::atomic<unsigned> sigintsCounted{0};

// The program may have set SIGINT's disposition since the system's handler
// was last put in place: it ran code of its own (a call of it began), or it
// told so. A wait looks at the disposition only then, as that costs a system
// call.
std::atomic<bool> isDispositionUnsure{true};

// The program tells when its code may have set SIGINT's disposition, so a
// call of it beginning does not make it unsure.
std::atomic<bool> isSettingTold{false};

// The handler that the system's replaced, which gets every SIGINT that no
// waiting thread takes: its function and flags (SA_SIGINFO tells the form).
std::atomic<void *> passedOnHandler{nullptr};
std::atomic<int> passedOnFlags{0};

// A thread on its way into a library's wait: the handler holds a SIGINT
// back in it (blocked and pending) until the library's own handler lets it
// through. The handler reads these from any thread, so they are found
// without thread-local storage, which a handler may not touch.
struct WaitingThread {
    std::atomic<pthread_t> thread{0};
    // Nested ways into a wait of the thread (a check's handler may wait).
    std::atomic<int> depth{0};
    // The handler holds a SIGINT back in the thread.
    std::atomic<bool> isHeld{false};
    // The thread lets its held SIGINT through to the program's handler.
    std::atomic<bool> isLetThrough{false};
};

// Far more threads than wait at once; a thread that finds none free waits
// as before this handling (a SIGINT just before its wait may be missed).
const int MAX_WAITING_THREADS = 64;
WaitingThread waitingThreads[MAX_WAITING_THREADS];
thread_local WaitingThread *ownWaitingThread = nullptr;

void passOn(int signo, siginfo_t *info, void *context)
{
    void *const handler = passedOnHandler.load();
    if ((passedOnFlags.load() & SA_SIGINFO) != 0) {
        if (handler != nullptr) {
            reinterpret_cast<void (*)(int, siginfo_t *, void *)>(handler)(signo, info, context);
        }
        return;
    }
    const auto simple = reinterpret_cast<void (*)(int)>(handler);
    if (simple == SIG_IGN) {
        return;
    }
    if (simple == SIG_DFL) {
        // What the default does: end the process, once this handler returned.
        isDispositionUnsure.store(true);
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
        return;
    }
    simple(signo);
}

extern "C" void onSigint(int signo, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    const pthread_t self = pthread_self();
    // A SIGINT that this thread held back and lets through now was counted
    // when it came.
    bool isLetThrough = false;
    bool isHandedOn = false;
    for (WaitingThread &each : waitingThreads) {
        const pthread_t thread = each.thread.load();
        if (thread == 0 || each.depth.load() == 0) {
            continue;
        }
        const bool isSelf = pthread_equal(thread, self) != 0;
        if (each.isLetThrough.load()) {
            isLetThrough = isLetThrough || isSelf;
            continue;
        }
        if (isSelf) {
            sigintsCounted.fetch_add(1);
            // SIGINT is blocked while this handler runs: raised again it
            // waits, and stays blocked when the interrupted code goes on.
            sigaddset(&static_cast<ucontext_t *>(context)->uc_sigmask, SIGINT);
            each.isHeld.store(true);
            raise(SIGINT);
            errno = savedErrno;
            return;
        }
        pthread_kill(thread, SIGINT);
        isHandedOn = true;
    }
    if (!isHandedOn) {
        if (!isLetThrough) {
            sigintsCounted.fetch_add(1);
        }
        passOn(signo, info, context);
    }
    errno = savedErrno;
}

bool isOwnHandler(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onSigint;
}

// A SIGINT held back in this thread reaches the program's handler now:
// unblocking delivers it before the call returns.
void letHeldSigintThrough(WaitingThread &waiting)
{
    if (!waiting.isHeld.load()) {
        return;
    }
    waiting.isLetThrough.store(true);
    waiting.isHeld.store(false);
    const sigset_t sigint = sigintOnly();
    pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
    waiting.isLetThrough.store(false);
}

WaitingThread *takeWaitingThread()
{
    const pthread_t self = pthread_self();
    for (WaitingThread &each : waitingThreads) {
        pthread_t expected = 0;
        if (each.thread.compare_exchange_strong(expected, self)) {
            return &each;
        }
    }
    return nullptr;
}

// The calls of the embedding program on this thread: how deep they nest,
// the count of SIGINTs when the outermost one was made (later ones are its
// own), and whether it took one.
thread_local int callDepth = 0;
thread_local unsigned sigintsBeforeCall = 0;
thread_local bool isCallsSigintTaken = false;

}  // namespace

CInterruptCheck::OnTheWayToAWait::OnTheWayToAWait() : m_isWatched(false)
{
    if (ownWaitingThread != nullptr) {
        ownWaitingThread->depth.fetch_add(1);
        m_isWatched = true;
        return;
    }
    WaitingThread *waiting = takeWaitingThread();
    if (waiting == nullptr) {
        return;
    }
    waiting->depth.store(1);
    ownWaitingThread = waiting;
    m_isWatched = true;
    if (isDispositionUnsure.exchange(false)) {
        watchSigint();
    }
}

CInterruptCheck::OnTheWayToAWait::~OnTheWayToAWait()
{
    if (!m_isWatched) {
        return;
    }
    WaitingThread &waiting = *ownWaitingThread;
    letHeldSigintThrough(waiting);
    if (waiting.depth.fetch_sub(1) > 1) {
        return;
    }
    ownWaitingThread = nullptr;
    waiting.thread.store(0);
}

void CInterruptCheck::watchSigint()
{
    struct sigaction current = {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || isOwnHandler(current)) {
        return;
    }
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
        return;
    }
    passedOnFlags.store(current.sa_flags);
    passedOnHandler.store((current.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void *>(current.sa_sigaction)
                                                               : reinterpret_cast<void *>(current.sa_handler));
    struct sigaction own = {};
    own.sa_sigaction = onSigint;
    own.sa_mask = current.sa_mask;
    own.sa_flags = (current.sa_flags & ~(SA_RESETHAND | SA_NODEFER)) | SA_SIGINFO;
    sigaction(SIGINT, &own, nullptr);
}

void CInterruptCheck::sigintMayBeSet()
{
    isDispositionUnsure.store(true);
}

void CInterruptCheck::tellSigintSettings(bool isTold)
{
    isSettingTold.store(isTold);
}

CInterruptCheck::CallScope::CallScope()
{
    if (callDepth++ > 0) {
        return;
    }
    sigintsBeforeCall = sigintsCounted.load();
    isCallsSigintTaken = false;
}

void CInterruptCheck::CallScope::begin() const
{
    if (callDepth > 1) {
        return;
    }
    if (!isSettingTold.load()) {
        isDispositionUnsure.store(true);
    }
    if (!isOnTheFirstThread()) {
        watchSigint();
    }
}

CInterruptCheck::CallScope::~CallScope()
{
    --callDepth;
}

bool CInterruptCheck::isOnTheFirstThread()
{
    static thread_local const bool isFirst = syscall(SYS_gettid) == getpid();
    return isFirst;
}

bool CInterruptCheck::takeSigintOfCall()
{
    if (callDepth == 0 || isCallsSigintTaken || sigintsCounted.load() == sigintsBeforeCall) {
        return false;
    }
    isCallsSigintTaken = true;
    return true;
}

void CInterruptCheck::install(Check check)
{
    installedCheck.store(check);
}

void CInterruptCheck::throwIfInterrupted()
{
    if (ownWaitingThread != nullptr) {
        letHeldSigintThrough(*ownWaitingThread);
    }
    Check check = installedCheck.load();
    if (check != nullptr && isInterrupted(check)) {
        VELM_THROW(InterruptedException, MSG_INTERRUPTED);
    }
}

int CInterruptCheck::runningChecks()
{
    return checksRunning;
}

void CInterruptCheck::installWaitHooks(const SWaitHooks *hooks)
{
    installedWaitHooks.store(hooks);
}

CInterruptCheck::CWaiting::CWaiting(EWaitKind kind) : m_hooks(installedWaitHooks.load()), m_token(nullptr)
{
    if (m_hooks != nullptr) {
        m_token = m_hooks->letGo(kind);
    }
}

CInterruptCheck::CWaiting::~CWaiting()
{
    if (m_token != nullptr) {
        m_hooks->takeBack(m_token);
    }
}

void CInterruptCheck::giveWay()
{
    {
        const CWaiting moment(E_WAIT_A_MOMENT);
    }
    throwIfInterrupted();
}

void CInterruptCheck::sleepMs(DWORD milliseconds)
{
    const CWaiting waiting(E_WAIT_APART);
    do {
        throwIfInterrupted();
        const DWORD slice = std::min(milliseconds, SLICE_MS);
        platform::sleepMs(slice);
        milliseconds -= slice;
    } while (milliseconds > 0);
    throwIfInterrupted();
}

bool CInterruptCheck::pollUntil(const std::function<bool()> &isDone, int timeoutMs, DWORD pollingMs)
{
    return pollUntil(isDone, timeoutMs, pollingMs, pollingMs, E_ASK_QUERIES);
}

bool CInterruptCheck::pollUntil(const std::function<bool()> &isDone, int timeoutMs, DWORD pollingMs,
                                DWORD maxPollingMs, EAsk ask)
{
    const auto isDoneNow = [&isDone, ask] {
        if (ask == E_ASK_RUNS_THE_PROGRAM) {
            return isDone();
        }
        const CWaiting asking(E_WAIT_IN_THE_LIBRARY);
        return isDone();
    };
    const auto start = std::chrono::steady_clock::now();
    DWORD pauseMs = pollingMs;
    while (!isDoneNow()) {
        if (timeoutMs > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
            return false;
        }
        if (pauseMs == 0) {
            giveWay();
        } else {
            sleepMs(pauseMs);
            pauseMs = std::max(pauseMs, std::min(pauseMs * 2, maxPollingMs));
        }
    }
    return true;
}

}  // namespace velm
