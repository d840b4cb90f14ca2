/*
 * Turns the coverage settings of an analyzer document into IDE option paths and reads or writes
 * them through the base's IDE controller, so a getter asks the IDE on each call. Trigger settings
 * take an index, such as the one createTrigger returns, and build their path from the document URL
 * through triggerCoverageURL. Area types and scopes cross as text, and values outside the known
 * sets throw. An export writes its options, waits for the analyzer to go idle and then exports,
 * while a merge sends one service call per file and a closing one.
 */
#include "analyzers/ccoveragecontroller2.h"

#include <algorithm>
#include <cctype>

#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

// Both scope2Str and scope2Enum use these texts, so a scope that is written can be read back; they
// are also the values stored in the IDE option.
const std::string CCoverageController2::SCOPE_ALL_DOWNLOADED_CODE = "DownloadedCode";
const std::string CCoverageController2::SCOPE_ENTIRE_MEMORY = "AllMemory";
const std::string CCoverageController2::SCOPE_CUSTOM = "Custom";

const char *const CCoverageController2::MSG_CCV_DEPRECATED =
    "Coverage file names with extension '.ccv' have been deprecated. Please change extension to '.trd'. "
    "If you'd like to open existing file in the old format, use the old CCoverageController class.";
const char *const CCoverageController2::MSG_INVALID_AREA_TYPE = "Invalid value for coverage area type!";
const char *const CCoverageController2::MSG_INVALID_SCOPE = "Invalid value for coverage scope!";
const char *const CCoverageController2::MSG_INVALID_SCOPE_STR = "Invalid value for coverage scope string!";
const char *const CCoverageController2::MSG_STILL_ACTIVE =
    "Coverage is still active. Call CCoverageController2::waitUntilLoaded() before export.";
const char *const CCoverageController2::MSG_MERGE_FAILED = "Merging failed!";
const char *const CCoverageController2::MSG_END_MERGE_FAILED = "End of merging failed!";

namespace {

const char DTOR_COMMENT[] = "Dtor: ~CCoverageController";
const char CCV_EXTENSION[] = ".ccv";
// The bracket stays open on purpose: triggerCoverageURL appends the index and the closing one.
const char TRIGGER_ITEMS[] = "/Trigger.Items[";
const char COVERAGE_INCLUDE[] = "Include";
const char COVERAGE_SCOPE[] = "Scope";
const char COVERAGE_ASSEMBLY[] = "Assembly";
const char AREA_NAME[] = "Name";
const char AREA_TYPE[] = "Type";
const char REMOVE_UNREACHABLE[] = "/Options.Coverage.RemoveNonReachableCode";
const char MERGE_SERVICE[] = "/MergeCoverageResults";
const char MERGE_PATH[] = "Path: ";
const char MERGE_SUCCESS[] = "Result: TRUE";
const int MERGE_REPLY_SIZE = 4096;
const int EXPORT_WAIT_MS = 3000;
const DWORD EXPORT_POLL_MS = 200;
// Goes where the export call takes its format argument; exportData has written the export options
// just before.
const DWORD FORMAT_FROM_OPTIONS = 0xFFFFFFFFu;

// Refuses the old coverage files before the base opens anything: opening
// with "w" would clear the document's recording first.
const std::string &checkedFileName(const std::string &fileName)
{
    // Without the terminating zero, which sizeof counts, this is 4. The length test below keeps
    // the subtraction from wrapping on shorter names.
    const size_t extensionSize = sizeof(CCV_EXTENSION) - 1;
    if (fileName.size() >= extensionSize) {
        std::string extension = fileName.substr(fileName.size() - extensionSize);
        // Lower-casing makes "run.CCV" match as well. The unsigned char parameter matters because
        // std::tolower is undefined for negative values other than EOF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == CCV_EXTENSION) {
            throw VELM_EXC(IllegalArgumentException, CCoverageController2::MSG_CCV_DEPRECATED)
                .addData("fileName", fileName);
        }
    }
    return fileName;
}

}  // namespace

// The name check runs while the base's arguments are evaluated, so a refused name throws before
// any base constructor starts.
CCoverageController2::CCoverageController2(ConnectionMgrSPtr connectionMgr, const std::string &fileName,
                                           const std::string &openMode)
    : CAnalyzerDocController(connectionMgr, ANALYZER, checkedFileName(fileName), openMode)
{
}

CCoverageController2::~CCoverageController2()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

int CCoverageController2::createTrigger(const std::string &name)
{
    // Its line replays as an analyzer document's: the option lines of the
    // analysis type make the coverage trigger.
    const CLogger::Call recorded(sharedLogger(), CLogger::Call::NESTED_RECORDED);
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "createTrigger", name);
    }
    const int index = CAnalyzerDocController::createTrigger(name);
    // Needs the index of the trigger just created, as the analysis type is set per trigger.
    setAnalysisType(index, ECoverage);
    return index;
}

// For trigger 0 and "Scope" the result is the document URL followed by
// "/Trigger.Items[0].Coverage.Scope".
std::string CCoverageController2::triggerCoverageURL(int triggerIdx, const char *option) const
{
    return getDocumentURL() + TRIGGER_ITEMS + std::to_string(triggerIdx) + "].Coverage." + option;
}

std::string CCoverageController2::areaListURL(int triggerIdx) const
{
    return triggerCoverageURL(triggerIdx, COVERAGE_INCLUDE);
}

// Item 2 of trigger 0 with the key "Name" ends in "/Trigger.Items[0].Coverage.Include[2].Name".
std::string CCoverageController2::areaItemURL(int triggerIdx, int itemIdx, const char *key) const
{
    return areaListURL(triggerIdx) + "[" + std::to_string(itemIdx) + "]." + key;
}

int CCoverageController2::addArea(int triggerIdx, ECoverageAreaType areaType, const std::string &name)
{
    CIDEController &ide = getIDEController();
    const std::string list = areaListURL(triggerIdx);
    int index = ide.findDynamicOption(list, AREA_NAME, name);
    // Converted before anything is added, so an invalid type throws with the list unchanged.
    const std::string typeText = areaType2Str(areaType);
    // The index is tested first, so no type is read for a missing item at -1. A found item of
    // another type is left as it is and a new one is added.
    if (index < 0 || ide.getOptionStr(areaItemURL(triggerIdx, index, AREA_TYPE)) != typeText) {
        index = ide.addDynamicOption(list, -1);
    }
    // The new item gets its name and type here; a reused one is given the values it already has.
    ide.setOption(areaItemURL(triggerIdx, index, AREA_NAME), name);
    ide.setOption(areaItemURL(triggerIdx, index, AREA_TYPE), typeText);
    return index;
}

int CCoverageController2::removeArea(int triggerIdx, ECoverageAreaType areaType, const std::string &name)
{
    CIDEController &ide = getIDEController();
    const std::string list = areaListURL(triggerIdx);
    const int index = ide.findDynamicOption(list, AREA_NAME, name);
    // Must come before the type is read, since -1 would end up as an item index in the option
    // path.
    if (index < 0) {
        return -1;
    }
    const std::string existingType = ide.getOptionStr(areaItemURL(triggerIdx, index, AREA_TYPE));
    // The type is converted only once the name is found, so an unknown name returns -1 whatever
    // the type.
    if (existingType != areaType2Str(areaType)) {
        return 0;
    }
    ide.removeDynamicOption(list, index);
    return 1;
}

void CCoverageController2::removeAllAreas(int triggerIdx)
{
    // Passes -1 where removeArea passes the index of a single item.
    getIDEController().removeDynamicOption(areaListURL(triggerIdx), -1);
}

void CCoverageController2::getAreas(int triggerIdx, ECoverageAreaType areaType, StrVector &areaNames)
{
    // An invalid type throws here, before any query and with the caller's vector unchanged.
    const std::string typeText = areaType2Str(areaType);
    CIDEController &ide = getIDEController();
    const std::string list = areaListURL(triggerIdx);
    StrVector names;
    StrVector types;
    ide.getDynamicOptions(list, AREA_NAME, names);
    ide.getDynamicOptions(list, AREA_TYPE, types);
    // Names and types arrive as two separate lists and are paired by position; the loop ends with
    // the shorter one. With names a, b, a and types Module, Function, Module, a query for modules
    // appends a twice, as duplicates are kept and earlier entries of areaNames stay.
    for (size_t i = 0; i < names.size() && i < types.size(); ++i) {
        if (types[i] == typeText) {
            areaNames.push_back(names[i]);
        }
    }
}

void CCoverageController2::setScope(int triggerIdx, ECoverageScope scope)
{
    getIDEController().setOption(triggerCoverageURL(triggerIdx, COVERAGE_SCOPE), scope2Str(scope));
}

CCoverageController2::ECoverageScope CCoverageController2::getScope(int triggerIdx)
{
    // Throws when the option holds a text other than the three scope names.
    return scope2Enum(getIDEController().getOptionStr(triggerCoverageURL(triggerIdx, COVERAGE_SCOPE)));
}

void CCoverageController2::setProvideAssemblerInfo(int triggerIdx, bool isProvideAsmInfo)
{
    getIDEController().setOption(triggerCoverageURL(triggerIdx, COVERAGE_ASSEMBLY), isProvideAsmInfo);
}

bool CCoverageController2::isProvideAssemblerInfo(int triggerIdx)
{
    // Any non-zero option value counts as true.
    return getIDEController().getOptionInt(triggerCoverageURL(triggerIdx, COVERAGE_ASSEMBLY)) != 0;
}

// Applies to the whole document, so the path has no trigger index, unlike scope and assembler
// information.
void CCoverageController2::setIgnoreUnreachableCode(bool isIgnore)
{
    getIDEController().setOption(getDocumentURL() + REMOVE_UNREACHABLE, isIgnore);
}

bool CCoverageController2::isIgnoreUnreachableCode()
{
    return getIDEController().getOptionInt(getDocumentURL() + REMOVE_UNREACHABLE) != 0;
}

void CCoverageController2::exportData(const CCoverageExportConfig &exportConfig)
{
    const CLogger::Call recorded(sharedLogger(), CLogger::Call::NESTED_RECORDED);
    // The export options are written (and recorded through the document's IDE
    // controller) before the call's own line, so that a replay of that line
    // exports with them.
    exportConfig.setOptions(getIDEController(), m_strFileName);
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "velm::CCoverageController2::exportData");
    }

    CInterruptCheck::pollUntil([this] { return !isBusy(); }, EXPORT_WAIT_MS, EXPORT_POLL_MS);
    // The outcome of the poll is not used; this fresh query decides, so an analyzer that goes idle
    // right at the limit still exports. On a timeout nothing is exported, but the options written
    // above remain set.
    if (isBusy()) {
        throw VELM_EXC(TimeoutException, MSG_STILL_ACTIVE).addData("exportConfig", exportConfig.toString());
    }
    // The first name is the document being exported, the second the target file from the
    // configuration.
    document("velm::CCoverageController2::exportData", DuvalinkIDE::daExport, VELM_C_STRING(m_strFileName, "fileName"),
             VELM_C_STRING(exportConfig.getFileName(), "exportFileName"), FORMAT_FROM_OPTIONS);
}

void CCoverageController2::merge(const StrVector &fileNames)
{
    // Without this return the closing call at the end would go out with no file before it.
    if (fileNames.empty()) {
        return;
    }
    // Each name crosses into the library on its own call: all are looked at
    // before the first, so that a refused one leaves the document unmerged.
    for (const std::string &fileName : fileNames) {
        VELM_C_PATH(fileName, "fileNames");
    }
    CIDEController &ide = getIDEController();
    const std::string service = getDocumentURL() + MERGE_SERVICE;
    for (const std::string &fileName : fileNames) {
        const std::string reply = ide.serviceCall(service, MERGE_PATH + fileName, MERGE_REPLY_SIZE);
        // The whole reply must equal the success text; anything else throws, so neither the
        // remaining files nor the closing call are sent.
        if (reply != MERGE_SUCCESS) {
            throw VELM_EXC(IOException, MSG_MERGE_FAILED)
                .addData("srcFileName", fileName)
                .addData("destFileName", m_strFileName)
                .addData("retVal", reply)
                .addData("error", getLastServerMsg());
        }
    }
    // An empty argument in place of a path ends the merge, so it must follow the last file.
    const std::string reply = ide.serviceCall(service, "", MERGE_REPLY_SIZE);
    if (reply != MERGE_SUCCESS) {
        throw VELM_EXC(IOException, MSG_END_MERGE_FAILED)
            .addData("destFileName", m_strFileName)
            .addData("retVal", reply)
            .addData("error", getLastServerMsg());
    }
}

std::string CCoverageController2::areaType2Str(ECoverageAreaType areaType)
{
    switch (areaType) {
    case EAreaFolder:
        return "Folder";
    case EAreaModule:
        return "Module";
    case EAreaFunction:
        return "Function";
    case EAreaRange:
        return "Range";
    case EAreaImage:
        return "Image";
    }
    // Reached by values outside the enumerators, such as 7 cast to the type, which is then
    // reported as a number. Having no default label lets compilers warn when a new enumerator
    // lacks a case.
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_AREA_TYPE).addData("areaType", static_cast<int>(areaType));
}

std::string CCoverageController2::scope2Str(ECoverageScope scope)
{
    switch (scope) {
    case EScopeAllDownloadedCode:
        return SCOPE_ALL_DOWNLOADED_CODE;
    case EScopeEntireMemory:
        return SCOPE_ENTIRE_MEMORY;
    case EScopeCustom:
        return SCOPE_CUSTOM;
    }
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_SCOPE).addData("scope", static_cast<int>(scope));
}

CCoverageController2::ECoverageScope CCoverageController2::scope2Enum(const std::string &scopeStr)
{
    if (scopeStr == SCOPE_ALL_DOWNLOADED_CODE) {
        return EScopeAllDownloadedCode;
    }
    if (scopeStr == SCOPE_ENTIRE_MEMORY) {
        return EScopeEntireMemory;
    }
    if (scopeStr == SCOPE_CUSTOM) {
        return EScopeCustom;
    }
    // The unmatched text, an empty one included, is attached to the exception instead of falling
    // back to a default scope.
    throw VELM_EXC(IllegalArgumentException, MSG_INVALID_SCOPE_STR).addData("scopeStr", scopeStr);
}

}  // namespace velm
