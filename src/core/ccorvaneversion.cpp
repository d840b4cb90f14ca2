/*
 * Builds a four-field version from numbers, from dotted text or from a file's version resource,
 * and compares and prints it. A missing revision is stored as NO_REVISION, which the comparison
 * treats as an ordinary number and the text form leaves out. Text with the wrong number of parts
 * and files without readable version data raise an exception that carries the input.
 */
#include "core/ccorvaneversion.h"

#include <vector>

#include "core/cfilereader.h"
#include "core/cutil.h"
#include "core/iexception.h"
#include "platform/peversion.h"

namespace velm {

const char *const CCorvaneVersion::MSG_INVALID_VERSION = "String does not contain valid version!";
const char *const CCorvaneVersion::MSG_VERSION_INFO_SIZE_FAILED =
    "GetFileVersionInfoSize() failed! Check if the file exists and has version assigned!";
const char *const CCorvaneVersion::MSG_VERSION_INFO_FAILED =
    "GetFileVersionInfo() failed! Check if the file exists and has version assigned!";
const char *const CCorvaneVersion::MSG_VER_QUERY_VALUE_FAILED =
    "VerQueryValue() failed! Check if the file exists and has version assigned!";

CCorvaneVersion::CCorvaneVersion(BYTE major, BYTE minor, WORD build)
    : CCorvaneVersion(major, minor, build, NO_REVISION)
{
}

CCorvaneVersion::CCorvaneVersion(BYTE major, BYTE minor, WORD build, WORD revision)
    : m_byMajor(major), m_byMinor(minor), m_wBuild(build), m_wRevision(revision)
{
}

CCorvaneVersion::CCorvaneVersion(const std::string &version)
{
    StrVector parts = CUtil::split(version, '.');
    if (parts.size() != 3 && parts.size() != 4) {
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_VERSION).addData("version", version);
    }
    // The casts keep the low bits: a major part that converts to 300 is stored as 44.
    m_byMajor = static_cast<BYTE>(CUtil::a2l(parts[0]));
    m_byMinor = static_cast<BYTE>(CUtil::a2l(parts[1]));
    m_wBuild = static_cast<WORD>(CUtil::a2l(parts[2]));
    // A fourth part of 65535 equals NO_REVISION, so such a version counts as having no revision.
    m_wRevision = parts.size() == 4 ? static_cast<WORD>(CUtil::a2l(parts[3])) : NO_REVISION;
}

int CCorvaneVersion::compare(const CCorvaneVersion &other) const
{
    const unsigned mine[] = {m_byMajor, m_byMinor, m_wBuild, m_wRevision};
    const unsigned theirs[] = {other.m_byMajor, other.m_byMinor, other.m_wBuild, other.m_wRevision};
    for (size_t i = 0; i < 4; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] < theirs[i] ? -1 : 1;
        }
    }
    return 0;
}

std::string CCorvaneVersion::toString() const
{
    std::string text = std::to_string(m_byMajor) + '.' + std::to_string(m_byMinor) + '.' +
                       std::to_string(m_wBuild);
    if (m_wRevision != NO_REVISION) {
        text += '.' + std::to_string(m_wRevision);
    }
    return text;
}

CCorvaneVersion CCorvaneVersion::getFileVersion(const std::string &fileName)
{
    // Only a regular file is read: the open of a pipe would wait for a writer.
    CFileReader file(fileName);
    // The size is asked for only once the file is open.
    if (!file.isOpen() || platform::getFileVersionInfoSize(file) == 0) {
        throw VELM_EXC(IllegalStateException, MSG_VERSION_INFO_SIZE_FAILED).addData("fileName", fileName);
    }
    std::vector<BYTE> data;
    if (!platform::getFileVersionInfo(file, data)) {
        throw VELM_EXC(IllegalStateException, MSG_VERSION_INFO_FAILED).addData("fileName", fileName);
    }
    platform::FixedFileInfo info{};
    if (!platform::queryFixedFileInfo(data, info)) {
        throw VELM_EXC(IllegalStateException, MSG_VER_QUERY_VALUE_FAILED).addData("fileName", fileName);
    }
    // Each DWORD packs two fields, the high word first: 0x0009000C gives 9 and 12, and 0x01200005
    // gives 288 and 5.
    return CCorvaneVersion(static_cast<BYTE>(info.dwFileVersionMS >> 16),
                           static_cast<BYTE>(info.dwFileVersionMS & 0xFFFF),
                           static_cast<WORD>(info.dwFileVersionLS >> 16),
                           static_cast<WORD>(info.dwFileVersionLS & 0xFFFF));
}

}  // namespace velm
