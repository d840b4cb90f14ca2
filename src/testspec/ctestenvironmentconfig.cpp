/*
 * Holds the environment settings of a test file and brings older forms of them up to date once the
 * record is parsed. parsingEnd first publishes the file's version, which the auto-id conversion
 * reads back, then turns the old init flags into init-sequence actions and moves the old stack
 * settings into the new list. Comments of a replaced key travel from saveComments to the setters
 * through two thread-local strings. The init-sequence methods here handle only actions of the
 * primary core, the first of the core IDs. serialize writes the library's own version and then
 * puts the stored one back.
 */
#include "testspec/ctestenvironmentconfig.h"

#include <climits>
#include <mutex>

#include "core/ccorvaneversion.h"
#include "core/iexception.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// setBreakpointsType stores the enumerator itself, so the order of these names has to stay in step
// with EBreakpointsType. The nullptr ends the list.
const char *const BREAKPOINT_TYPE_NAMES[] = {"keepCorvaneSetting", "useHWBreakpoints",
                                             "useSWBreakpoints", "useHWBPsForInitThenSWBPs",
                                             nullptr};

// The version of this library, which serialize writes.
const char WRITTEN_VERSION[] = "9.12.288";

// Files older than this version wrote the auto-id variables without the
// leading underscore.
const BYTE FIRST_NEW_AUTO_ID_MAJOR = 9;
const BYTE FIRST_NEW_AUTO_ID_MINOR = 12;
// The bound is exclusive: a file of version 9.12.234 is converted, one of 9.12.235 is not.
const WORD FIRST_NEW_AUTO_ID_BUILD = 235;

// Each pattern includes the "${" and "}", so "${uid}" is replaced but "${_uid}" does not match,
// and a format that already uses the new names comes through unchanged.
const char *const AUTO_ID_RENAMES[][2] = {
    {"${tags}", "${_tags}"},     {"${params}", "${_params}"}, {"${coreId}", "${_coreId}"},
    {"${function}", "${_function}"}, {"${seq}", "${_seq}"},   {"${uuid}", "${_uuid}"},
    {"${nid}", "${_nid}"},       {"${uid}", "${_uid}"},
};

typedef CInitSequenceAction A;

// The kinds that stay ahead of a kind among the primary core's actions.
std::vector<A::EInitAction> predecessorsOf(A::EInitAction action)
{
    switch (action) {
    case A::EIAReset:
        return {A::EIADownload};
    case A::EIARun:
        return {A::EIADownload, A::EIAReset};
    case A::EIADeleteAllBreakpoints:
        return {A::EIADownload, A::EIAReset, A::EIARun};
    // Other kinds, download among them, have no predecessors, so addInitAction puts them ahead of
    // the primary core's first action of a different kind.
    default:
        return {};
    }
}

bool contains(const std::vector<A::EInitAction> &actions, A::EInitAction action)
{
    for (A::EInitAction each : actions) {
        if (each == action)
            return true;
    }
    return false;
}

// Empties the saved comments however the conversion ends, so that no later
// setter applies a comment of this file.
struct SavedCommentsReset {
    // References, not copies: the destructor has to empty the static strings themselves, including
    // when a conversion step throws.
    std::string &m_key;
    std::string &m_value;
    ~SavedCommentsReset()
    {
        m_key.clear();
        m_value.clear();
    }
};

} // namespace

// One value for the whole process, replaced each time an environment finishes parsing, so it tells
// the version of the latest one and not that of a particular record.
std::string CTestEnvironmentConfig::s_staticVersion;
// Thread-local, so that environments parsed at the same time on different threads do not pick up
// each other's comments. Both strings are empty outside convertInitSequence, which is how the
// setters know that there is nothing to carry over.
thread_local std::string CTestEnvironmentConfig::s_savedKeyComment;
thread_local std::string CTestEnvironmentConfig::s_savedValueComment;

namespace {

std::mutex g_staticVersionLock;

} // namespace

std::string CTestEnvironmentConfig::getStaticVersion()
{
    // The return value is copied while the lock is held, so the caller owns its text and a later
    // setStaticVersion can not change it.
    const std::lock_guard<std::mutex> lock(g_staticVersionLock);
    return s_staticVersion;
}

void CTestEnvironmentConfig::setStaticVersion(const std::string &version)
{
    const std::lock_guard<std::mutex> lock(g_staticVersionLock);
    s_staticVersion = version;
}

const CTestBase::SClassTables &CTestEnvironmentConfig::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SECTION_VERSION, "version", EYAMLScalar},
            {E_SECTION_CORVANE_WORKSPACE_FILE_NAME, "workspace", EYAMLScalar},
            {E_SECTION_USE_QUALIFIED_FUNC_NAME, "useQualifiedFuncName", EYAMLBool},
            {E_SECTION_CORVANE_ADDRESS, "address", EYAMLScalar},
            {E_SECTION_CORVANE_PORT, "port", EYAMLScalar},
            {E_SECTION_CORE_IDS, "coreIds", EYAMLSeqence},
            {E_SECTION_IS_AUTO_CONNECT, "autoConnect", EYAMLBool},
            {E_SECTION_AUTO_ID_FORMAT_STRING, "autoIdFormat", EYAMLScalar},
            {E_SECTION_DEFAULT_RET_VAL_NAME, "defaultRetValName", EYAMLScalar},
            {E_SECTION_LOG_PARAMETERS, "logFile", EYAMLSeqence},
            {E_SECTION_ALWAYS_RUN_INIT_SEQ, "initBeforeRun", EYAMLBool},
            {E_SECTION_DISABLE_INTERRUPTS, "disableInterrupts", EYAMLBool},
            {E_SECTION_TEST_TIMEOUT, "testTimeout", EYAMLScalar},
            {E_SECTION_BREAKPOINTS_TYPE, "breakpointType", EYAMLEnum},
            {E_SECTION_INIT_SEQUENCE, "initSequence", ETestBaseList},
            {E_SECTION_SCRIPT, "scriptConfig", ETestBase},
            {E_SECTION_TOOLS_CONFIG, "toolsConfig", ETestBase},
            {E_SECTION_EVALUATOR, "evaluatorConfig", ETestBase},
            {E_SECTION_TARGET_INIT, "testCaseTargetInit", ETestBase},
            {E_SECTION_STACK_USAGE, "stackUsageOptions", ETestBaseList},
            {E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN, "checkTargetState", EYAMLBool},
            {E_SECTION_VERIFY_SYMBOLS_BEFORE_RUN, "verifySymbolsBeforeRun", EYAMLBool},
            {E_SECTION_STACK_USAGE_DEPR, "stackUsageConfig", ETestBase},
            {E_SECTION_IS_DOWNLOAD_ON_INIT, "downloadOnInit", EYAMLBool},
            {E_SECTION_IS_RESET_ON_INIT, "resetOnInit", EYAMLBool},
            {E_SECTION_IS_RUN_ON_INIT, "runOnInit", EYAMLBool},
            {E_SECTION_STOP_FUNCTION, "stopFunction", EYAMLScalar},
            {E_SECTION_DELETE_BPS, "deleteBreakpointsOnInit", EYAMLBool},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // Without a "breakpointType" the debugger's own setting is kept, and the target state
        // check counts as on unless the file turns it off.
        tables.defaults[E_SECTION_BREAKPOINTS_TYPE] = EKeepCorvaneSetting;
        tables.defaults[E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN] = 1;
        tables.enums[E_SECTION_BREAKPOINTS_TYPE] = BREAKPOINT_TYPE_NAMES;
        // The old forms stay in the key and type tables so that old files can still be read;
        // parsingEnd moves their contents to the new sections.
        for (int id : {E_SECTION_STACK_USAGE_DEPR, E_SECTION_IS_DOWNLOAD_ON_INIT, E_SECTION_IS_RESET_ON_INIT,
                       E_SECTION_IS_RUN_ON_INIT, E_SECTION_STOP_FUNCTION, E_SECTION_DELETE_BPS})
            tables.deprecatedIds.insert(id);
    });
    return tables;
}

CTestEnvironmentConfig::CTestEnvironmentConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
    CTestBase::setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
}

CTestEnvironmentConfig::~CTestEnvironmentConfig() = default;

CTestBaseSPtr CTestEnvironmentConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestEnvironmentConfig>(parent);
}

// The requested style is ignored on purpose, so a caller that sets one style for a whole tree of
// records does not change this one.
void CTestEnvironmentConfig::setMainMapStyle(IEmitter::EYamlStyle)
{
    // The environment is always written in block style.
    CTestBase::setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
}

CTestEnvironmentConfigSPtr CTestEnvironmentConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestEnvironmentConfigSPtr();
    CTestEnvironmentConfigSPtr record = recordCast<CTestEnvironmentConfig>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestEnvironmentConfigSPtr.");
    return record;
}

CTestBaseSPtr CTestEnvironmentConfig::createTestBase(int section, size_t) const
{
    // Children take a non-const parent although this method is const. shared_from_this requires
    // that a shared_ptr already owns this record.
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_INIT_SEQUENCE:
        return std::make_shared<CInitSequenceAction>(self);
    case E_SECTION_SCRIPT:
        return std::make_shared<CScriptConfig>(self);
    case E_SECTION_TOOLS_CONFIG:
        return std::make_shared<CToolsConfig>(self);
    case E_SECTION_EVALUATOR:
        return std::make_shared<CEvaluatorConfig>(self);
    case E_SECTION_TARGET_INIT:
        return std::make_shared<CTestCaseTargetInitConfig>(self);
    // The old and the new stack section create the same type, which lets convertStackConfig move
    // the old record into the new list as it is.
    case E_SECTION_STACK_USAGE:
    case E_SECTION_STACK_USAGE_DEPR:
        return std::make_shared<CStackUsageConfig>(self);
    default:
        throw VELM_EXC(IllegalStateException, "Can not create section in CTestEnvironmentConfig!")
            .addData("section", section);
    }
}

int CTestEnvironmentConfig::getInt(int section)
{
    std::string text = getTagValue(section);
    // Absent and empty both read as 0, the counterpart of setInt, which stores 0 as empty text. A
    // written "0" therefore can not be told from a missing value.
    if (text.empty())
        return 0;
    int64_t value = CUtil::a2l(text);
    // A number that does not fit an int would wrap into a different one.
    if (value < INT_MIN || value > INT_MAX)
        VELM_THROW(IllegalArgumentException, "Number does not fit an int: " + text);
    return static_cast<int>(value);
}

void CTestEnvironmentConfig::setInt(int section, int value)
{
    setTagValue(section, value == 0 ? std::string() : std::to_string(value));
}

// ---- cores

std::string CTestEnvironmentConfig::getPrimaryCoreId()
{
    // The first core ID is the primary one, and an empty list gives an empty ID. The init-sequence
    // methods compare against this value, so reordering the list changes which actions they find.
    CYAMLObjectSPtr coreIds = getYAMLObj(E_SECTION_CORE_IDS, true);
    const CYAMLSequence &sequence = coreIds->getSequence();
    return sequence.size() == 0 ? std::string() : sequence.at(0).getValue();
}

void CTestEnvironmentConfig::getCoreIds(StrVector &coreIds)
{
    getYAMLObj(E_SECTION_CORE_IDS, true)->getSequence().getStrVector(coreIds);
}

// With the IDs "c0" and "c1", "c1" gives 1. An empty ID means the primary core and gives 0 even
// when no cores are configured, so the result is not proof that the list has an element at that
// index. An unknown ID throws or gives -1, as isThrow says.
int CTestEnvironmentConfig::getCoreIdIndex(const std::string &coreId, bool isThrow)
{
    if (coreId.empty())
        return 0;
    StrVector coreIds;
    getCoreIds(coreIds);
    for (size_t k = 0; k < coreIds.size(); ++k) {
        if (coreIds[k] == coreId)
            return static_cast<int>(k);
    }
    if (isThrow)
        throw VELM_EXC(IllegalArgumentException,
                       "Unknown 'coreID'! Make sure the ID is set in CTestEnvironmentConfig (Probanta "
                       "dialog 'File | Properties | Multicore').")
            .addData("coreId", coreId);
    return -1;
}

std::string CTestEnvironmentConfig::getConfiguredCoreID(const std::string &coreId)
{
    // Trimming serves only the test for blank text: " " gives the primary core, while any other ID
    // is returned exactly as passed, surrounding spaces included.
    return CUtil::trim(coreId).empty() ? getPrimaryCoreId() : coreId;
}

void CTestEnvironmentConfig::setBreakpointsType(EBreakpointsType type)
{
    // Refuses a const record before anything is changed.
    checkConst();
    setEnumTagValue(E_SECTION_BREAKPOINTS_TYPE, type);
}

void CTestEnvironmentConfig::getLoggingParameters(StrVector &parameters)
{
    getYAMLObj(E_SECTION_LOG_PARAMETERS, true)->getSequence().getStrVector(parameters);
}

// ---- parts

CScriptConfigSPtr CTestEnvironmentConfig::getScriptConfig(bool isConst)
{
    return CScriptConfig::cast(getTestBase(E_SECTION_SCRIPT, isConst));
}

CToolsConfigSPtr CTestEnvironmentConfig::getToolsConfig(bool isConst)
{
    return CToolsConfig::cast(getTestBase(E_SECTION_TOOLS_CONFIG, isConst));
}

CEvaluatorConfigSPtr CTestEnvironmentConfig::getEvaluatorConfig(bool isConst)
{
    return CEvaluatorConfig::cast(getTestBase(E_SECTION_EVALUATOR, isConst));
}

CTestCaseTargetInitConfigSPtr CTestEnvironmentConfig::getTestCaseTargetInitConfig(bool isConst)
{
    return CTestCaseTargetInitConfig::cast(getTestBase(E_SECTION_TARGET_INIT, isConst));
}

CStackUsageConfigSPtr CTestEnvironmentConfig::getStackUsageConfig(bool isConst)
{
    CTestBaseListSPtr options = getTestBaseList(E_SECTION_STACK_USAGE, isConst);
    // Only the first entry of the list is used here; further entries are left alone.
    if (!options->isEmpty())
        return CStackUsageConfig::cast(options->get(0));
    // A const read must not change the list, so it gets a default record that has no parent and
    // belongs to no list. The non-const path below adds the new record, so changes made to it are
    // kept.
    if (isConst)
        return std::make_shared<CStackUsageConfig>();
    CStackUsageConfigSPtr config = std::make_shared<CStackUsageConfig>(shared_from_this());
    options->add(-1, config);
    return config;
}

// ---- init sequence

CInitSequenceActionSPtr CTestEnvironmentConfig::getInitAction(A::EInitAction action)
{
    // Core IDs are compared as plain text. With no cores configured the primary ID is empty, and
    // actions whose core ID is empty match.
    const std::string primary = getPrimaryCoreId();
    CTestBaseListSPtr actions = getTestBaseList(E_SECTION_INIT_SEQUENCE, true);
    for (const CTestBaseSPtr &element : actions->getElements()) {
        CInitSequenceActionSPtr each = CInitSequenceAction::cast(element);
        if (each->getCoreId() == primary && each->getAction() == action)
            return each;
    }
    return CInitSequenceActionSPtr();
}

void CTestEnvironmentConfig::removeInitActions(A::EInitAction action)
{
    const std::string primary = getPrimaryCoreId();
    CTestBaseListSPtr actions = getTestBaseList(E_SECTION_INIT_SEQUENCE, false);
    // Runs from the end because removing an element moves the later ones down; going forward would
    // skip the element after each removed one.
    for (int k = actions->size() - 1; k >= 0; --k) {
        CInitSequenceActionSPtr each = CInitSequenceAction::cast(actions->get(k));
        if (each->getCoreId() == primary && each->getAction() == action)
            actions->remove(k);
    }
}

CInitSequenceActionSPtr CTestEnvironmentConfig::addInitAction(A::EInitAction action)
{
    const std::string primary = getPrimaryCoreId();
    CInitSequenceActionSPtr added = std::make_shared<CInitSequenceAction>(shared_from_this());
    added->setAction(action);
    if (!primary.empty())
        added->setCoreId(primary);
    // The new action goes in front of the primary core's first action that is not a predecessor.
    // Adding a reset to download, run passes over the download at 0 and inserts at 1, giving
    // download, reset, run.
    const std::vector<A::EInitAction> predecessors = predecessorsOf(action);
    CTestBaseListSPtr actions = getTestBaseList(E_SECTION_INIT_SEQUENCE, false);
    for (int k = 0; k < actions->size(); ++k) {
        CInitSequenceActionSPtr each = CInitSequenceAction::cast(actions->get(k));
        // Actions of other cores neither stop the search nor count as a match, so the order is
        // kept only among those of the primary core.
        if (each->getCoreId() != primary)
            continue;
        // The existing action is returned and the one built above is dropped, so callers must go
        // on with the returned pointer.
        if (each->getAction() == action)
            return each;
        if (contains(predecessors, each->getAction()))
            continue;
        actions->add(k, added);
        return added;
    }
    actions->add(-1, added);
    return added;
}

void CTestEnvironmentConfig::setInitFlag(A::EInitAction action, ETristate value)
{
    checkConst();
    // Anything but E_TRUE, the unset state included, removes the action, since an init sequence
    // expresses "off" by the absence of the action.
    if (value != E_TRUE) {
        removeInitActions(action);
        return;
    }
    CInitSequenceActionSPtr added = addInitAction(action);
    // The strings are filled only while old sections are converted; at other times this is
    // skipped, so existing comments are not overwritten with empty ones.
    if (!s_savedKeyComment.empty() || !s_savedValueComment.empty()) {
        added->setComment(A::E_INIT_SEQ_ACTION, KEY, NEW_LINE_COMMENT, s_savedKeyComment);
        added->setComment(A::E_INIT_SEQ_ACTION, VALUE, END_OF_LINE_COMMENT, s_savedValueComment);
    }
}

std::string CTestEnvironmentConfig::getStopFunction()
{
    CInitSequenceActionSPtr run = getInitAction(A::EIARun);
    // Without a run action there is no stop function, because the name is kept as the first
    // parameter of that action.
    if (!run)
        return std::string();
    // A const read of an absent section gives a value only this pointer holds.
    CYAMLObjectSPtr params = run->getYAMLObj(A::E_INIT_SEQ_PARAMS, true);
    const CYAMLSequence &sequence = params->getSequence();
    return sequence.size() == 0 ? std::string() : sequence.at(0).getValue();
}

void CTestEnvironmentConfig::setStopFunction(const std::string &name)
{
    checkConst();
    CInitSequenceActionSPtr run = getInitAction(A::EIARun);
    // Setting a stop function also switches on the run, as there is no other place to keep the
    // name. convertInitSequence therefore calls this only when the old run flag was true.
    if (!run)
        run = addInitAction(A::EIARun);
    if (!s_savedKeyComment.empty() || !s_savedValueComment.empty()) {
        run->setComment(A::E_INIT_SEQ_PARAMS, KEY, NEW_LINE_COMMENT, s_savedKeyComment);
        run->setComment(A::E_INIT_SEQ_PARAMS, KEY, END_OF_LINE_COMMENT, s_savedValueComment);
    }
    CYAMLSequence &params = run->getYAMLObj(A::E_INIT_SEQ_PARAMS, false)->getSequence();
    // Earlier parameters are discarded, so the name becomes the one at index 0 that
    // getStopFunction reads.
    params.clear();
    params.setValue(-1, name);
}

// ---- writing

void CTestEnvironmentConfig::serialize(IEmitterSPtr emitter)
{
    if (!emitter)
        VELM_THROW(IllegalArgumentException, "An emitter is required, but the pointer is empty!");
    // The stored value goes back however writing ends; a const record is
    // written too, so the value is swapped rather than edited.
    CTestObjectSPtr stored = isSectionSet(E_SECTION_VERSION) ? getSectionValue(E_SECTION_VERSION, true)
                                                               : CTestObjectSPtr();
    // Works on a copy so that the stored version object keeps its text; a record without a version
    // gets a fresh scalar.
    CYAMLObjectSPtr written = stored ? CYAMLUtil::cto2cyo(stored->copy()) : CYAMLObjectSPtr();
    if (!written)
        written = std::make_shared<CYAMLScalar>();
    written->setConst(false);
    written->setValue(WRITTEN_VERSION);
    struct Restore {
        CTestEnvironmentConfig &m_config;
        CTestObjectSPtr m_stored;
        ~Restore() { m_config.setSectionValue(E_SECTION_VERSION, m_stored); }
    } restore{*this, stored};
    // Restore is already in place at this point, so the stored value, or its absence, comes back
    // even if writing throws.
    setSectionValue(E_SECTION_VERSION, written);
    CTestBase::serialize(emitter);
}

// ---- conversion of old forms

void CTestEnvironmentConfig::saveComments(int section)
{
    // Must run before the setter that uses the comments and before removeOldSection, which clears
    // the tag they are attached to. Each call replaces what the previous section left.
    s_savedKeyComment = getComment(section, KEY, NEW_LINE_COMMENT);
    s_savedValueComment = getComment(section, VALUE, END_OF_LINE_COMMENT);
}

void CTestEnvironmentConfig::removeOldSection(int section)
{
    removeValue(section);
    // The key's comments moved to the action that replaces it.
    setTag(section, CYAMLScalar());
}

void CTestEnvironmentConfig::parsingEnd()
{
    // The version has to be published first, because convertAutoIdFormat takes it from there to
    // decide whether the file is old.
    setStaticVersion(getVersion());
    convertInitSequence();
    convertStackConfig();
    convertAutoIdFormat();
}

// Returns true only if the old flag was present and true. A flag written as false is removed as
// well but leaves no action behind.
bool CTestEnvironmentConfig::convertInitFlag(int section, A::EInitAction action)
{
    if (!isSectionSet(section))
        return false;
    const ETristate value = getBoolTagValue(section);
    saveComments(section);
    setInitFlag(action, value);
    removeOldSection(section);
    return value == E_TRUE;
}

void CTestEnvironmentConfig::refuseAsWritten()
{
    // Applies the same two checks as the conversions, but to the view as written instead of the
    // view as read.
    refuseOldAndNewInitSequence(E_AS_WRITTEN);
    refuseOldAndNewStackUsage(E_AS_WRITTEN);
}

void CTestEnvironmentConfig::refuseOldAndNewInitSequence(EReadView view)
{
    const int oldSections[] = {E_SECTION_IS_DOWNLOAD_ON_INIT, E_SECTION_IS_RESET_ON_INIT, E_SECTION_IS_RUN_ON_INIT,
                               E_SECTION_STOP_FUNCTION, E_SECTION_DELETE_BPS};
    bool anyOld = false;
    for (int section : oldSections)
        anyOld = anyOld || holdsKey(section, view);
    // The presence of an old key is enough, whatever its value: even "runOnInit: false" beside an
    // "initSequence" is refused, because there is no rule for which of the two would win.
    if (anyOld && holdsKey(E_SECTION_INIT_SEQUENCE, view))
        VELM_THROW(IllegalArgumentException,
                   "It is not allowed to have both old style sections and section init sequence defined at "
                   "the same time, because they define the same parameters. Please remove all old style tags "
                   "from 'env': downloadOnInit, resetOnInit, runOnInit, stopFunction, deleteBreakpointsOnInit");
}

void CTestEnvironmentConfig::refuseOldAndNewStackUsage(EReadView view)
{
    if (!holdsKey(E_SECTION_STACK_USAGE_DEPR, view) || !holdsKey(E_SECTION_STACK_USAGE, view))
        return;
    const std::string key = getTagName(E_SECTION_STACK_USAGE);
    VELM_THROW(IllegalArgumentException,
               "It is not allowed to have both old style sections and section '" + key +
                   "' defined at the same time, because they define the same parameters. Please remove "
                   "section '" +
                   key + "' from 'env'.");
}

void CTestEnvironmentConfig::convertInitSequence()
{
    // Checked before the first flag is converted, since the conversion itself fills the init
    // sequence and would then look like a conflict.
    refuseOldAndNewInitSequence(E_AS_READ);
    SavedCommentsReset reset{s_savedKeyComment, s_savedValueComment};
    convertInitFlag(E_SECTION_IS_DOWNLOAD_ON_INIT, A::EIADownload);
    convertInitFlag(E_SECTION_IS_RESET_ON_INIT, A::EIAReset);
    // The result is kept because the stop function depends on it. With runOnInit true and
    // stopFunction "main", the run action gets the parameter "main"; with runOnInit false or
    // absent, the stop function is dropped, as setting it would create a run action.
    const bool isRun = convertInitFlag(E_SECTION_IS_RUN_ON_INIT, A::EIARun);
    if (isSectionSet(E_SECTION_STOP_FUNCTION)) {
        if (isRun) {
            saveComments(E_SECTION_STOP_FUNCTION);
            setStopFunction(getTagValue(E_SECTION_STOP_FUNCTION));
        }
        removeOldSection(E_SECTION_STOP_FUNCTION);
    }
    convertInitFlag(E_SECTION_DELETE_BPS, A::EIADeleteAllBreakpoints);
}

void CTestEnvironmentConfig::convertStackConfig()
{
    if (!isSectionSet(E_SECTION_STACK_USAGE_DEPR))
        return;
    refuseOldAndNewStackUsage(E_AS_READ);
    // The record is fetched before its section is removed, and the pointer keeps it alive while it
    // moves to the list.
    CTestBaseSPtr old = getTestBase(E_SECTION_STACK_USAGE_DEPR, false);
    getTestBaseList(E_SECTION_STACK_USAGE, false)->add(-1, old);
    removeOldSection(E_SECTION_STACK_USAGE_DEPR);
}

void CTestEnvironmentConfig::convertAutoIdFormat()
{
    const std::string version = getStaticVersion();
    // Without a version the age of the file is unknown, so its format string is left untouched.
    if (version.empty())
        return;
    const CCorvaneVersion fileVersion(version);
    const CCorvaneVersion firstNew(FIRST_NEW_AUTO_ID_MAJOR, FIRST_NEW_AUTO_ID_MINOR, FIRST_NEW_AUTO_ID_BUILD);
    if (fileVersion.compare(firstNew) >= 0)
        return;
    std::string format = getAutoIdFormatString();
    for (const auto &rename : AUTO_ID_RENAMES)
        format = CUtil::replace(format, rename[0], rename[1]);
    setAutoIdFormatString(format);
}

} // namespace velm
