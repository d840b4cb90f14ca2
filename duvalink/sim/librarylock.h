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

#include <mutex>

namespace duvasim {

class LibraryLock {
public:
    LibraryLock()
    {
        mutex().lock();
        ++t_depth;
    }
    ~LibraryLock()
    {
        --t_depth;
        mutex().unlock();
    }
    LibraryLock(const LibraryLock &) = delete;
    LibraryLock &operator=(const LibraryLock &) = delete;

    // Every hold of the calling thread let go for the object's lifetime,
    // and taken again after.
    class Released {
    public:
        Released() : m_depth(t_depth)
        {
            for (int i = 0; i < m_depth; ++i) {
                mutex().unlock();
            }
            t_depth = 0;
        }
        ~Released()
        {
            for (int i = 0; i < m_depth; ++i) {
                mutex().lock();
            }
            t_depth = m_depth;
        }
        Released(const Released &) = delete;
        Released &operator=(const Released &) = delete;

    private:
        int m_depth;
    };

private:
    static std::recursive_mutex &mutex()
    {
        static std::recursive_mutex lock;
        return lock;
    }
    static inline thread_local int t_depth = 0;
};

}  // namespace duvasim
