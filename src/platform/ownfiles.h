// The one way the system and the simulated IDE make a file, a folder or a
// shared-memory object: what they make is their user's own. A folder may
// carry a default ACL that grants another user write (made by its owner for
// other files); the kernel then ignores the umask and takes the new entry's
// ACL from the folder's, capped only by the mode given to the call: the
// group bits of that mode become the ACL's mask. So every mode given here
// lacks write for group and others, and no named entry of an inherited ACL
// can write what was made. The source scans (tests/results/filemakers_test.cpp)
// fail on a create anywhere else.
//
// Header-only, so that the simulated IDE, which links no library of the
// system, makes its files by the same rule.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace velm {
namespace platform {

// Who else may read what is made.
enum class EMadeFor {
    // The owner alone: 0600, 0700.
    E_OWNER,
    // Anyone may read, only the owner write: 0644, 0755 (less the umask).
    E_READERS
};

constexpr mode_t NOT_OTHERS_WRITE = S_IWGRP | S_IWOTH;

// The mode a made file ends with when the umask left mode of 0666: write
// for the owner alone. A file's mode set through this caps its ACL's mask.
constexpr mode_t ownFileMode(mode_t mode)
{
    return mode & 0777 & ~NOT_OTHERS_WRITE;
}

constexpr mode_t fileModeFor(EMadeFor madeFor)
{
    return madeFor == EMadeFor::E_OWNER ? S_IRUSR | S_IWUSR : ownFileMode(0644);
}

constexpr mode_t folderModeFor(EMadeFor madeFor)
{
    return madeFor == EMadeFor::E_OWNER ? S_IRWXU : S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
}

// Makes the file name in folder and opens it with flags (O_CREAT is added):
// the descriptor, or -1 with errno.
inline int createFileAt(int folder, const char *name, int flags, EMadeFor madeFor)
{
    return ::openat(folder, name, flags | O_CREAT, fileModeFor(madeFor));
}

// Makes the folder name in folder: 0, or -1 with errno.
inline int makeFolderAt(int folder, const char *name, EMadeFor madeFor)
{
    return ::mkdirat(folder, name, folderModeFor(madeFor));
}

// Makes a shared-memory object of the owner alone that nobody has made
// before, opened for reading and writing.
inline int createPrivateSharedObject(const char *name)
{
    return ::shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, fileModeFor(EMadeFor::E_OWNER));
}

}  // namespace platform
}  // namespace velm
