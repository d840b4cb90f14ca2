#include "core/cevent.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/cinterruptcheck.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "platform/ownfiles.h"
#include "platform/platform.h"

namespace velm {

const char *const CEvent::NULL_NAME = "NULL";

const char *const CEvent::MSG_SET_FAILED = "Can not set event: ";
const char *const CEvent::MSG_RESET_FAILED = "Can not reset event: ";
const char *const CEvent::MSG_WAIT_FAILED = "Wait failed for event ";
const char *const CEvent::MSG_ALREADY_CLOSED = "Event already closed: ";
const char *const CEvent::MSG_CLOSED_DURING_WAIT = "Event closed during the wait: ";

namespace {

const char MSG_CREATE_FAILED[] = "Can not create event: ";

// Written last by the process that makes a shared block: an opener waits
// for it before it touches the block.
const uint32_t BLOCK_READY = 0x76656c6e;

// How often a waiter looks at the interrupt check: short enough that
// Ctrl-C ends a wait at once.
const long CHECK_EVERY_NS = 20 * 1000 * 1000;

// How long an opener waits for the maker of a block to finish it. A block
// that no process holds and that is still unfinished then was left by a
// maker that died; one whose maker lives and does not finish it is not
// waited for longer.
const DWORD MAKING_LIMIT_MS = 5000;

// Longer names are cut and end in a hash of the whole, as a shared
// object's name is at most 255 bytes.
const size_t MAX_READABLE_NAME = 160;

// Waiters whose death is told apart from their wait; any further ones are
// counted as living until they leave.
const int WAITER_SLOTS = 64;

// The place of one waiting thread: the thread holds the slot's lock for as
// long as it waits, so that the lock, being robust, tells when it died.
struct WaiterSlot {
    pthread_mutex_t owner;
    uint32_t isTaken;
};

// The event itself, in memory that every holder maps: shared memory of the
// user for a named event, the object's own for an unnamed one. Its lock is
// robust, so that a holder that dies holding it leaves a block that the
// others still use. Every process that holds a named event holds a shared
// lock on its object (flock), which the kernel drops when the process ends
// however it ends: an object without such a lock belongs to no process.
struct EventBlock {
    std::atomic<uint32_t> ready;
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool isManualReset;
    bool isSignalled;
    // Every waiter, in a slot or not.
    int32_t waiters;
    // Waiters that an auto-reset pulse may still release.
    int32_t releases;
    // Bumped by a manual-reset pulse, releasing everyone who waited before.
    uint64_t pulseGeneration;
    WaiterSlot slots[WAITER_SLOTS];
};

timespec monotonicNow()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec addNs(timespec time, long long ns)
{
    const long long total = time.tv_nsec + ns;
    time.tv_sec += static_cast<time_t>(total / 1000000000);
    time.tv_nsec = static_cast<long>(total % 1000000000);
    return time;
}

bool isBefore(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// 0, or the error of a lock that can not be had. A holder that died with the
// lock left the block in one of the states that its operations leave, as
// each changes it in a few plain stores.
int lockBlock(EventBlock &block)
{
    const int error = pthread_mutex_lock(&block.mutex);
    if (error == EOWNERDEAD) {
        return pthread_mutex_consistent(&block.mutex);
    }
    return error;
}

int initBlock(EventBlock &block, bool isShared, bool isManualReset, bool isSignalled)
{
    const int sharing = isShared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE;
    pthread_mutexattr_t mutexAttributes;
    pthread_mutexattr_init(&mutexAttributes);
    pthread_mutexattr_setpshared(&mutexAttributes, sharing);
    pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
    int error = pthread_mutex_init(&block.mutex, &mutexAttributes);
    int slotsMade = 0;
    while (error == 0 && slotsMade < WAITER_SLOTS) {
        error = pthread_mutex_init(&block.slots[slotsMade].owner, &mutexAttributes);
        if (error == 0) {
            block.slots[slotsMade].isTaken = 0;
            ++slotsMade;
        }
    }
    pthread_mutexattr_destroy(&mutexAttributes);
    if (error == 0) {
        pthread_condattr_t condAttributes;
        pthread_condattr_init(&condAttributes);
        pthread_condattr_setpshared(&condAttributes, sharing);
        pthread_condattr_setclock(&condAttributes, CLOCK_MONOTONIC);
        error = pthread_cond_init(&block.changed, &condAttributes);
        pthread_condattr_destroy(&condAttributes);
    }
    if (error != 0) {
        while (slotsMade > 0) {
            pthread_mutex_destroy(&block.slots[--slotsMade].owner);
        }
        pthread_mutex_destroy(&block.mutex);
        return error;
    }
    block.isManualReset = isManualReset;
    block.isSignalled = isSignalled;
    block.waiters = 0;
    block.releases = 0;
    block.pulseGeneration = 0;
    return 0;
}

void destroyBlock(EventBlock &block)
{
    pthread_cond_destroy(&block.changed);
    for (WaiterSlot &slot : block.slots) {
        pthread_mutex_destroy(&slot.owner);
    }
    pthread_mutex_destroy(&block.mutex);
}

// flock without giving up on a signal.
int lockObject(int fd, int operation)
{
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

uint64_t fnv1a(const std::string &text, uint64_t hash)
{
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

// The shared object of a name: scoped by the user, so that each user has
// names of its own; letters, digits, '.', '_' and '-' as they are, other
// bytes as %XX.
std::string sharedObjectName(const std::string &name)
{
    static const char digits[] = "0123456789abcdef";
    std::string readable;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            readable += static_cast<char>(c);
        } else {
            readable += '%';
            readable += digits[c >> 4];
            readable += digits[c & 15];
        }
    }
    if (readable.size() > MAX_READABLE_NAME) {
        readable.resize(MAX_READABLE_NAME);
        char hash[40];
        std::snprintf(hash, sizeof(hash), "~%016llx%016llx",
                      static_cast<unsigned long long>(fnv1a(name, 0xcbf29ce484222325ull)),
                      static_cast<unsigned long long>(fnv1a(name, 0x84222325cbf29ce4ull)));
        readable += hash;
    }
    return "/velm-event-" + std::to_string(geteuid()) + "-" + readable;
}

}  // namespace

class CEvent::State {
public:
    // An unnamed event.
    State(const std::string &name, bool isManualReset, bool isSignalled)
        : m_ownBlock(std::make_unique<EventBlock>()), m_block(m_ownBlock.get()), m_fd(-1), m_ownerPid(getpid()),
          m_strName(name)
    {
        const int error = initBlock(*m_block, false, isManualReset, isSignalled);
        if (error != 0) {
            throw VELM_EXC(SystemException, MSG_CREATE_FAILED + m_strName, static_cast<DWORD>(error));
        }
    }

    // The shared event of a name, made unless it exists.
    State(const std::string &name, bool isManualReset, bool isSignalled, bool &isAlreadyExisting)
        : m_block(nullptr), m_fd(-1), m_ownerPid(getpid()), m_strName(name), m_strSharedName(sharedObjectName(name))
    {
        // A block may be removed by its last holder between its opening and
        // the opener's lock, or be found left by processes that ended: then
        // the name is free again and the next round makes it anew.
        for (int round = 0; m_block == nullptr; ++round) {
            if (round == 100) {
                throw VELM_EXC(SystemException, MSG_CREATE_FAILED + m_strName, static_cast<DWORD>(EAGAIN));
            }
            isAlreadyExisting = !make(isManualReset, isSignalled) && join();
        }
    }

    ~State()
    {
        if (m_strSharedName.empty()) {
            destroyBlock(*m_block);
            return;
        }
        munmap(m_block, sizeof(EventBlock));
        // A process made by fork shares the lock of its parent's
        // descriptor: only the parent gives it up.
        if (getpid() == m_ownerPid && lockObject(m_fd, LOCK_EX | LOCK_NB) == 0) {
            // No other process holds the event. Removed while the exclusive
            // lock keeps any opener from joining, so that one that found it
            // learns that it is gone and makes a new one.
            shm_unlink(VELM_C_STRING(m_strSharedName, "name"));
        }
        ::close(m_fd);
    }

    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // The process that opened the event.
    pid_t ownerPid() const { return m_ownerPid; }

    void set()
    {
        Locked locked(*this, MSG_SET_FAILED);
        m_block->isSignalled = true;
        pthread_cond_broadcast(&m_block->changed);
    }

    void pulse()
    {
        Locked locked(*this, MSG_SET_FAILED);
        if (m_block->waiters > 0) {
            if (m_block->isManualReset) {
                ++m_block->pulseGeneration;
            } else if (m_block->releases < m_block->waiters) {
                ++m_block->releases;
            }
            pthread_cond_broadcast(&m_block->changed);
        }
        m_block->isSignalled = false;
    }

    void reset()
    {
        Locked locked(*this, MSG_RESET_FAILED);
        m_block->isSignalled = false;
    }

    // Wakes the waiters of this process and of others: a waiter whose
    // object was closed leaves; the others wait on. Never throws: a waiter
    // looks at its object at least every CHECK_EVERY_NS.
    void wakeWaiters()
    {
        if (lockBlock(*m_block) == 0) {
            pthread_cond_broadcast(&m_block->changed);
            pthread_mutex_unlock(&m_block->mutex);
        }
    }

    bool waitFor(DWORD timeoutMs, const std::atomic<bool> &isClosed)
    {
        const bool isLimited = timeoutMs != CEvent::INFINITE_WAIT;
        const timespec deadline = addNs(monotonicNow(), static_cast<long long>(timeoutMs) * 1000000);
        Locked locked(*this, MSG_WAIT_FAILED);
        // A pulse releases only those waiting then: one that it meant for a
        // waiter that died in its wait lapses before this one can take it.
        dropDeadWaiters();
        const uint64_t generation = m_block->pulseGeneration;
        const int slot = enter();
        try {
            for (;;) {
                // Looked at under the block's lock, which a close takes to
                // wake the waiters: none sleeps past it. A closed object's
                // wait ends so also when a set came at the same time.
                throwIfClosed(isClosed);
                if (take(generation)) {
                    leave(slot);
                    return true;
                }
                timespec now = monotonicNow();
                if (isLimited && !isBefore(now, deadline)) {
                    leave(slot);
                    return false;
                }
                // Without the lock: the check may run a script's handler,
                // which may use this event.
                locked.unlock();
                CInterruptCheck::throwIfInterrupted();
                locked.lock();
                throwIfClosed(isClosed);
                if (take(generation)) {
                    leave(slot);
                    return true;
                }
                timespec until = addNs(monotonicNow(), CHECK_EVERY_NS);
                if (isLimited && isBefore(deadline, until)) {
                    until = deadline;
                }
                const int error = pthread_cond_timedwait(&m_block->changed, &m_block->mutex, &until);
                if (error == EOWNERDEAD) {
                    pthread_mutex_consistent(&m_block->mutex);
                } else if (error != 0 && error != ETIMEDOUT) {
                    throw VELM_EXC(SystemException, MSG_WAIT_FAILED + m_strName, static_cast<DWORD>(error));
                }
            }
        } catch (...) {
            if (!locked.isLocked()) {
                locked.lock();
            }
            leave(slot);
            throw;
        }
    }

private:
    void throwIfClosed(const std::atomic<bool> &isClosed) const
    {
        if (isClosed.load()) {
            VELM_THROW(IllegalStateException, std::string(CEvent::MSG_CLOSED_DURING_WAIT), m_strName);
        }
    }

    // The block's lock for one operation.
    class Locked {
    public:
        Locked(State &state, const char *message) : m_state(state), m_message(message), m_isLocked(false) { lock(); }
        ~Locked()
        {
            if (m_isLocked) {
                pthread_mutex_unlock(&m_state.m_block->mutex);
            }
        }
        Locked(const Locked &) = delete;
        Locked &operator=(const Locked &) = delete;

        void lock()
        {
            const int error = lockBlock(*m_state.m_block);
            if (error != 0) {
                throw VELM_EXC(SystemException, m_message + m_state.m_strName, static_cast<DWORD>(error));
            }
            m_isLocked = true;
        }
        void unlock()
        {
            m_isLocked = false;
            pthread_mutex_unlock(&m_state.m_block->mutex);
        }
        bool isLocked() const { return m_isLocked; }

    private:
        State &m_state;
        const char *m_message;
        bool m_isLocked;
    };

    // Whether a waiter that came at the given pulse generation may go on;
    // takes what released it. Under the lock.
    bool take(uint64_t generation)
    {
        EventBlock &block = *m_block;
        if (block.isSignalled) {
            if (!block.isManualReset) {
                block.isSignalled = false;
            }
            return true;
        }
        if (block.isManualReset) {
            return block.pulseGeneration != generation;
        }
        if (block.releases > 0) {
            --block.releases;
            return true;
        }
        return false;
    }

    // A waiter comes: it takes a free slot, if one is left, whose lock it
    // holds while it waits. Gives the slot, -1 for none. Under the lock.
    int enter()
    {
        int found = -1;
        for (int k = 0; k < WAITER_SLOTS && found < 0; ++k) {
            WaiterSlot &slot = m_block->slots[k];
            if (slot.isTaken != 0) {
                continue;
            }
            int error = pthread_mutex_trylock(&slot.owner);
            if (error == EOWNERDEAD) {
                // Its last waiter died on its way out.
                error = pthread_mutex_consistent(&slot.owner);
            }
            if (error == 0) {
                slot.isTaken = 1;
                found = k;
            }
        }
        ++m_block->waiters;
        return found;
    }

    // A waiter leaves; a pulse's release meant for it lapses. Under the lock.
    void leave(int slot)
    {
        if (slot >= 0) {
            m_block->slots[slot].isTaken = 0;
            pthread_mutex_unlock(&m_block->slots[slot].owner);
        }
        forget();
    }

    void forget()
    {
        --m_block->waiters;
        if (m_block->releases > m_block->waiters) {
            m_block->releases = m_block->waiters;
        }
    }

    // Waiters whose thread ended inside the wait (the process was killed)
    // leave: the kernel marked the lock of their slot. Under the lock.
    void dropDeadWaiters()
    {
        for (WaiterSlot &slot : m_block->slots) {
            if (slot.isTaken == 0) {
                continue;
            }
            const int error = pthread_mutex_trylock(&slot.owner);
            if (error == EOWNERDEAD) {
                pthread_mutex_consistent(&slot.owner);
            } else if (error != 0) {
                continue;  // its waiter waits
            }
            // Taken, and no one held it: its waiter died between the two.
            slot.isTaken = 0;
            pthread_mutex_unlock(&slot.owner);
            forget();
        }
    }

    [[noreturn]] void fail(int error) const
    {
        throw VELM_EXC(SystemException, MSG_CREATE_FAILED + m_strName, static_cast<DWORD>(error));
    }

    // Makes the shared block; false when the name is taken.
    bool make(bool isManualReset, bool isSignalled)
    {
        const int fd = platform::createPrivateSharedObject(VELM_C_STRING(m_strSharedName, "name"));
        if (fd < 0) {
            if (errno == EEXIST) {
                return false;
            }
            fail(errno);
        }
        int error = 0;
        void *memory = MAP_FAILED;
        // The creation mode went through the umask, which may have taken
        // the user's own bits.
        if (lockObject(fd, LOCK_SH) != 0 || fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
            ftruncate(fd, sizeof(EventBlock)) != 0) {
            error = errno;
        } else {
            memory = mmap(nullptr, sizeof(EventBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory == MAP_FAILED) {
                error = errno;
            }
        }
        if (error == 0) {
            EventBlock *block = static_cast<EventBlock *>(memory);
            error = initBlock(*block, true, isManualReset, isSignalled);
            if (error == 0) {
                block->ready.store(BLOCK_READY, std::memory_order_release);
                m_block = block;
                m_fd = fd;
                return true;
            }
            munmap(memory, sizeof(EventBlock));
        }
        shm_unlink(VELM_C_STRING(m_strSharedName, "name"));
        ::close(fd);
        fail(error);
    }

    // Whether the maker of the object finished its block.
    static bool isFinished(int fd, const struct stat &status)
    {
        uint32_t ready = 0;
        return status.st_size >= static_cast<off_t>(sizeof(EventBlock)) &&
               pread(fd, &ready, sizeof(ready), 0) == static_cast<ssize_t>(sizeof(ready)) && ready == BLOCK_READY;
    }

    // Joins the block of other holders; true when it did, false when the
    // name is free again: the block went away meanwhile, or it was left by
    // processes that ended and is removed now.
    bool join()
    {
        timespec limit = {};
        ino_t waitedFor = 0;
        for (;;) {
            const int fd = shm_open(VELM_C_STRING(m_strSharedName, "name"), O_RDWR | O_CLOEXEC, 0);
            if (fd < 0) {
                if (errno == ENOENT) {
                    return false;
                }
                fail(errno);
            }
            struct stat status = {};
            if (fstat(fd, &status) != 0) {
                const int error = errno;
                ::close(fd);
                fail(error);
            }
            // Another user's object (planted under this user's name) or one
            // that others may open is never used.
            if (status.st_uid != geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
                ::close(fd);
                fail(EACCES);
            }
            // The time a maker has to finish counts from when its object
            // was first found: another may replace it meanwhile.
            if (waitedFor != status.st_ino) {
                waitedFor = status.st_ino;
                limit = addNs(monotonicNow(), static_cast<long long>(MAKING_LIMIT_MS) * 1000000);
            }
            const bool isLimitPassed = !isBefore(monotonicNow(), limit);
            if (lockObject(fd, LOCK_EX | LOCK_NB) == 0) {
                // No process holds it. A finished block was left by holders
                // that ended without closing it (killed, or gone without
                // running their destructors); an unfinished one may still
                // have a maker between its making and its lock, unless it
                // stays so.
                if (isFinished(fd, status) || isLimitPassed) {
                    shm_unlink(VELM_C_STRING(m_strSharedName, "name"));
                    ::close(fd);
                    return false;
                }
            } else if (errno != EWOULDBLOCK) {
                const int error = errno;
                ::close(fd);
                fail(error);
            } else if (isFinished(fd, status)) {
                // Waits only while a holder that leaves decides whether it
                // is the last one.
                if (lockObject(fd, LOCK_SH) != 0 || fstat(fd, &status) != 0) {
                    const int error = errno;
                    ::close(fd);
                    fail(error);
                }
                if (status.st_nlink == 0) {
                    // Its last holder removed it meanwhile.
                    ::close(fd);
                    return false;
                }
                void *memory = mmap(nullptr, sizeof(EventBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (memory == MAP_FAILED) {
                    const int error = errno;
                    ::close(fd);
                    fail(error);
                }
                // Pairs with the maker's store: the block is seen whole.
                static_cast<EventBlock *>(memory)->ready.load(std::memory_order_acquire);
                m_block = static_cast<EventBlock *>(memory);
                m_fd = fd;
                return true;
            } else if (isLimitPassed) {
                // Its maker lives and does not finish it.
                ::close(fd);
                fail(EAGAIN);
            }
            ::close(fd);
            platform::sleepMs(1);
        }
    }

    // The block of an unnamed event.
    const std::unique_ptr<EventBlock> m_ownBlock;
    EventBlock *m_block;
    // The shared object of a named event, on which this process holds a
    // shared lock as long as it holds the event.
    int m_fd;
    const pid_t m_ownerPid;
    const std::string m_strName;
    // Empty for an unnamed event.
    const std::string m_strSharedName;
};

namespace {

// Named events of this process: its objects of one name share one mapping
// of the shared block; an entry lives as long as an object holds the event.
// A process made by fork opens the name anew rather than share its parent's
// entry, whose lock on the object is the parent's.
class EventRegistry {
public:
    static EventRegistry &instance()
    {
        static EventRegistry registry;
        return registry;
    }

    std::shared_ptr<CEvent::State> open(const std::string &name, bool isManualReset, bool isSignalled,
                                        bool &isAlreadyExisting)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_events.begin(); it != m_events.end();) {
            it = it->second.expired() ? m_events.erase(it) : std::next(it);
        }
        std::shared_ptr<CEvent::State> state = m_events[name].lock();
        if (state && state->ownerPid() != getpid()) {
            state.reset();
        }
        isAlreadyExisting = static_cast<bool>(state);
        if (!state) {
            state = std::make_shared<CEvent::State>(name, isManualReset, isSignalled, isAlreadyExisting);
            m_events[name] = state;
        }
        return state;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<CEvent::State>> m_events;
};

}  // namespace

CEvent::CEvent(const void *, bool isManualReset, bool isInitiallySignalled, const char *name)
    : m_isClosed(std::make_shared<std::atomic<bool>>(false)), m_isAlreadyExists(false),
      m_strName(name != nullptr ? name : NULL_NAME)
{
    if (name == nullptr) {
        m_state = std::make_shared<State>(m_strName, isManualReset, isInitiallySignalled);
    } else {
        m_state = EventRegistry::instance().open(name, isManualReset, isInitiallySignalled, m_isAlreadyExists);
    }
}

CEvent::~CEvent()
{
    if (m_state) {
        try {
            close();
        } catch (const std::exception &e) {
            std::printf("Error in CEvent destructor: %s", e.what());
        }
    }
}

CEvent::State &CEvent::openState(const char *message) const
{
    if (!m_state) {
        throw VELM_EXC(SystemException, message + m_strName, static_cast<DWORD>(EBADF));
    }
    return *m_state;
}

void CEvent::set()
{
    openState(MSG_SET_FAILED).set();
}

void CEvent::pulse()
{
    openState(MSG_SET_FAILED).pulse();
}

void CEvent::reset()
{
    openState(MSG_RESET_FAILED).reset();
}

bool CEvent::waitFor(DWORD timeoutMs)
{
    // The waiter holds the state and the closed flag itself: another thread,
    // or code that the interrupt check runs, may close or destroy this
    // object meanwhile, and both must outlive this wait.
    const std::shared_ptr<State> state = std::atomic_load(&m_state);
    if (!state) {
        openState(MSG_WAIT_FAILED);  // throws: the event is closed
        return false;
    }
    const std::shared_ptr<std::atomic<bool>> isClosed = m_isClosed;
    // Around the whole wait, so that what the program gave up is taken back
    // only after the wait let go of the event's own lock: a thread that
    // sets the event takes that lock holding what the program gave up.
    const CInterruptCheck::CWaiting waiting(CInterruptCheck::E_WAIT_APART);
    return state->waitFor(timeoutMs, *isClosed);
}

void CEvent::close()
{
    const std::shared_ptr<State> state = std::atomic_exchange(&m_state, std::shared_ptr<State>());
    if (!state) {
        VELM_THROW(IllegalStateException, std::string(MSG_ALREADY_CLOSED), m_strName);
    }
    // The waits of this object end; those of other objects of the name go on.
    m_isClosed->store(true);
    state->wakeWaiters();
}

void *CEvent::getHandle() const
{
    return m_state.get();
}

}  // namespace velm
