// The factory of CCoverageData2 that exports a controller's document first.
// It lives apart from the reader so that the reader builds without the
// connection (the fuzz target compiles the reader alone).
#include "analyzers/ccoveragecontroller2.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoverageexportconfig.h"
#include "controllers/cidecontroller.h"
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
    // A relative name means the file the IDE wrote in its workspace folder.
    return createInstance(controller->getIDEController().workspaceFile(fileName), isCompleteFile);
}

} // namespace velm
