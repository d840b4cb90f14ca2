// The names the simulated IDE hands to the system. Every file name it looks
// up, resolves or removes passes here, and so does every name its reading
// and writing doors (filereader.h, replacedfile.h) open: the system takes a
// name as ending at its first NUL, so a name that holds one would reach
// another file than the one the caller named. Such a name is refused with
// EINVAL instead. The doors and removeFile reach a file through its folder,
// resolved one part at a time (ResolvedName).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace duvasim {

// A file name as the system takes it.
class SystemName {
public:
    explicit SystemName(std::string_view name);

    // False, errno set to EINVAL, for a name that holds a NUL.
    bool isUsable() const;
    // The name for the system; only for a usable name.
    const char *get() const { return m_strName.c_str(); }
    const std::string &text() const { return m_strName; }

private:
    std::string m_strName;
    bool m_isUsable;
};

// A name resolved as the kernel resolves it, one folder at a time, and held
// as a descriptor of the folder that holds its last part, through which the
// doors then act: never by the name again. Every link met on the way is
// followed by hand under the kernel's rule for a sticky folder that
// everyone may write, whatever protected_symlinks says, and for one that
// others may write through its ACL (the system's rule,
// platform/otherwriters.h): such a link is followed only when it belongs
// to the caller or to the folder's owner, as another may have planted it
// there for the caller's call. A name resolved
// to be written follows only links of the caller's own or root's, in any
// folder: another user's link would lead the write wherever that user chose.
// A folder part that holds no link is reached in one lookup of the kernel's,
// which then follows none. A link of the process file system (/proc) as the
// last part of a name to be written (/dev/stdout leads to /proc/self/fd/1)
// names an open file, not a path: the name ends there (isProcessLink()).
// Such a link on the way (/proc/self/fd/N/doc.trd, N a folder that the
// process holds) leads into the very folder it names: the kernel follows
// it, not its text.
class ResolvedName {
public:
    enum class Last {
        // The last part is followed when it is a link.
        FOLLOWED,
        // The last part is taken as it is.
        KEPT,
    };
    enum class Use {
        // The file is read: links follow the sticky-folder rule.
        READ,
        // The file is written or removed: links follow the writer's rule
        // as well.
        WRITE,
    };
    // As many as the kernel follows when it opens a path.
    static constexpr int MAX_LINKS = 40;

    ResolvedName() = default;
    ~ResolvedName();
    ResolvedName(const ResolvedName &) = delete;
    ResolvedName &operator=(const ResolvedName &) = delete;

    // 0, or why the name can not be resolved: a NUL in it (EINVAL), a loop
    // of links (ELOOP), a part that is no folder (ENOTDIR), a missing folder
    // (ENOENT), a link that a rule refuses (EACCES). The last part need
    // not exist.
    int resolve(std::string_view path, Last last, Use use);

    // The folder that holds the entry, opened with O_PATH.
    int folder() const { return m_folder; }
    // The entry's name in the folder; "." for a folder's own name.
    const std::string &entry() const { return m_strEntry; }
    // The rule: true when the caller may follow an entry of this status as
    // a link, or write it as a file or FIFO.
    bool mayUse(const struct stat &status) const;
    // The entry's own status (a link not followed): 0 or errno.
    int status(struct stat &status) const;
    // Opens the entry, never following a link there: a descriptor, or -1
    // with errno set.
    int open(int flags) const;
    // Makes the entry as a file that others may read, not write
    // (platform/ownfiles.h), and opens it as open() does.
    int create(int flags) const;
    // True when the entry is a link of the process file system that a name
    // to be written ended in.
    bool isProcessLink() const { return m_isProcessLink; }
    // Opens the file that the process link leads to, for writing where its
    // descriptor writes: through the process's own descriptor that the link
    // names (at its position), else through the link, which the kernel
    // follows (at the file's end). A descriptor, or -1 with errno set.
    int openProcessFile() const;

private:
    // Makes descriptor the folder held: 0 or errno.
    int enter(int descriptor);
    // Holds the folder part of path in one lookup that follows no link: the
    // last part in lastPart. False, no folder held, when the lookup can
    // not be made so.
    bool enterFolderPart(const std::string &path, std::string &lastPart);

    int m_folder = -1;
    struct stat m_folderStatus = {};
    std::string m_strEntry;
    bool m_isProcessLink = false;
};

// Opens path in one lookup of the kernel's that follows no link: -1, errno
// set, where it meets one (ELOOP), where a part is missing, and where the
// system has no such lookup.
int openWithoutLinks(const std::string &path, int flags);

// The status of the file a name leads to, links followed (stat); false,
// errno set, when there is none or the name is refused.
bool fileStatus(std::string_view path, struct stat &status);
// The status of the name itself: a link is not followed (lstat).
bool linkStatus(std::string_view path, struct stat &status);
// A regular file, links followed.
bool isRegularFile(std::string_view path);
// A folder, links followed.
bool isFolder(std::string_view path);
// The absolute path of an existing file or folder with every link followed;
// empty when there is none or the name is refused.
std::string realPath(std::string_view path);
// A link's own text; false, errno set, when the name is no link.
bool linkText(std::string_view link, std::string &text);
// The workspace file that a name stands for, as the IDE opens it and
// answers it, by the system's rule (platform/workspacename.h): ".xjrf"
// appended unless the name ends with it, links resolved, ".." taken as the
// kernel takes it. A name the system can not resolve, or one through a link
// that the doors would not follow to write it, is taken by its text ("."
// and ".." by the name alone). An empty name (no workspace) stays empty.
std::string workspaceFileName(std::string_view name);
// Removes the name (a link, not what it leads to), never a folder, through
// its folder as ResolvedName reaches it; false, errno set, when that fails.
bool removeFile(std::string_view path);

}  // namespace duvasim
