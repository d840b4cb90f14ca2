/*
 * Edits the profiler settings of a trigger in an analyzer document and exports the recorded data.
 * Each setting is an option path built from the document's name, the trigger's index and an option
 * name, then read or written through the IDE controller. Functions, variables and AUX areas are
 * entries of dynamic lists: adding searches by name first, then fills in the entry's fields by
 * index. The settings are kept on the IDE's side, not in members here, so every getter asks anew.
 * Export stores its options first, waits for the profiler to become idle and only then starts the
 * document action.
 */
#include "analyzers/cprofilercontroller2.h"

#include <algorithm>

#include "core/cinterruptcheck.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_NO_FUNCTION_LINES[] =
    "Parameter 'isIncludeFunctionLines' has invalid value 'true'. Profiler line info is no longer available since "
    "Corvane 9.12.288.75373.";
const char MSG_INVALID_DATA_AREA_TYPE[] = "Invalid value for data area type!";
const char MSG_INVALID_STATE_VAR_DEF[] = "Invalid value for state var definition type!";
const char MSG_INVALID_TRACE_MSG_TYPE[] = "Invalid value for trace message type!";
const char MSG_STILL_BUSY[] = "Profiler is still busy. Call CProfilerController::waitUntilLoaded() before export.";

// The area and trigger options take the document's name bare, unlike the
// quoted document option URL of the sections and triggers.
const char DOCUMENT_PREFIX[] = "/Document/";
// The trigger's index goes between this piece and the next, which closes the bracket.
const char TRIGGER_ITEMS[] = "/Trigger.Items[";
const char TRIGGER_PROFILER[] = "].Profiler.";
const char EXEC_AREA[] = "ExecArea";
const char DATA_AREA[] = "DataArea";
const char AUX_AREA[] = "AuxArea";
const char AREA_NAME[] = "Name";
const char AREA_TYPE[] = "Type";
const char AREA_DATA_TYPE[] = "DataType";
const char AREA_DEFINITION[] = "Definition";
const char AREA_DEFINITION_LOCATION[] = "DefinitionLocation";
const char PROFILE_DATA[] = "ProfileData";
const char STARTING_POINT[] = "StartingPoint";
const char START_AT_EVENT[] = "StartAt.Event";
const char LIMIT_SESSION_DURATION[] = "LimitSessionDuration";
const char SESSION_DURATION[] = "SessionDuration_ms";
const char TEXT_TRUE[] = "TRUE";
const char TEXT_FALSE[] = "FALSE";
const char START_AT_EXECUTION[] = "Execution";
const char START_AT_ANYTHING[] = "Anything";

const char SECTION_EXEC[] = "Profiler.ProfileExec";
const char SECTION_DATA[] = "Profiler.ProfileData";
const char SECTION_OS_OBJECTS[] = "Profiler.ProfileOSObjects";
const char SECTION_AUX[] = "Profiler.ProfileAUX";

const char EXPORT_METHOD[] = "velm::CProfilerController2::exportData";
// With a poll every 200 ms, this allows about 15 looks at the status before the export gives up.
const int EXPORT_WAIT_MS = 3000;
const DWORD EXPORT_POLL_MS = 200;
const DWORD FORMAT_FROM_OPTIONS = 0xFFFFFFFFu;

// The section switches are written as the numbers 1 and 0, unlike the area options below, which
// take the texts TRUE and FALSE.
DWORD flag(bool value)
{
    return value ? 1u : 0u;
}

}  // namespace

CProfilerController2::CProfilerController2(ConnectionMgrSPtr connectionMgr, const std::string &fileName,
                                           const std::string &openMode)
    : CAnalyzerDocController(connectionMgr, PROFILER, fileName, openMode)
{
}

CProfilerController2::~CProfilerController2() {}

// For a document named demo, trigger 2 and the option ExecArea, the result is
// /Document/demo/Trigger.Items[2].Profiler.ExecArea.
std::string CProfilerController2::profilerOptionURL(int triggerIdx, const std::string &option) const
{
    return DOCUMENT_PREFIX + m_strFileName + TRIGGER_ITEMS + std::to_string(triggerIdx) + TRIGGER_PROFILER + option;
}

// Addresses one field of one list entry: entry 0 and the option Name append [0].Name to the list's
// path.
std::string CProfilerController2::areaItemURL(const std::string &list, int itemIdx, const char *option)
{
    return list + "[" + std::to_string(itemIdx) + "]." + option;
}

int CProfilerController2::createTrigger(const std::string &name)
{
    // The qualified call reaches the base version; without it the function would call itself. The
    // new trigger is then marked for the profiler, and its index is what the other methods expect
    // as triggerIdx.
    const int index = CAnalyzerDocController::createTrigger(name);
    setAnalysisType(index, EProfiler);
    return index;
}

void CProfilerController2::setProfilingSections(int triggerIdx, bool isProfileExec, bool isProfileData,
                                                bool isProfileOSObjects, bool isProfileAUX)
{
    // All four switches are written each time, so a section passed as false is turned off even if
    // it was on before.
    setTriggerOption(triggerIdx, SECTION_EXEC, flag(isProfileExec));
    setTriggerOption(triggerIdx, SECTION_DATA, flag(isProfileData));
    setTriggerOption(triggerIdx, SECTION_OS_OBJECTS, flag(isProfileOSObjects));
    setTriggerOption(triggerIdx, SECTION_AUX, flag(isProfileAUX));
}

// An empty name removes the condition: the starting point is cleared and recording starts at
// anything instead of at an execution.
void CProfilerController2::setFunctionTrigger(int triggerIdx, const std::string &functionName)
{
    CIDEController &ide = getIDEController();
    ide.setOption(profilerOptionURL(triggerIdx, STARTING_POINT), functionName);
    ide.setOption(profilerOptionURL(triggerIdx, START_AT_EVENT),
                  functionName.empty() ? START_AT_ANYTHING : START_AT_EXECUTION);
}

int CProfilerController2::findOrAddArea(const std::string &list, const std::string &name)
{
    CIDEController &ide = getIDEController();
    int index = ide.findDynamicOption(list, AREA_NAME, name);
    // A negative index means that no entry has this name; -1 as the position then appends one.
    // Adding the same name twice through this function therefore gives the same entry.
    if (index < 0) {
        index = ide.addDynamicOption(list, -1);
    }
    // Needed for a new entry, which has no name yet; for a found one it writes the same name
    // again.
    ide.setOption(areaItemURL(list, index, AREA_NAME), name);
    return index;
}

int CProfilerController2::addFunction(int triggerIdx, const std::string &functionName, bool isIncludeFunctionLines)
{
    // Tested before any option is touched, so a refused call leaves the trigger's list as it was.
    if (isIncludeFunctionLines) {
        VELM_THROW(IllegalArgumentException, MSG_NO_FUNCTION_LINES);
    }
    return findOrAddArea(profilerOptionURL(triggerIdx, EXEC_AREA), functionName);
}

void CProfilerController2::addFunctions(int triggerIdx, const StrVector &functionNames)
{
    CIDEController &ide = getIDEController();
    // The names already listed are fetched once and searched in memory, which saves a request to
    // the IDE for each given name. With main and init listed, asking for init, task and task
    // appends only the two task entries.
    const std::string list = profilerOptionURL(triggerIdx, EXEC_AREA);
    StrVector listed;
    ide.getDynamicOptions(list, AREA_NAME, listed);
    // binary_search below gives right answers only on a sorted range.
    std::sort(listed.begin(), listed.end());
    // Names appended here are not looked up again: a name given twice is
    // appended twice, as the IDE's own dialog does.
    for (const std::string &name : functionNames) {
        if (std::binary_search(listed.begin(), listed.end(), name)) {
            continue;
        }
        const int index = ide.addDynamicOption(list, -1);
        ide.setOption(areaItemURL(list, index, AREA_NAME), name);
    }
}

// Shared by variables and AUX areas, which differ only in the list they go to. For a name already
// listed, the type is overwritten rather than a second entry made.
int CProfilerController2::addDataArea(int triggerIdx, const char *listName, const std::string &name,
                                      EDataAreaType type)
{
    const std::string list = profilerOptionURL(triggerIdx, listName);
    const int index = findOrAddArea(list, name);
    CIDEController &ide = getIDEController();
    ide.setOption(areaItemURL(list, index, AREA_TYPE), dataAreaType2Str(type));
    // Listing an area is not enough by itself, so data profiling is switched on with every
    // addition.
    ide.setOption(profilerOptionURL(triggerIdx, PROFILE_DATA), TEXT_TRUE);
    return index;
}

int CProfilerController2::addVariable(int triggerIdx, const std::string &variableName, EDataAreaType type)
{
    return addDataArea(triggerIdx, DATA_AREA, variableName, type);
}

int CProfilerController2::addTraceMessage(int triggerIdx, const std::string &variableName, EDataAreaType type,
                                          ETraceMessageType messageType)
{
    // The plain variable is made first, because the message type is a field of its entry and needs
    // the index.
    const int index = addVariable(triggerIdx, variableName, type);
    getIDEController().setOption(areaItemURL(profilerOptionURL(triggerIdx, DATA_AREA), index, AREA_DATA_TYPE),
                                 traceMsgDef2Str(messageType));
    return index;
}

int CProfilerController2::addStateVariable(int triggerIdx, const std::string &variableName,
                                           EStateVarDefinition definition, std::string definitionLocation)
{
    // The type is fixed to state here; the definition and its location are then stored in the same
    // entry.
    const int index = addVariable(triggerIdx, variableName, EDATState);
    const std::string list = profilerOptionURL(triggerIdx, DATA_AREA);
    CIDEController &ide = getIDEController();
    ide.setOption(areaItemURL(list, index, AREA_DEFINITION), stateVarDef2Str(definition));
    ide.setOption(areaItemURL(list, index, AREA_DEFINITION_LOCATION), definitionLocation);
    return index;
}

int CProfilerController2::addAuxVariable(int triggerIdx, const std::string &name, EDataAreaType type)
{
    return addDataArea(triggerIdx, AUX_AREA, name, type);
}

int CProfilerController2::removeArea(int triggerIdx, const char *listName, const std::string &name)
{
    CIDEController &ide = getIDEController();
    const std::string list = profilerOptionURL(triggerIdx, listName);
    const int index = ide.findDynamicOption(list, AREA_NAME, name);
    // An unknown name is reported by -1 and not by an exception; 0 means that the entry was
    // removed.
    if (index < 0) {
        return -1;
    }
    ide.removeDynamicOption(list, index);
    return 0;
}

int CProfilerController2::removeFunction(int triggerIdx, const std::string &functionName)
{
    return removeArea(triggerIdx, EXEC_AREA, functionName);
}

int CProfilerController2::removeVariable(int triggerIdx, const std::string &variableName)
{
    return removeArea(triggerIdx, DATA_AREA, variableName);
}

void CProfilerController2::removeAllFunctions(int triggerIdx)
{
    // In place of an index, -1 stands for the whole list.
    getIDEController().removeDynamicOption(profilerOptionURL(triggerIdx, EXEC_AREA), -1);
}

void CProfilerController2::removeAllVariables(int triggerIdx)
{
    CIDEController &ide = getIDEController();
    ide.removeDynamicOption(profilerOptionURL(triggerIdx, DATA_AREA), -1);
    // Counterpart of the switch that addDataArea turns on. Removing variables singly does not
    // touch it, even when the last one goes.
    ide.setOption(profilerOptionURL(triggerIdx, PROFILE_DATA), TEXT_FALSE);
}

// A positive result is an active limit in milliseconds. With 500 stored and the limit off, the
// result is -500.
int CProfilerController2::getSessionDuration(int triggerIdx)
{
    CIDEController &ide = getIDEController();
    const int duration = static_cast<int>(ide.getOptionInt(profilerOptionURL(triggerIdx, SESSION_DURATION)));
    const int64_t limit = ide.getOptionInt(profilerOptionURL(triggerIdx, LIMIT_SESSION_DURATION));
    // A limit that is off keeps its duration, shown negated.
    return limit == 0 ? -duration : duration;
}

void CProfilerController2::setSessionDuration(int triggerIdx, int durationMs)
{
    CIDEController &ide = getIDEController();
    // Zero and negative values only turn the limit off and leave the stored duration alone. A
    // value from getSessionDuration can thus be passed back: -500 switches the limit off and keeps
    // the 500.
    if (durationMs < 1) {
        ide.setOption(profilerOptionURL(triggerIdx, LIMIT_SESSION_DURATION), false);
        return;
    }
    ide.setOption(profilerOptionURL(triggerIdx, LIMIT_SESSION_DURATION), true);
    ide.setOption(profilerOptionURL(triggerIdx, SESSION_DURATION), std::to_string(durationMs));
}

void CProfilerController2::exportData(CProfilerExportConfig &exportConfig)
{
    // The document action below receives only the file names, so the other export settings must be
    // in place before it runs.
    exportConfig.setOptions(getIDEController(), m_strFileName);

    CInterruptCheck::pollUntil([this] { return !getStatus().isBusy(); }, EXPORT_WAIT_MS, EXPORT_POLL_MS);
    // The status is asked again, since the result of the wait is not used; a profiler that became
    // idle at the last moment still exports.
    if (getStatus().isBusy()) {
        throw VELM_EXC(TimeoutException, MSG_STILL_BUSY).addData("exportConfig", exportConfig.toString());
    }
    document(EXPORT_METHOD, DuvalinkIDE::daExport, VELM_C_STRING(m_strFileName, "fileName"),
             VELM_C_STRING(exportConfig.getFileName(), "exportFileName"), FORMAT_FROM_OPTIONS);
}

// Gives the text that the area's type option expects. There is no default case, so a compiler can
// warn about a new enumerator left out, while a number cast to the enum falls through to the
// exception.
std::string CProfilerController2::dataAreaType2Str(EDataAreaType type)
{
    switch (type) {
    case EDATState:
        return "State";
    case EDATLsbExitEntry:
        return "LSB_Exit_Entry";
    case EDATZeroExitEntry:
        return "Zero_Exit_Entry";
    case EDATRegular:
        return "Regular";
    }
    // The value is attached as an int, so that the message shows which number was passed.
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_DATA_AREA_TYPE)
        .addData("dataAreaType", static_cast<int>(type));
}

std::string CProfilerController2::stateVarDef2Str(EStateVarDefinition definition)
{
    switch (definition) {
    case EStateDefNone:
        return "none";
    case EStateDefDefine:
        return "define";
    case EStateDefEnum:
        return "enum";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_STATE_VAR_DEF)
        .addData("stateVarDef", static_cast<int>(definition));
}

// Used for the data type field of a trace message; like the two conversions above, it throws
// instead of writing an unknown text to the IDE.
std::string CProfilerController2::traceMsgDef2Str(ETraceMessageType messageType)
{
    switch (messageType) {
    case ESingleData:
        return "SingleData";
    case ESingleData1:
        return "SingleData1";
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_TRACE_MSG_TYPE)
        .addData("traceMsgType", static_cast<int>(messageType));
}

}  // namespace velm
