// Gives a file a POSIX access ACL, or a folder the default ACL that its new
// entries take, written as setfacl writes its entries
// ("user:65534:rwx,group:65534:r-x,mask::rwx", ids as numbers): the owner's,
// the owning group's and the others' entries come from the file's mode, the
// mask, unless given, is what the named entries and the owning group may
// (as setfacl makes it). The ACL is written into the extended attribute
// system.posix_acl_access (or _default) in the kernel's form; its Python twin
// is python/tests/doorrows.py's set_acl.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velm {
namespace testsupport {

inline uint16_t aclPermissions(const std::string &text)
{
    return static_cast<uint16_t>((text.find('r') != std::string::npos ? 4 : 0) |
                                 (text.find('w') != std::string::npos ? 2 : 0) |
                                 (text.find('x') != std::string::npos ? 1 : 0));
}

inline void appendAclEntry(std::string &value, uint16_t tag, uint16_t permissions, uint32_t id)
{
    const uint32_t words[] = {tag, permissions, id};
    const size_t sizes[] = {2, 2, 4};
    for (size_t word = 0; word < 3; ++word) {
        for (size_t byte = 0; byte < sizes[word]; ++byte)
            value.push_back(static_cast<char>((words[word] >> (8 * byte)) & 0xFF));
    }
}

// 0, or the errno value why the ACL could not be set: ENOTSUP where the
// file system keeps no ACLs. attribute: the access ACL, or a folder's
// default ACL (system.posix_acl_default), which its new entries take.
inline int setAcl(const std::string &path, const std::string &entries, const char *attribute)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    std::vector<std::pair<uint32_t, uint16_t>> users;
    std::vector<std::pair<uint32_t, uint16_t>> groups;
    const uint16_t owningGroup = static_cast<uint16_t>((info.st_mode >> 3) & 7);
    uint16_t mask = owningGroup;
    bool isMaskGiven = false;
    std::istringstream in(entries);
    for (std::string entry; std::getline(in, entry, ',');) {
        const size_t first = entry.find(':');
        const size_t second = entry.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            return EINVAL;
        const std::string kind = entry.substr(0, first);
        const std::string who = entry.substr(first + 1, second - first - 1);
        const uint16_t permissions = aclPermissions(entry.substr(second + 1));
        if (kind == "mask") {
            mask = permissions;
            isMaskGiven = true;
        } else if (kind == "user" || kind == "group") {
            (kind == "user" ? users : groups).emplace_back(static_cast<uint32_t>(std::stoul(who)), permissions);
            if (!isMaskGiven)
                mask = static_cast<uint16_t>(mask | permissions);
        } else {
            return EINVAL;
        }
    }
    std::sort(users.begin(), users.end());
    std::sort(groups.begin(), groups.end());
    const uint32_t noId = 0xFFFFFFFFu;
    std::string value;
    for (size_t byte = 0; byte < 4; ++byte)
        value.push_back(static_cast<char>(byte == 0 ? 2 : 0));
    appendAclEntry(value, 0x01, static_cast<uint16_t>((info.st_mode >> 6) & 7), noId);
    for (const auto &user : users)
        appendAclEntry(value, 0x02, user.second, user.first);
    appendAclEntry(value, 0x04, owningGroup, noId);
    for (const auto &group : groups)
        appendAclEntry(value, 0x08, group.second, group.first);
    appendAclEntry(value, 0x10, mask, noId);
    appendAclEntry(value, 0x20, static_cast<uint16_t>(info.st_mode & 7), noId);
    if (::setxattr(path.c_str(), attribute, value.data(), value.size(), 0) != 0)
        return errno == EOPNOTSUPP ? ENOTSUP : errno;
    return 0;
}

inline int setAccessAcl(const std::string &path, const std::string &entries)
{
    return setAcl(path, entries, "system.posix_acl_access");
}

inline int setDefaultAcl(const std::string &folder, const std::string &entries)
{
    return setAcl(folder, entries, "system.posix_acl_default");
}

}  // namespace testsupport
}  // namespace velm
