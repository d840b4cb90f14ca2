#include "idefacets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "session.h"

namespace duvasim {

namespace {

const char MSG_BAD_INFO_BLOCK[] = "The information block is missing or too small.";

// The folder of a path, without the last separator.
std::string folderOf(const std::string &path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

HRESULT IDEFacet::Application(DWORD flags, SApplicationInfo *info)
{
    return m_session.notImplemented("DuvalinkIDE::Application", Args().hex(flags).ptr(info));
}

HRESULT IDEFacet::Document(DWORD flags, const char *fileName, const char *text, DWORD number)
{
    return m_session.notImplemented("DuvalinkIDE::Document", Args().hex(flags).str(fileName).str(text).num(number));
}

HRESULT IDEFacet::Workspace(DWORD flags, const char *fileName)
{
    return m_session.notImplemented("DuvalinkIDE::Workspace", Args().hex(flags).str(fileName));
}

HRESULT IDE2Facet::Service(DWORD flags, const GUID &, DWORD inputSize, const void *input, DWORD outputSize,
                           void *output, DWORD *returnedSize)
{
    return m_session.notImplemented(
        "DuvalinkIDE2::Service",
        Args().hex(flags).num(inputSize).ptr(input).num(outputSize).ptr(output).ptr(returnedSize));
}

HRESULT IDE3Facet::GetInfo(DWORD size, SIDEInfo *info)
{
    HRESULT result = S_OK;
    Args args;
    args.num(size);
    if (info != nullptr) {
        args.hex(info->m_dwFlags);
    } else {
        args.ptr(info);
    }
    if (!m_session.enter("DuvalinkIDE3::GetInfo", args, true, result)) {
        return result;
    }
    if (info == nullptr || size < sizeof(SIDEInfo)) {
        return Session::fail(E_INVALIDARG, MSG_BAD_INFO_BLOCK);
    }
    const Simulator &simulator = Simulator::instance();
    const Instance *instance = m_session.attachedInstance();
    const DWORD wanted = info->m_dwFlags;
    DWORD filled = 0;
    if ((wanted & SIDEInfo::fiVersion) != 0) {
        info->m_byMajor = simulator.ideMajor();
        info->m_byMinor = simulator.ideMinor();
        info->m_wBuild = simulator.ideBuild();
        filled |= SIDEInfo::fiVersion;
    }
    if ((wanted & SIDEInfo::fiNumClients) != 0) {
        info->m_dwNumClients = instance->m_dwNumClients;
        filled |= SIDEInfo::fiNumClients;
    }
    const DWORD pathKind = wanted & SIDEInfo::fiPathMask;
    if (pathKind != 0) {
        std::string path;
        if (pathKind == SIDEInfo::fiPathExeDir) {
            path = EXE_DIR;
        } else if (pathKind == SIDEInfo::fiPathWorkspaceFile) {
            path = instance->m_strWorkspace;
        } else {
            path = folderOf(instance->m_strWorkspace);
        }
        // An IDE without an open workspace has no workspace path to give.
        if (!path.empty()) {
            std::snprintf(info->m_szPath, sizeof(info->m_szPath), "%s", path.c_str());
            filled |= pathKind;
        }
    }
    info->m_dwFlags = filled;
    return S_OK;
}

HRESULT IDE3Facet::Service1(DWORD flags, const GUID &, DWORD input1Size, const void *input1, DWORD input2Size,
                            const void *input2, DWORD output1Size, void *output1, DWORD output2Size, void *output2,
                            DWORD *returnedSize)
{
    return m_session.notImplemented("DuvalinkIDE3::Service1", Args()
                                                                  .hex(flags)
                                                                  .num(input1Size)
                                                                  .ptr(input1)
                                                                  .num(input2Size)
                                                                  .ptr(input2)
                                                                  .num(output1Size)
                                                                  .ptr(output1)
                                                                  .num(output2Size)
                                                                  .ptr(output2)
                                                                  .ptr(returnedSize));
}

}  // namespace duvasim
