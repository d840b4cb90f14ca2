// Profiler recording in an analyzer document: the functions, variables,
// state variables, trace messages and AUX signals a trigger profiles, its
// sections, starting point and session duration, and the export with an
// export configuration's options. Every setting is an IDE option of the
// document; the controller keeps none of its own.
#pragma once

#include <memory>
#include <string>

#include "analyzers/canalyzerdoccontroller.h"
#include "analyzers/cprofilerexportconfig.h"
#include "core/cutil.h"

namespace velm {

class CProfilerController2 : public CAnalyzerDocController {
public:
    // Any int reaches the checks of the option texts, which refuse it there.
    enum EDataAreaType : int { EDATState = 0, EDATLsbExitEntry = 1, EDATZeroExitEntry = 2, EDATRegular = 3 };
    enum EStateVarDefinition : int { EStateDefNone = 0, EStateDefDefine = 1, EStateDefEnum = 2 };
    enum ETraceMessageType : int { ESingleData = 0, ESingleData1 = 1 };
    enum ERWMode : int { ERWRead = 0, ERWWrite = 1, ERWReadOrWrite = 2 };

    // Opens or creates a PROFILER document as the open mode says.
    CProfilerController2(ConnectionMgrSPtr connectionMgr, const std::string &fileName, const std::string &openMode);
    ~CProfilerController2() override;

    // A trigger with profiler analysis enabled and coverage off; its index.
    int createTrigger(const std::string &name);
    void setProfilingSections(int triggerIdx, bool isProfileExec, bool isProfileData, bool isProfileOSObjects,
                              bool isProfileAUX);
    // An empty name starts profiling at once.
    void setFunctionTrigger(int triggerIdx, const std::string &functionName);

    int addFunction(int triggerIdx, const std::string &functionName, bool isIncludeFunctionLines = false);
    void addFunctions(int triggerIdx, const StrVector &functionNames);
    int addVariable(int triggerIdx, const std::string &variableName, EDataAreaType type);
    int addTraceMessage(int triggerIdx, const std::string &variableName, EDataAreaType type,
                        ETraceMessageType messageType);
    int addStateVariable(int triggerIdx, const std::string &variableName, EStateVarDefinition definition,
                         std::string definitionLocation);
    int addAuxVariable(int triggerIdx, const std::string &name, EDataAreaType type);
    // 0 when removed, -1 when not listed.
    int removeFunction(int triggerIdx, const std::string &functionName);
    int removeVariable(int triggerIdx, const std::string &variableName);
    void removeAllFunctions(int triggerIdx);
    void removeAllVariables(int triggerIdx);

    // Milliseconds; negative when the limit is off.
    int getSessionDuration(int triggerIdx);
    // Below 1: the limit is switched off.
    void setSessionDuration(int triggerIdx, int durationMs);

    // Writes the export options, waits up to 3 s while the analyzer is busy,
    // then exports to the configuration's file.
    void exportData(CProfilerExportConfig &exportConfig);

    static std::string dataAreaType2Str(EDataAreaType type);
    static std::string stateVarDef2Str(EStateVarDefinition definition);
    static std::string traceMsgDef2Str(ETraceMessageType messageType);

private:
    std::string profilerOptionURL(int triggerIdx, const std::string &option) const;
    static std::string areaItemURL(const std::string &list, int itemIdx, const char *option);
    // The index of the item named name in list, appended when missing; the
    // name is written either way.
    int findOrAddArea(const std::string &list, const std::string &name);
    int addDataArea(int triggerIdx, const char *listName, const std::string &name, EDataAreaType type);
    int removeArea(int triggerIdx, const char *listName, const std::string &name);
};

typedef std::shared_ptr<CProfilerController2> CProfilerController2SPtr;

}  // namespace velm
