// The version of the IDE, of the connection library or of any file with a
// version resource: major.minor.build[.revision], compared field by field.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace velm {

class CCorvaneVersion {
public:
    // The revision that means "none"; it ranks above every given revision.
    static constexpr WORD NO_REVISION = 0xFFFF;

    static const char *const MSG_INVALID_VERSION;
    static const char *const MSG_VERSION_INFO_SIZE_FAILED;
    static const char *const MSG_VERSION_INFO_FAILED;
    static const char *const MSG_VER_QUERY_VALUE_FAILED;

    CCorvaneVersion(BYTE major, BYTE minor, WORD build);
    CCorvaneVersion(BYTE major, BYTE minor, WORD build, WORD revision);
    // "9.12.288" or "9.12.288.5"; each number is kept to its field's width.
    explicit CCorvaneVersion(const std::string &version);

    BYTE getMajor() const { return m_byMajor; }
    BYTE getMinor() const { return m_byMinor; }
    WORD getBuild() const { return m_wBuild; }
    WORD getSubbuild() const { return m_wRevision; }

    // -1, 0 or 1 as this version is lower than, equal to or higher than other.
    int compare(const CCorvaneVersion &other) const;

    std::string toString() const;

    // The file version from the fixed file information of a PE file's
    // version resource.
    static CCorvaneVersion getFileVersion(const std::string &fileName);

private:
    BYTE m_byMajor;
    BYTE m_byMinor;
    WORD m_wBuild;
    WORD m_wRevision;
};

typedef std::shared_ptr<CCorvaneVersion> CCorvaneVersionSPtr;

}  // namespace velm
