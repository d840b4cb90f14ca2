// The factory of CTraceData that exports a controller's document first. It
// lives apart from the readers so that they build without the connection
// (the fuzz targets compile the readers alone).
#include <cstring>

#include "analyzers/ctracecontroller.h"
#include "analyzers/ctracedata.h"
#include "analyzers/ctraceexportconfig.h"
#include "core/iexception.h"
#include "duvalink.h"
#include "platform/platform.h"

namespace velm {

namespace {

const char *const MSG_NO_CONTROLLER = "Trace controller is missing!";
const char *const MSG_GET_INFO_FAILED = "F. getInfo() failed. ";
const char *const MSG_NO_PATH = "F. getPath() is not implemented for this version of Corvane!";

// The IDE answers a path with 0x10 or 0x20 among the item bits.
const DWORD PATH_ITEMS = SIDEInfo::fiPathExeDir | SIDEInfo::fiPathWorkspaceFile;

} // namespace

CTraceDataSPtr CTraceData::createInstance(const CTraceControllerSPtr &controller, const std::string &fileName,
                                          int64_t startTime, int64_t endTime, bool isBinary)
{
    if (!controller)
        VELM_THROW(IllegalArgumentException, MSG_NO_CONTROLLER);
    CTraceExportConfig exportConfig;
    exportConfig.setFileName(fileName).setLaunchViewer(false);
    if (startTime != 0 || endTime != 0)
        exportConfig.setTimeScope(CTraceExportConfig::ETimeBetweenMarkers).setTimeFilter(startTime, endTime);
    else
        exportConfig.setTimeScope(CTraceExportConfig::ETimeAll).setTimeFilter(0, 0);
    if (isBinary)
        exportConfig.setFormatter(std::make_shared<CTraceBinExportFormat>());
    controller->exportData(exportConfig);

    // The IDE wrote a relative name in its workspace folder; the reader takes
    // it there by a name built from that folder, leaving the process's
    // current folder, which every thread shares, as it is.
    SIDEInfo info;
    std::memset(&info, 0, sizeof info);
    info.m_dwFlags = SIDEInfo::fiPathWorkspaceDir;
    if (controller->_getDuvalinkIDE3()->GetInfo(sizeof info, &info) != S_OK)
        VELM_THROW(IOException, MSG_GET_INFO_FAILED);
    // A path that fills the field has no terminator.
    const std::string workspaceDir(info.m_szPath, strnlen(info.m_szPath, sizeof info.m_szPath));
    if ((info.m_dwFlags & PATH_ITEMS) == 0 || workspaceDir.empty())
        VELM_THROW(IOException, MSG_NO_PATH);
    const std::string path = platform::pathInFolder(workspaceDir, fileName);
    if (isBinary)
        return createInstance(path, std::make_shared<CTraceBinExportFormat>());
    return createInstance(path);
}

} // namespace velm
