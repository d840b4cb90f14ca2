// The factory of CProfilerData2 that exports a controller's document first.
// It lives apart from the reader so that the reader builds without the
// connection (the fuzz target compiles the reader alone).
#include "analyzers/cprofilercontroller2.h"
#include "analyzers/cprofilerdata2.h"
#include "analyzers/cprofilerexportconfig.h"
#include "controllers/cidecontroller.h"
#include "core/iexception.h"

namespace velm {

CProfilerData2SPtr CProfilerData2::createInstance(const CProfilerController2SPtr &controller,
                                                  const std::string &fileName, bool isSaveTimeline,
                                                  const std::string &functionsFilter,
                                                  const std::string &variablesFilter)
{
    return createInstance(controller, fileName, isSaveTimeline, functionsFilter, variablesFilter,
                          CProfilerExportConfig::EPNameAuto);
}

CProfilerData2SPtr CProfilerData2::createInstance(const CProfilerController2SPtr &controller,
                                                  const std::string &fileName, bool isSaveTimeline,
                                                  const std::string &functionsFilter,
                                                  const std::string &variablesFilter,
                                                  CProfilerExportConfig::EExportPartitionNameMode partitionNameMode)
{
    if (!controller)
        VELM_THROW(IllegalArgumentException, "Profiler controller is missing!");
    CProfilerExportConfig exportConfig;
    exportConfig.setFileName(fileName)
        .setSaveTimeline(isSaveTimeline)
        .setAreaScope(CProfilerExportConfig::EAreaFilter)
        .setFunctionsFilter(functionsFilter)
        .setVariablesFilter(variablesFilter)
        .setExportPartitionNameMode(partitionNameMode);
    controller->exportData(exportConfig);
    // A relative name means the file the IDE wrote in its workspace folder.
    return createInstance(controller->getIDEController().workspaceFile(fileName), false);
}

} // namespace velm
