// The factory of CCoverageData2 that exports a controller's document first.
// It lives apart from the reader so that the reader builds without the
// connection (the fuzz target compiles the reader alone).
#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoverageexportconfig.h"
#include "controllers/cidecontroller.h"
#include "core/cpath.h"
#include "core/iexception.h"

namespace velm {

CCoverageData2SPtr CCoverageData2::createInstance(const CCoverageController2SPtr &controller,
                                                  const std::string &fileName, bool isCompleteFile)
{
    if (!controller)
        VELM_THROW(IllegalArgumentException, "Coverage controller is missing!");
    CCoverageExportConfig exportConfig;
    exportConfig.setFileName(fileName);
    controller->exportData(exportConfig);
    // A relative name means the same file for the IDE and for the reader.
    const std::string previousDir = controller->getIDEController().cdToCorvaneWorkspaceDir();
    CCoverageData2SPtr data;
    try {
        data = createInstance(fileName, isCompleteFile);
    } catch (...) {
        CPath::cd(previousDir);
        throw;
    }
    CPath::cd(previousDir);
    return data;
}

} // namespace velm
