/*
 * Stores host variables and replaces ${name} references in texts with their values. Names that
 * begin with an underscore live in the reserved map, others in the user map; the init methods fill
 * the reserved one from the environment, the clock, a test specification or group, and the
 * directories. One mutex guards the data: public methods take it, while expand, storedValue and
 * varsOf expect it to be held and must not lock again, since std::mutex is not recursive. The
 * create methods build a fresh table for one purpose, and getDiagramFileName expands a file name
 * with such a table.
 */
#include "execution/ctesthostvars.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "core/cpath.h"
#include "core/iexception.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestfunction.h"
#include "yaml/cyamlutil.h"

extern char **environ;

namespace velm {

namespace {

// Not among the table's published texts: the binding offers exactly those.
const char MSG_EXPANSION_TOO_LONG[] = "Host variable expansion adds more than 1 MiB to the text!";

bool isAsciiLetter(char c)
{
    // Plain range checks instead of isalpha, so the result does not depend on the locale and
    // negative char values do no harm.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

int charCode(char c)
{
    // The detour over unsigned char reports a byte such as 0xC3 as 195 and not as a negative
    // number where char is signed.
    return static_cast<unsigned char>(c);
}

std::string bareName(const char *reference)
{
    // The reserved constants are written as full references; this strips them to the bare name
    // that the maps use as key.
    return CTestHostVars::getCleanVarName(reference);
}

// Every element followed by '_', as group file names expect them.
std::string listWithTrailingSeparators(const StrVector &elements)
{
    // The elements "a" and "b" give "a_b_", and an empty list gives an empty text. Invalid
    // characters are replaced after joining.
    std::string text;
    for (const std::string &element : elements)
        text += element + '_';
    return CYAMLUtil::replaceInvalidChars(text);
}

std::string joinTags(const StrVector &tags)
{
    std::string text;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (i > 0)
            text += CTestHostVars::LIST_SEPARATOR;
        text += tags[i];
    }
    return text;
}

std::string currentTimeForNames()
{
    return CYAMLUtil::replaceInvalidChars(CYAMLUtil::getCurrentISOTime());
}

std::string userName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit; that and small answers lead to a fixed 16384
    // bytes.
    std::vector<char> buffer(bufferSize > 1024 ? static_cast<size_t>(bufferSize) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    // The strings of the entry point into buffer, so the name has to be copied into the returned
    // std::string before buffer is destroyed.
    int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr) {
        // No entry for the user is no errno of its own; ENOENT says it best.
        VELM_THROW(SystemException, CTestHostVars::MSG_NO_USER_NAME, static_cast<DWORD>(error ? error : ENOENT));
    }
    return found->pw_name;
}

template <class T>
void checkNotEmpty(const std::shared_ptr<T> &object, const char *argument)
{
    if (!object)
        VELM_THROW(IllegalArgumentException, "Argument must not be null!").addData("argument", argument);
}

}  // namespace

CTestHostVars::CTestHostVars(const CTestHostVarsSPtr &other)
{
    // The null check has to precede the lock, which already reads from other. The lock keeps
    // another thread from changing the maps during the copy. The directories and the default core
    // id are not taken over.
    checkNotEmpty(other, "other");
    const std::lock_guard<std::mutex> lock(other->m_lock);
    m_userVars = other->m_userVars;
    m_reservedVars = other->m_reservedVars;
}

void CTestHostVars::setDirs(const std::string &workspaceDir, const std::string &yspecDir,
                            const std::string &reportDir)
{
    // The directories become variables only when initBatchVars runs; changing them afterwards
    // leaves variables already set as they were.
    const std::lock_guard<std::mutex> lock(m_lock);
    m_workspaceDir = workspaceDir;
    m_yspecDir = yspecDir;
    m_reportDir = reportDir;
}

void CTestHostVars::setDefaultCoreId(const std::string &coreId)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_defaultCoreId = coreId;
}

std::string CTestHostVars::getCleanVarName(const std::string &varName)
{
    // Four characters are the shortest valid form: "${", one character of name and "}". This
    // guarantees a non-empty name, on which the reads of name[0] here and in varsOf depend.
    if (varName.size() < 4 || varName[0] != '$' || varName[1] != '{' || varName.back() != '}')
        VELM_THROW(IllegalArgumentException, MSG_INVALID_NAME).addData("hostVarName", varName);

    // For "${abc}" the size is 6, so 3 characters are taken from position 2, which gives "abc".
    std::string name = varName.substr(2, varName.size() - 3);
    if (isAsciiDigit(name[0])) {
        VELM_THROW(IllegalArgumentException, MSG_NAME_STARTS_WITH_DIGIT)
            .addData("hostVarName", varName)
            .addData("illegaChar", charCode(name[0]));
    }
    for (char c : name) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') {
            VELM_THROW(IllegalArgumentException, MSG_NAME_NOT_ALPHANUMERIC)
                .addData("hostVarName", varName)
                .addData("illegaChar", charCode(c));
        }
    }
    return name;
}

std::map<std::string, std::string> &CTestHostVars::varsOf(const std::string &name)
{
    // The first character alone selects the map, so a user-defined and a reserved variable cannot
    // share a name.
    return name[0] == '_' ? m_reservedVars : m_userVars;
}

const std::map<std::string, std::string> &CTestHostVars::varsOf(const std::string &name) const
{
    return name[0] == '_' ? m_reservedVars : m_userVars;
}

void CTestHostVars::setValue(const std::string &varName, const std::string &value)
{
    std::string name = getCleanVarName(varName);
    const std::lock_guard<std::mutex> lock(m_lock);
    // Expanded before the assignment, so a failure leaves the old value in place and a variable
    // can refer to itself: with ${A} being "1", setting it to "x${A}" stores "x1".
    std::string expanded = expand(value);
    varsOf(name)[name] = std::move(expanded);
}

void CTestHostVars::setExpandedValue(const std::string &varName, const std::string &value)
{
    std::string name = getCleanVarName(varName);
    const std::lock_guard<std::mutex> lock(m_lock);
    // References in the value are stored unresolved. They are looked up when expand inserts the
    // value into a text, except for one at its very beginning.
    varsOf(name)[name] = value;
}

std::string CTestHostVars::getValue(const std::string &varName) const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return storedValue(varName);
}

std::string CTestHostVars::storedValue(const std::string &varName) const
{
    std::string name = getCleanVarName(varName);
    const auto &vars = varsOf(name);
    auto it = vars.find(name);
    if (it == vars.end())
        VELM_THROW(IllegalArgumentException, MSG_UNINITIALIZED).addData("hostVarName", varName);
    return it->second;
}

void CTestHostVars::removeVar(const std::string &varName)
{
    // Removing a variable that is not set has no effect, but an invalid name still throws.
    std::string name = getCleanVarName(varName);
    const std::lock_guard<std::mutex> lock(m_lock);
    varsOf(name).erase(name);
}

void CTestHostVars::setReserved(const char *reference, const std::string &value)
{
    std::string name = bareName(reference);
    const std::lock_guard<std::mutex> lock(m_lock);
    // Writes to the reserved map without asking varsOf. Reading does ask it, so a reference passed
    // here must name a variable with a leading underscore to be found again.
    m_reservedVars[name] = value;
}

std::string CTestHostVars::replaceHostVars(const std::string &text) const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return expand(text);
}

std::string CTestHostVars::expand(const std::string &text) const
{
    // Scans one character at a time. start is the position of a '$' that may open a reference, and
    // isInName tells that "${" has been read and the closing brace is awaited.
    std::string result = text;
    const size_t NO_START = std::string::npos;
    size_t start = NO_START;
    bool isInName = false;
    // Replacements inside inserted values; the inserted text still to be
    // scanned ends before insertedEnd.
    int nestedReplacements = 0;
    size_t insertedEnd = 0;

    size_t idx = 0;
    while (idx < result.size()) {
        char c = result[idx];
        if (!isInName) {
            if (start == NO_START) {
                if (c == '$')
                    start = idx;
            } else if (c == '{') {
                isInName = true;
            } else {
                // A '$' not followed by '{' is ordinary text. The character that ends the attempt
                // is not tried as a new start, so "$${A}" stays as written.
                start = NO_START;
            }
        } else if (c == '}') {
            std::string reference = result.substr(start, idx - start + 1);
            // Also checks the name, so an invalid or unset variable ends the whole expansion with
            // an exception and no partial text is returned.
            std::string value = storedValue(reference);
            // A reference that starts inside inserted text came from a value. Only these count
            // towards the limit: the text's own references are finite, whereas values that refer
            // to each other could go on without end.
            const bool isNested = start < insertedEnd;
            if (isNested && ++nestedReplacements > MAX_REPLACEMENTS)
                VELM_THROW(IllegalArgumentException, MSG_EXPANSION_DOES_NOT_END).addData("hostVarName", reference);
            // The first comparison keeps the unsigned subtraction from wrapping around when the
            // value is shorter than the reference. The limit is on growth over the original text,
            // so a long text as such is allowed.
            if (value.size() > reference.size() &&
                result.size() + (value.size() - reference.size()) > text.size() + MAX_EXPANDED_LENGTH)
                VELM_THROW(IllegalArgumentException, MSG_EXPANSION_TOO_LONG)
                    .addData("hostVarName", reference)
                    .addData("limit", static_cast<int64_t>(MAX_EXPANDED_LENGTH));
            result.replace(start, reference.size(), value);
            // A reference that lay wholly inside inserted text leaves the
            // rest of that text after the value; else the value ends it.
            const size_t referenceEnd = start + reference.size();
            // Example with A = "x${B}y" and B = "1": "${A}" becomes "x${B}y" with insertedEnd 6.
            // The inner reference starts at 1 and ends before 5, so insertedEnd becomes 6 - 4 + 1
            // = 3, the end of "x1y". Without this shift, text after the inserted value could be
            // taken for nested.
            insertedEnd = isNested && insertedEnd > referenceEnd ? insertedEnd - reference.size() + value.size()
                                                                 : start + value.size();
            // The first character of the value is not scanned again, so a
            // value that begins with a reference is kept as it is. An empty
            // value inserts no character: scanning goes on right where the
            // reference was, so that a reference after it is expanded too.
            idx = value.empty() ? start : start + 1;
            start = NO_START;
            isInName = false;
            // idx already points at the next character to scan, so the increment below must be
            // skipped.
            continue;
        }
        ++idx;
    }

    // Only an opened "${" without its brace is an error; a lone '$' at the end is kept.
    if (isInName)
        VELM_THROW(IllegalArgumentException, MSG_NOT_TERMINATED).addData("startOfVar", result.substr(start));
    return result;
}

void CTestHostVars::initEnvVars()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text = *entry;
        // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c". Names are
        // stored unchecked; one with a character that getCleanVarName refuses is present in the
        // table but cannot be referenced.
        size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        m_reservedVars[RESERVED_ENV_PREFIX + text.substr(0, equals)] = text.substr(equals + 1);
    }
}

void CTestHostVars::initCommonHostVars()
{
    setReserved(RESERVED_DATE, CYAMLUtil::getCurrentISODate());
    // The time is kept twice: here with invalid characters replaced, for use in names, and below
    // in its plain ISO form.
    setReserved(RESERVED_TIME, currentTimeForNames());
    setReserved(RESERVED_ISO_TIME, CYAMLUtil::getCurrentISOTime());
    setReserved(RESERVED_UID, getUID());
    setReserved(RESERVED_USER, userName());
}

void CTestHostVars::initBatchVars()
{
    setReserved(RESERVED_BATCH_DATE, CYAMLUtil::getCurrentISODate());
    setReserved(RESERVED_BATCH_TIME, currentTimeForNames());
    setReserved(RESERVED_BATCH_UID, getUID());
    std::string workspaceDir, yspecDir, reportDir;
    {
        // Copied in a scope of its own, because setReserved takes the same mutex and would block
        // forever if it were still held here.
        const std::lock_guard<std::mutex> lock(m_lock);
        workspaceDir = m_workspaceDir;
        yspecDir = m_yspecDir;
        reportDir = m_reportDir;
    }
    setReserved(RESERVED_CORVANE_WORKSPACE_DIR, workspaceDir);
    setReserved(RESERVED_YSPEC_DIR, yspecDir);
    setReserved(RESERVED_REPORT_DIR, reportDir);
}

void CTestHostVars::initSvnRevisionHostVar(const std::string &path)
{
    setReserved(RESERVED_SVN_REVISION, CUtil::getSvnRevision(path));
}

void CTestHostVars::initTestReportHostVars(const std::string &workspaceDir, const std::string &workspaceFile,
                                           const std::string &defaultDownloadFile)
{
    std::string folder, fileName, baseName, extension;
    setReserved(RESERVED_CORVANE_WORKSPACE_DIR, workspaceDir);
    // Only the file name of the workspace file is kept, whereas the download file below supplies
    // both its folder and its name. The same output strings serve both calls, so the order of the
    // steps matters.
    CPath::splitPath(workspaceFile, folder, fileName, baseName, extension);
    setReserved(RESERVED_CORVANE_WORKSPACE_FILE, fileName);
    CPath::splitPath(defaultDownloadFile, folder, fileName, baseName, extension);
    setReserved(RESERVED_DEFAULT_DL_DIR, folder);
    setReserved(RESERVED_DEFAULT_DL_FILE, fileName);
}

void CTestHostVars::initTestCaseVars(CTestSpecificationSPtr &testSpec, CTestEnvironmentConfigSPtr envConfig)
{
    checkNotEmpty(testSpec, "testSpec");
    setReserved(RESERVED_TEST_ID, CYAMLUtil::replaceInvalidChars(testSpec->getTestId()));
    StrVector tags;
    testSpec->getTags(tags);
    // One joined list serves both the tags and the params variable. Unlike the test id and the
    // function, it does not pass through replaceInvalidChars.
    std::string tagList = joinTags(tags);
    setReserved(RESERVED_TAGS, tagList);
    std::string function = CYAMLUtil::replaceInvalidChars(testSpec->getFunctionUnderTest(true)->getName());
    setReserved(RESERVED_FUNC_UNDER_TEST, function);
    setReserved(RESERVED_FUNCTION, function);
    setReserved(RESERVED_PARAMS, tagList);
    initCoreIdAndCommonVars(testSpec->getCoreId(), envConfig);
}

void CTestHostVars::initTestGroupVars(CTestGroupSPtr &group, CTestEnvironmentConfigSPtr envConfig)
{
    checkNotEmpty(group, "group");
    setReserved(RESERVED_GROUP_ID, CYAMLUtil::replaceInvalidChars(group->getId()));
    CTestFilterSPtr filter = group->getFilter(true);
    StrVector items;
    filter->getPartitions(items);
    setReserved(RESERVED_PARTITION, listWithTrailingSeparators(items));
    // Emptied before the next query, so that partitions cannot end up among the modules.
    items.clear();
    filter->getModules(items);
    setReserved(RESERVED_MODULE, listWithTrailingSeparators(items));
    items.clear();
    filter->getIncludedFunctions(items);
    setReserved(RESERVED_FUNCTION, listWithTrailingSeparators(items));
    initCoreIdAndCommonVars(group->getId(), envConfig);
    // The batch variables are included here, so a caller preparing a group need not set them
    // separately, as it must for a test case.
    initBatchVars();
}

void CTestHostVars::initCoreIdAndCommonVars(const std::string &coreId, CTestEnvironmentConfigSPtr envConfig)
{
    std::string configuredId;
    // With a configuration, the configuration decides what the id means, even an empty one.
    // Without it a given id is used as it is, and an empty one is replaced by the default core id.
    if (envConfig)
        configuredId = envConfig->getConfiguredCoreID(coreId);
    else
        configuredId = coreId.empty() ? defaultCoreId() : coreId;
    setReserved(RESERVED_CORE_ID, CYAMLUtil::replaceInvalidChars(configuredId));
    initCommonHostVars();
}

void CTestHostVars::initDiagramsVars(CTestDiagramConfigSPtr &diagramConfig)
{
    checkNotEmpty(diagramConfig, "diagramConfig");
    std::string type;
    int diagramType = diagramConfig->getDiagramType();
    switch (diagramType) {
    case CTestDiagramConfig::EFlowChart:
        type = RESERVED_FLOW_CHART_POSTFIX;
        break;
    case CTestDiagramConfig::ESequenceDiagram:
        type = RESERVED_SEQUENCE_DIAGRAM_POSTFIX;
        break;
    case CTestDiagramConfig::ERuntimeCallGraph:
        type = RESERVED_RUNTIME_CALL_GRAPH_POSTFIX;
        break;
    case CTestDiagramConfig::EStaticCallGraph:
        type = RESERVED_STATIC_CALL_GRAPH_POSTFIX;
        break;
    case CTestDiagramConfig::EFlameGraph:
        type = RESERVED_FLAME_GRAPH_POSTFIX;
        break;
    case CTestDiagramConfig::ECustom:
        type = RESERVED_CUSTOM_DIAGRAM_POSTFIX;
        break;
    case CTestDiagramConfig::ECustomAsync:
        // The constant is a C string, so it has to become a std::string before the suffix can be
        // appended.
        type = std::string(RESERVED_CUSTOM_DIAGRAM_POSTFIX) + "Async";
        break;
    default:
        // Thrown before setReserved, so an unknown type leaves the diagram variable as it was.
        VELM_THROW(IllegalArgumentException, MSG_UNKNOWN_DIAGRAM_TYPE)
            .addData("diagType", diagramType)
            .addData("outFile", diagramConfig->getOutputFileName());
    }
    setReserved(RESERVED_DIAGRAM_TYPE, type);
}

std::string CTestHostVars::defaultCoreId() const
{
    // Returns a copy made under the lock. Callers must not hold the mutex themselves.
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_defaultCoreId;
}

std::string CTestHostVars::toString() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    std::string text = "Reserved vars:\n";
    for (const auto &entry : m_reservedVars)
        text += entry.first + ": " + entry.second + "\n";
    text += "User defined vars:\n";
    for (const auto &entry : m_userVars)
        text += entry.first + ": " + entry.second + "\n";
    return text;
}

CTestHostVarsSPtr CTestHostVars::createDiagramVars(CTestSpecificationSPtr &testSpec,
                                                   CTestDiagramConfigSPtr &diagramConfig)
{
    // The table gets environment, test case and diagram variables but no batch ones, so a diagram
    // file name that refers to a batch variable fails as uninitialised.
    CTestHostVarsSPtr vars = std::make_shared<CTestHostVars>();
    vars->initEnvVars();
    vars->initTestCaseVars(testSpec, CTestEnvironmentConfigSPtr());
    vars->initDiagramsVars(diagramConfig);
    return vars;
}

CTestHostVarsSPtr CTestHostVars::createTcAnalyzerFNameVars(CTestSpecificationSPtr &testSpec)
{
    CTestHostVarsSPtr vars = std::make_shared<CTestHostVars>();
    vars->initEnvVars();
    vars->initTestCaseVars(testSpec, CTestEnvironmentConfigSPtr());
    // No setDirs call comes before this, so the directory variables take the values a new table
    // starts with.
    vars->initBatchVars();
    return vars;
}

CTestHostVarsSPtr CTestHostVars::createGrpAnalyzerFNameVars(CTestGroupSPtr &group)
{
    CTestHostVarsSPtr vars = std::make_shared<CTestHostVars>();
    vars->initEnvVars();
    vars->initTestGroupVars(group, CTestEnvironmentConfigSPtr());
    return vars;
}

std::string CTestHostVars::getDiagramFileName(CTestSpecificationSPtr &testSpec,
                                              CTestDiagramConfigSPtr &diagramConfig)
{
    CTestHostVarsSPtr vars = createDiagramVars(testSpec, diagramConfig);
    // The null check on diagramConfig has already happened in initDiagramsVars, so this has to
    // stay after createDiagramVars.
    return vars->replaceHostVars(diagramConfig->getOutputFileName());
}

void CTestHostVars::getHostVarsForAnalyzerFileName(StrVector &names)
{
    // Names are appended, and the list matches what createTcAnalyzerFNameVars sets; a name added
    // here without a value there would make the expansion throw.
    for (const char *name : {RESERVED_TEST_ID, RESERVED_TAGS, RESERVED_FUNCTION, RESERVED_PARAMS, RESERVED_CORE_ID,
                             RESERVED_DATE, RESERVED_TIME, RESERVED_UID, RESERVED_BATCH_DATE, RESERVED_BATCH_TIME,
                             RESERVED_BATCH_UID, RESERVED_CORVANE_WORKSPACE_DIR, RESERVED_YSPEC_DIR,
                             RESERVED_REPORT_DIR})
        names.push_back(name);
    // Lacks the '$', so it is a hint that environment variables may be used and not a reference
    // that expand would replace.
    names.push_back(std::string("{") + RESERVED_ENV_PREFIX + "}");
}

void CTestHostVars::getHostVarsForGroupAnalyzerFileName(StrVector &names)
{
    // Matches what initTestGroupVars sets, apart from partition, module, function and others that
    // are set but not offered here.
    for (const char *name : {RESERVED_GROUP_ID, RESERVED_CORE_ID, RESERVED_DATE, RESERVED_TIME, RESERVED_UID,
                             RESERVED_BATCH_DATE, RESERVED_BATCH_TIME, RESERVED_BATCH_UID,
                             RESERVED_CORVANE_WORKSPACE_DIR, RESERVED_YSPEC_DIR, RESERVED_REPORT_DIR})
        names.push_back(name);
    names.push_back(std::string("{") + RESERVED_ENV_PREFIX + "}");
}

void CTestHostVars::getHostVarsForAutoTestId(StrVector &names, bool isAddCoreId, bool isAddEmptyFirst)
{
    // The empty entry goes before the names added here, but after whatever the caller's list
    // already holds.
    if (isAddEmptyFirst)
        names.push_back(std::string());
    for (const char *name : {RESERVED_TAGS, RESERVED_FUNCTION, RESERVED_PARAMS})
        names.push_back(name);
    if (isAddCoreId)
        names.push_back(RESERVED_CORE_ID);
    // Of these five the init methods above set only the UID; the other four need a value in the
    // table before a test id that uses them can be expanded.
    for (const char *name : {RESERVED_NID, RESERVED_DID, RESERVED_SEQ, RESERVED_UID, RESERVED_UUID})
        names.push_back(name);
}

}  // namespace velm
