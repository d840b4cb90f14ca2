// Whether users other than a folder's owner may write into it, the one rule
// behind every door's question "may others put things in this folder": the
// mode's bit for everyone, or the folder's POSIX access ACL. An ACL shows in
// the mode only as the group bits (its mask), so a folder that reads 775
// root root may still let another user write; the ACL is read and counted
// here: a named user other than the owner, or any named group, with write
// permission, while the mask lets write through, and any mask with write
// (it caps the named entries and the owning group: a mask with write is
// counted whatever it caps). A file system without ACLs, or a folder
// without one, has the mode alone.
//
// The ACL comes from the extended attribute system.posix_acl_access in the
// kernel's form: a little-endian version word (2), then entries of a tag
// (16 bits), the permissions (16 bits) and the user or group id (32 bits).
//
// Header-only, so that the simulated IDE, which links no library of the
// system, applies the same rule.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace velm {
namespace platform {

enum class EOtherWriter {
    // Only the owner (and root) may write.
    E_NONE,
    // The mode lets everyone write.
    E_EVERYONE,
    // The ACL lets the user of id write.
    E_USER,
    // The ACL lets the users of the group of id write.
    E_GROUP,
    // The ACL's mask lets write through.
    E_MASK,
    // The ACL is there but can not be read or is no ACL: counted as one that
    // lets others write.
    E_UNREADABLE
};

struct SOtherWriter {
    EOtherWriter kind = EOtherWriter::E_NONE;
    // The user or group id for E_USER and E_GROUP, the errno value for
    // E_UNREADABLE.
    uint32_t id = 0;
};

constexpr const char *ACCESS_ACL_ATTRIBUTE = "system.posix_acl_access";
constexpr uint32_t ACL_XATTR_VERSION = 2;
constexpr uint16_t ACL_TAG_USER = 0x02;
constexpr uint16_t ACL_TAG_GROUP = 0x08;
constexpr uint16_t ACL_TAG_MASK = 0x10;
constexpr uint16_t ACL_PERMISSION_WRITE = 0x02;
constexpr size_t ACL_HEADER_SIZE = 4;
constexpr size_t ACL_ENTRY_SIZE = 8;

inline uint32_t aclWord(const std::string &value, size_t at, size_t size)
{
    uint32_t word = 0;
    for (size_t byte = size; byte-- > 0;)
        word = (word << 8) | static_cast<unsigned char>(value[at + byte]);
    return word;
}

// Who other than owner the access ACL value lets write.
inline SOtherWriter otherWriterOfAcl(const std::string &value, uid_t owner)
{
    SOtherWriter found;
    if (value.size() < ACL_HEADER_SIZE || (value.size() - ACL_HEADER_SIZE) % ACL_ENTRY_SIZE != 0 ||
        aclWord(value, 0, 4) != ACL_XATTR_VERSION) {
        found.kind = EOtherWriter::E_UNREADABLE;
        found.id = EINVAL;
        return found;
    }
    bool isMasked = false;
    bool isMaskWriting = false;
    SOtherWriter user;
    SOtherWriter group;
    for (size_t at = ACL_HEADER_SIZE; at < value.size(); at += ACL_ENTRY_SIZE) {
        const uint32_t tag = aclWord(value, at, 2);
        const bool isWriting = (aclWord(value, at + 2, 2) & ACL_PERMISSION_WRITE) != 0;
        const uint32_t id = aclWord(value, at + 4, 4);
        if (tag == ACL_TAG_MASK) {
            isMasked = true;
            isMaskWriting = isWriting;
        } else if (tag == ACL_TAG_USER && isWriting && id != owner && user.kind == EOtherWriter::E_NONE) {
            user = {EOtherWriter::E_USER, id};
        } else if (tag == ACL_TAG_GROUP && isWriting && group.kind == EOtherWriter::E_NONE) {
            group = {EOtherWriter::E_GROUP, id};
        }
    }
    // Without a mask the kernel takes no named entry: such an ACL is counted
    // by its entries.
    if (isMasked && !isMaskWriting)
        return found;
    if (user.kind != EOtherWriter::E_NONE)
        return user;
    if (group.kind != EOtherWriter::E_NONE)
        return group;
    if (isMaskWriting)
        found.kind = EOtherWriter::E_MASK;
    return found;
}

// The folder's access ACL, read through its descriptor (one opened with
// O_PATH too, whose own calls read no attribute): 0 with value, ENODATA when
// it has none, ENOTSUP where the file system has none, else errno.
inline int readAccessAcl(int folder, std::string &value)
{
    value.clear();
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    for (size_t room = 64;; room *= 2) {
        value.resize(room);
        ssize_t length = ::getxattr(link.c_str(), ACCESS_ACL_ATTRIBUTE, &value[0], room);
        if (length < 0 && errno == ENOENT) {
            // No process file system: the folder opened to be read.
            const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (readable < 0)
                return errno;
            length = ::fgetxattr(readable, ACCESS_ACL_ATTRIBUTE, &value[0], room);
            const int error = errno;
            ::close(readable);
            errno = error;
        }
        if (length >= 0) {
            value.resize(static_cast<size_t>(length));
            return 0;
        }
        if (errno != ERANGE || room > (1u << 20)) {
            const int error = errno;
            value.clear();
            return error == EOPNOTSUPP ? ENOTSUP : error;
        }
    }
}

// Who other than its owner may write into the folder held by descriptor
// (of status info): everyone, or whom its ACL lets.
inline SOtherWriter otherWriterOf(int folder, const struct stat &info)
{
    SOtherWriter found;
    if ((info.st_mode & S_IWOTH) != 0) {
        found.kind = EOtherWriter::E_EVERYONE;
        return found;
    }
    std::string value;
    const int error = readAccessAcl(folder, value);
    if (error == ENODATA || error == ENOTSUP)
        return found;
    if (error != 0) {
        found.kind = EOtherWriter::E_UNREADABLE;
        found.id = static_cast<uint32_t>(error);
        return found;
    }
    return otherWriterOfAcl(value, info.st_uid);
}

}  // namespace platform
}  // namespace velm
