// The library takes one caller at a time, as the maker's library may be
// called from the threads of one process: every export and every method of
// an object handed to a client holds this lock for the whole call. It is
// recursive, for a method that calls another of the library (a facet's
// Release, a planned SIGINT whose handler calls back in). A call into the
// client (a notification, an enumeration) runs with the lock let go, so that
// a callback that waits for another thread of the client, which waits for
// the library, does not deadlock. The simulator starts no threads and never
// sleeps inside a call, so a caller waits at most for one call of another.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace duvasim {

class LibraryLock {
public:
    LibraryLock()
    {
        mutex().lock();
        if (++state().depth == 1) {
            state().owner.store(std::this_thread::get_id());
        }
    }
    ~LibraryLock()
    {
        if (--state().depth == 0) {
            state().owner.store(std::thread::id());
        }
        mutex().unlock();
    }
    LibraryLock(const LibraryLock &) = delete;
    LibraryLock &operator=(const LibraryLock &) = delete;

    // Every hold of the calling thread let go for the object's lifetime,
    // and taken again after.
    class Released {
    public:
        Released() : m_depth(0)
        {
            if (state().owner.load() != std::this_thread::get_id()) {
                return;
            }
            m_depth = state().depth;
            state().depth = 0;
            state().owner.store(std::thread::id());
            for (int i = 0; i < m_depth; ++i) {
                mutex().unlock();
            }
        }
        ~Released()
        {
            for (int i = 0; i < m_depth; ++i) {
                mutex().lock();
            }
            if (m_depth > 0) {
                state().depth = m_depth;
                state().owner.store(std::this_thread::get_id());
            }
        }
        Released(const Released &) = delete;
        Released &operator=(const Released &) = delete;

    private:
        int m_depth;
    };

private:
    // Who holds the lock and how often, written only by its holder. Not a
    // thread_local: the library is loaded and unloaded at run time, and the
    // leak checker's walk of the threads' storage at exit fails on the
    // storage of an unloaded library.
    struct SHolder {
        std::atomic<std::thread::id> owner{std::thread::id()};
        int depth = 0;
    };
    static std::recursive_mutex &mutex()
    {
        static std::recursive_mutex lock;
        return lock;
    }
    static SHolder &state()
    {
        static SHolder holder;
        return holder;
    }
};

}  // namespace duvasim
