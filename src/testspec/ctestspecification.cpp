/*
 * Implements one node in a tree of test specifications: a record of numbered sections, each with a
 * YAML key and a type, that can take whatever it leaves out from the specification above it. Typed
 * getters and setters reach the sections through the base class, and createTestBase builds the
 * sub-records. After a read, parsingEnd checks the record and rewrites old file forms into current
 * ones, so the accessors need to know only the current form. merge and its helpers climb the
 * parent chain and write the effective values into a new specification, leaving the bases as they
 * are. On the way out, save applies the same refusals as a load, so that a document it writes can
 * be read again.
 */
#include "testspec/ctestspecification.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sstream>

#include "core/cfilewriter.h"
#include "core/iexception.h"
#include "platform/platform.h"
#include "testspec/climitedscalarvalidator.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestbasereceivers.h"
#include "testspec/ctestcoverage.h"
#include "testspec/ctestdiagrams.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestimports.h"
#include "testspec/ctestprofiler.h"
#include "testspec/cteststub.h"
#include "testspec/ctesttrace.h"
#include "testspec/ctestuserstub.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// The position of a name is its number: classTables registers this table for the test scope, and
// getTestScope casts the stored index straight to ETestScope. The names must therefore stay in the
// order of that enum, and the null closes the table.
const char *const TEST_SCOPE_NAMES[] = {"unitTest", "systemTest", nullptr};

const char *const DESCRIPTION_TEST_ID = "Test ID may not contain spaces and some symbols.";
const char *const DESCRIPTION_BASE_ID = "Test base ID may not contain spaces and some symbols.";
const char *const DESCRIPTION_TAGS = "Test tags may not contain spaces and some symbols.";
const char *const MSG_INVALID_PARENT =
    "Invalid CTestSpecification parent - should be CTestSpecification or CTestBench!";
const char *const MSG_BASE_RELEASED =
    "The base test specification of this derived test specification has been released, so "
    "nothing can be inherited from it! Keep the test specification it was loaded with (or its "
    "test bench) while its derived test specifications are merged.";

// Tells walkMerge which accessor copies a section: plain YAML values, single sub-records or lists
// of sub-records. The kind has to fit the type given in classTables, so "tags", a sequence, is a
// VALUE_WALK, while "stubs", a list of records, is a LIST_WALK.
enum EWalkKind { VALUE_WALK, RECORD_WALK, LIST_WALK };

// The order in which merge takes the sections, with the walk of each; the
// function record comes last, by its own walk.
const struct {
    // A section without a row here is not inherited by merge. That holds for the base id, the
    // imports, the derived specifications, the old "params" and the three old analyzer sections;
    // the run flag and the function are handled by merge itself. A new section that derived
    // specifications should inherit needs a row.
    CTestSpecification::SectionIds section;
    EWalkKind kind;
} MERGE_TABLE[] = {
    {CTestSpecification::E_SECTION_ID, VALUE_WALK},
    {CTestSpecification::E_SECTION_DESC, VALUE_WALK},
    {CTestSpecification::E_SECTION_TEST_SCOPE, VALUE_WALK},
    {CTestSpecification::E_SECTION_TAGS, VALUE_WALK},
    {CTestSpecification::E_SECTION_OPTIONS, VALUE_WALK},
    {CTestSpecification::E_SECTION_LOCALS, VALUE_WALK},
    {CTestSpecification::E_SECTION_INIT, VALUE_WALK},
    {CTestSpecification::E_SECTION_EXPECT, VALUE_WALK},
    {CTestSpecification::E_SECTION_CORE_ID, VALUE_WALK},
    {CTestSpecification::E_SECTION_TIMEOUT, VALUE_WALK},
    {CTestSpecification::E_SECTION_PRE_CONDITION, RECORD_WALK},
    {CTestSpecification::E_SECTION_ASSERT, RECORD_WALK},
    {CTestSpecification::E_SECTION_LOG, RECORD_WALK},
    {CTestSpecification::E_SECTION_INIT_TARGET, RECORD_WALK},
    {CTestSpecification::E_SECTION_INITFUNC, RECORD_WALK},
    {CTestSpecification::E_SECTION_ENDFUNC, RECORD_WALK},
    {CTestSpecification::E_SECTION_RESTORE_TARGET, RECORD_WALK},
    {CTestSpecification::E_SECTION_ANALYZER, RECORD_WALK},
    {CTestSpecification::E_SECTION_STUBS, LIST_WALK},
    {CTestSpecification::E_SECTION_USER_STUBS, LIST_WALK},
    {CTestSpecification::E_SECTION_TEST_POINTS, LIST_WALK},
    {CTestSpecification::E_SECTION_HIL, RECORD_WALK},
    {CTestSpecification::E_SECTION_DRY_RUN, RECORD_WALK},
    {CTestSpecification::E_SECTION_STACK_USAGE, RECORD_WALK},
    {CTestSpecification::E_SECTION_PERSIST_VARS, RECORD_WALK},
    {CTestSpecification::E_SECTION_BEGIN_STOP_CONDITION, RECORD_WALK},
    {CTestSpecification::E_SECTION_END_STOP_CONDITION, RECORD_WALK},
    {CTestSpecification::E_SECTION_DIAGRAMS, RECORD_WALK},
};

bool isBlank(const std::string &text)
{
    return CUtil::trim(text).empty();
}

// Whether parameters stand in the old place beside the function record. Only
// a section that holds something is read: a read of an absent one builds an
// empty value to answer.
bool hasOldParams(CTestSpecification &spec)
{
    return !spec.CTestBase::isSectionEmpty(CTestSpecification::E_SECTION_PARAMS_PRIVATE) &&
           spec.getYAMLObj(CTestSpecification::E_SECTION_PARAMS_PRIVATE, true)->getSequence().size() > 0;
}

// The comment of the key "func" after it took over the one of the old key
// "params".
std::string joinComments(const std::string &funcComment, const std::string &paramsComment)
{
    // Text of nothing but white space counts as no comment. So "a" and "b" give "a b", "a" and " "
    // give "a", and two blank ones give an empty string rather than a lone space.
    if (!isBlank(funcComment))
        return isBlank(paramsComment) ? funcComment : funcComment + " " + paramsComment;
    return isBlank(paramsComment) ? std::string() : paramsComment;
}

// Either name is enough. A function record that gives only a return value name counts as named,
// and so stops the search for a name in the bases.
bool hasFunctionName(const CTestFunctionSPtr &function)
{
    return !function->getName().empty() || !function->getRetValueName().empty();
}

// The error is a system error number, taken either from errno or from a caught SystemException.
// Because the function never returns, callers need no code after it for the failed case.
[[noreturn]] void throwSaveError(const std::string &fileName, int error)
{
    throw VELM_EXC(SystemException, "Can not save test specification to file!",
                   static_cast<DWORD>(error))
        .addData("file", fileName);
}

// The emitter is the first to see a file that refuses its output; with the
// file's name that is this save's failure.
template <class Steps>
void emitSaved(const std::string &fileName, Steps steps)
{
    // Only a SystemException is reworded, and its error code is kept. Any other exception, such as
    // a refusal of the content, passes through with its own message.
    try {
        steps();
    } catch (const SystemException &e) {
        throwSaveError(fileName, static_cast<int>(e.getErrorCode()));
    }
}

} // namespace

// The tables are built once, on the first call, and shared by all specifications; both
// constructors hand them to the base class. The static local keeps the returned reference valid
// for later calls.
const CTestBase::SClassTables &CTestSpecification::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        // Each row ties a section id to its key in the file and to its kind of value. A section
        // typed ETestBase or ETestBaseList also needs a case in createTestBase, which otherwise
        // throws when the record or list element has to be built.
        const struct {
            int id;
            const char *key;
            ETestObjType type;
        } sections[] = {
            {E_SECTION_ID, "id", EYAMLScalar},
            {E_SECTION_TEST_SCOPE, "testScope", EYAMLEnum},
            {E_SECTION_BASE_ID, "baseId", EYAMLScalar},
            {E_SECTION_RUN, "run", EYAMLBool},
            {E_SECTION_IMPORTS, "imports", ETestBase},
            {E_SECTION_DESC, "desc", EYAMLScalar},
            {E_SECTION_TAGS, "tags", EYAMLSeqence},
            {E_SECTION_OPTIONS, "options", EYAMLMap},
            {E_SECTION_PERSIST_VARS, "persistVars", ETestBase},
            {E_SECTION_LOCALS, "locals", EYAMLMap},
            {E_SECTION_INIT, "init", EYAMLMap},
            {E_SECTION_BEGIN_STOP_CONDITION, "beginStopCondition", ETestBase},
            {E_SECTION_END_STOP_CONDITION, "endStopCondition", ETestBase},
            {E_SECTION_FUNC, "func", ETestBase},
            {E_SECTION_TIMEOUT, "testTimeout", EYAMLScalar},
            {E_SECTION_CORE_ID, "coreId", EYAMLScalar},
            {E_SECTION_INIT_TARGET, "initTargetFunc", ETestBase},
            {E_SECTION_INITFUNC, "initFunc", ETestBase},
            {E_SECTION_ENDFUNC, "endFunc", ETestBase},
            {E_SECTION_RESTORE_TARGET, "restoreTargetFunc", ETestBase},
            {E_SECTION_STUBS, "stubs", ETestBaseList},
            {E_SECTION_USER_STUBS, "userStubs", ETestBaseList},
            {E_SECTION_TEST_POINTS, "testPoints", ETestBaseList},
            {E_SECTION_PRE_CONDITION, "preCondition", ETestBase},
            {E_SECTION_ASSERT, "assert", ETestBase},
            {E_SECTION_STACK_USAGE, "stackUsage", ETestBase},
            {E_SECTION_LOG, "log", ETestBase},
            {E_SECTION_ANALYZER, "analyzer", ETestBase},
            {E_SECTION_HIL, "hil", ETestBase},
            {E_SECTION_DRY_RUN, "dryRun", ETestBase},
            {E_SECTION_DIAGRAMS, "diagrams", ETestBase},
            {E_SECTION_TESTS, "tests", ETestBaseList},
            {E_SECTION_PARAMS_PRIVATE, "params", EYAMLSeqence},
            {E_SECTION_TRACE, "trace", ETestBase},
            {E_SECTION_COVERAGE, "coverage", ETestBase},
            {E_SECTION_PROFILER, "profiler", ETestBase},
            {E_SECTION_EXPECT, "expect", EYAMLSeqence},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        tables.defaults[E_SECTION_RUN] = 1;
        tables.defaults[E_SECTION_TEST_SCOPE] = E_UNIT_TEST;
        tables.enums[E_SECTION_TEST_SCOPE] = TEST_SCOPE_NAMES;
        // Marks a whole range of ids as deprecated, relying on the old sections standing side by
        // side in the enum. An id added between E_SECTION_PARAMS_PRIVATE and E_SECTION_EXPECT
        // would become deprecated too.
        for (int id = E_SECTION_PARAMS_PRIVATE; id <= E_SECTION_EXPECT; ++id)
            tables.deprecatedIds.insert(id);
    });
    return tables;
}

CTestSpecification::CTestSpecification()
    : CTestTreeNode(CTestBaseSPtr(), classTables())
{
    init();
}

CTestSpecification::CTestSpecification(const CTestSpecificationSPtr &parent)
    : CTestTreeNode(parent, classTables())
{
    init();
}

// Derived specifications may outlive their base when someone else still holds a pointer to them.
// They are told here, while the sections of this one can still be read.
CTestSpecification::~CTestSpecification()
{
    beforeRelease();
}

// Leaves a mark in each directly derived specification saying whether it loses anything by the end
// of this one. It reads the stored sections directly instead of going through the list getters,
// because it also runs from the destructor, where shared_from_this, which createTestBase needs, no
// longer works.
void CTestSpecification::beforeRelease()
{
    // A bare root (the root of a test bench) passes nothing on, so its
    // derived ones still merge as before. A deep release may have taken the
    // sections out already, after calling this.
    const auto &values = sectionValues();
    const auto tests = values.find(E_SECTION_TESTS);
    if (tests == values.end() || !tests->second ||
        tests->second->getTestObjType() != ETestBaseList)
        return;
    // Being empty is not enough to pass nothing on. In a chain A, B, C where B holds only its
    // derived C, C still inherits from A through B, so the end of B counts as a loss for C. If B
    // is instead a root without a specification above it, nothing is lost.
    const bool isPassingOn = !isEmptyExceptDerived() || isInheritingFromBase();
    for (const CTestBaseSPtr &element : CTestBaseList::cast(tests->second)->getElements()) {
        CTestSpecification *derived = dynamic_cast<CTestSpecification *>(element.get());
        if (derived != nullptr)
            derived->m_isBaseLost = isPassingOn;
    }
}

// With a living parent, its class decides: a specification is a base, a test bench is not. With
// the parent gone, the answer comes from the mark that beforeRelease left. The plain dynamic cast
// is used instead of getParentTestSpecification because that one throws for a wrong parent, which
// must not happen while a destructor runs.
bool CTestSpecification::isInheritingFromBase() const
{
    CTestBaseSPtr parent = getParent();
    if (parent)
        return std::dynamic_pointer_cast<CTestSpecification>(parent) != nullptr;
    return isParentReleased() && m_isBaseLost;
}

// Tells the tree node base which section holds the children. Both constructors need it, so a
// further constructor has to call it as well.
void CTestSpecification::init()
{
    m_childrenSection = E_SECTION_TESTS;
}

// Null stays null, so callers can pass an optional parent through. An object of another class
// throws and is not turned into null, which keeps a wrong type from looking like an absent one.
CTestSpecificationSPtr CTestSpecification::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestSpecificationSPtr();
    CTestSpecificationSPtr spec = recordCast<CTestSpecification>(testBase);
    if (!spec)
        throw VELM_EXC(IllegalStateException, "Can not cast CTestBase to CTestSpecification!")
            .addData("testBase", testBase->toString());
    return spec;
}

void CTestSpecification::assign(const CTestObjectSPtr &src)
{
    // The cast comes first, so that a source of another class is refused before anything in this
    // specification has changed.
    CTestSpecificationSPtr source = cast(CTestBase::cast(src));
    CTestBase::assign(src);
    m_fileLocation = source->m_fileLocation;
    // The parent link was taken over with what it lost.
    m_isBaseLost = source->m_isBaseLost;
}

// Copies everything but the derived specifications, which a run of this one test does not need.
// The members that live outside the sections have to be carried over by hand; a new member of that
// sort must be added here and, where it applies, in assign.
CTestSpecificationSPtr CTestSpecification::copyForRun() const
{
    CTestSpecificationSPtr copied = std::make_shared<CTestSpecification>();
    copied->assignExcept(std::const_pointer_cast<CTestBase>(shared_from_this()), E_SECTION_TESTS);
    copied->m_fileLocation = m_fileLocation;
    copied->m_isBaseLost = m_isBaseLost;
    // The copy gets its own filter info object, so clearing or replacing it on one side leaves the
    // other as it was.
    if (m_mergedFilterInfo)
        copied->m_mergedFilterInfo.reset(new SMergedFilterInfo(*m_mergedFilterInfo));
    return copied;
}

CTestBaseSPtr CTestSpecification::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestSpecification>(cast(parent));
}

// The requested style is ignored on purpose of the override: the main map of a specification stays
// in block style whatever the caller asks for.
void CTestSpecification::setMainMapStyle(IEmitter::EYamlStyle)
{
    CTestBase::setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
}

// Builds the empty record for a section, or one element if the section is a list, with this
// specification as its parent. The specification must already be owned by a shared pointer, since
// shared_from_this supplies that parent. Sections that hold plain YAML values have no case and end
// in the exception.
CTestBaseSPtr CTestSpecification::createTestBase(int section, size_t line) const
{
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_FUNC:
    case E_SECTION_INIT_TARGET:
    case E_SECTION_INITFUNC:
    case E_SECTION_ENDFUNC:
    case E_SECTION_RESTORE_TARGET:
        return std::make_shared<CTestFunction>(self);
    case E_SECTION_PRE_CONDITION:
    case E_SECTION_ASSERT:
        return std::make_shared<CTestAssert>(self);
    case E_SECTION_LOG:
        return std::make_shared<CTestLog>(self);
    case E_SECTION_IMPORTS:
        return std::make_shared<CTestImports>(self);
    case E_SECTION_STUBS:
        return std::make_shared<CTestStub>(self);
    case E_SECTION_USER_STUBS:
        return std::make_shared<CTestUserStub>(self);
    case E_SECTION_TEST_POINTS:
        return std::make_shared<CTestPoint>(self);
    case E_SECTION_ANALYZER:
        return std::make_shared<CTestAnalyzer>(self);
    case E_SECTION_TRACE:
        return std::make_shared<CTestTrace>(self);
    case E_SECTION_COVERAGE:
        return std::make_shared<CTestCoverage>(self);
    case E_SECTION_PROFILER:
        return std::make_shared<CTestProfiler>(self);
    case E_SECTION_HIL:
        return std::make_shared<CTestHIL>(self);
    case E_SECTION_DRY_RUN:
        return std::make_shared<CTestDryRun>(self);
    case E_SECTION_STACK_USAGE:
        return std::make_shared<CTestStackUsage>(self);
    case E_SECTION_DIAGRAMS:
        return std::make_shared<CTestDiagrams>(self);
    case E_SECTION_BEGIN_STOP_CONDITION:
    case E_SECTION_END_STOP_CONDITION:
        return std::make_shared<CTestStopCondition>(self);
    case E_SECTION_PERSIST_VARS:
        return std::make_shared<CTestPersistentVars>(self);
    case E_SECTION_TESTS: {
        CTestSpecificationSPtr derived =
            std::make_shared<CTestSpecification>(std::static_pointer_cast<CTestSpecification>(self));
        // The reader passes the line of the derived one's mapping; -1 from
        // the lazy creation leaves the location unset.
        derived->m_fileLocation.m_startLine = static_cast<int>(line);
        return derived;
    }
    default:
        throw VELM_EXC(IllegalStateException,
                       "Can not create CTestBase for section in CTestSpecification!")
            .addData("section", section);
    }
}

// Fetches the section and casts it to the class the caller expects. T must be the class that
// createTestBase builds for the same section; the typed getters below differ only in that pairing.
// The isConst flag is handed on unchanged.
template <class T>
std::shared_ptr<T> CTestSpecification::getRecord(int section, bool isConst)
{
    return T::cast(getTestBase(section, isConst));
}

// ---- tree nodes

int CTestSpecification::deleteChild(CTestTreeNodeSPtr child)
{
    return removeChild(child, E_SECTION_TESTS);
}

CTestBaseListSPtr CTestSpecification::getChildren(bool isConst)
{
    return getTestBaseList(E_SECTION_TESTS, isConst);
}

// Differs from addDerivedTestSpec only in the last argument, which asks for the child's parent to
// be set as well. Both work on the same list of derived specifications.
void CTestSpecification::addChildAndSetParent(int index, CTestTreeNodeSPtr child)
{
    addChild(index, child, E_SECTION_TESTS, true);
}

bool CTestSpecification::hasChildren()
{
    return !getTestBaseList(E_SECTION_TESTS, true)->isEmpty();
}

std::string CTestSpecification::getId()
{
    return getTagValue(E_SECTION_ID);
}

// A slash stands in for an absent part, so the label keeps its shape: id "t1" with function "add"
// gives "t1 : add", and a specification with neither gives "/ : /".
std::string CTestSpecification::getUILabel()
{
    std::string id = getId();
    std::string function = getFunctionUnderTest(true)->getName();
    return (id.empty() ? "/" : id) + " : " + (function.empty() ? "/" : function);
}

// The three old analyzer sections are refused here, so that outside callers ask the analyzer
// record instead. Code in this class that has to look at them, such as the conversion and
// walkMerge, calls CTestBase::isSectionEmpty by its qualified name to get past this check.
bool CTestSpecification::isSectionEmpty(int section) const
{
    if (section == E_SECTION_TRACE || section == E_SECTION_COVERAGE ||
        section == E_SECTION_PROFILER)
        throw VELM_EXC(IllegalArgumentException,
                       "Deprecated section id! Call method getAnalyzer() and test sections there!")
            .addData("sectionId", section);
    return CTestBase::isSectionEmpty(section);
}

// ---- scalar sections

CTestSpecification::ETestScope CTestSpecification::getTestScope()
{
    return static_cast<ETestScope>(getEnumTagValue(E_SECTION_TEST_SCOPE));
}

void CTestSpecification::setTestScope(ETestScope scope)
{
    checkConst();
    // Refuses an index outside the names before anything is stored.
    enum2Str(E_SECTION_TEST_SCOPE, scope);
    setEnumTagValue(E_SECTION_TEST_SCOPE, scope);
}

// An absent time-out reads as -1. The text is parsed as a 64-bit number first, so that a value too
// large for an int is noticed and not cut off: "3000000000" parses, lies above INT_MAX and throws.
int CTestSpecification::getTestTimeout()
{
    std::string text = getTagValue(E_SECTION_TIMEOUT);
    if (text.empty())
        return -1;
    int64_t timeout = CUtil::a2l(text);
    if (timeout < INT_MIN || timeout > INT_MAX)
        throw VELM_EXC(IllegalArgumentException, "Test timeout does not fit an int!")
            .addData("testTimeout", text);
    return static_cast<int>(timeout);
}

// The counterpart of getTestTimeout: -1 is stored as an empty text, which reads back as -1, while
// 500 is stored as "500". Zero is a value of its own and not the same as unset.
void CTestSpecification::setTestTimeout(int timeout)
{
    setTagValue(E_SECTION_TIMEOUT, timeout == -1 ? std::string() : std::to_string(timeout));
}

// ---- sequences and maps

void CTestSpecification::getTags(StrVector &tags)
{
    tags.clear();
    // The local pointer keeps the value alive while its sequence is read by reference. For an
    // absent section the value may exist only for this read.
    CYAMLObjectSPtr value = getYAMLObj(E_SECTION_TAGS, true);
    const CYAMLSequence &sequence = value->getSequence();
    for (int k = 0; k < sequence.size(); ++k)
        tags.push_back(sequence.getObj(k)->getValue());
}

void CTestSpecification::setTags(const StrVector &tags)
{
    checkConst();
    CTestBaseSPtr self = shared_from_this();
    CYAMLUtil::strVector2Sequence(self, E_SECTION_TAGS, tags);
}

StrVector CTestSpecification::getInitKeys()
{
    StrVector keys;
    getInitKeys(keys);
    return keys;
}

void CTestSpecification::getInitKeys(StrVector &keys)
{
    // The temporary returned by getYAMLObj lives until the end of the statement, so the map may be
    // used within it. Storing the map reference for a later statement would need a pointer that
    // holds the value, as in getTags.
    getYAMLObj(E_SECTION_INIT, true)->getMap().getKeys(keys);
}

void CTestSpecification::getInitValues(StrVector &values)
{
    getYAMLObj(E_SECTION_INIT, true)->getMap().getValues(values);
}

void CTestSpecification::getInitMap(StrStrMap &init)
{
    // The result is this map, not a mixture with what the caller held.
    StrStrMap entries;
    getYAMLObj(E_SECTION_INIT, true)->getMap().getStrStrMap(entries);
    init.swap(entries);
}

void CTestSpecification::getLocalVariables(StrStrMap &locals)
{
    // Filled apart from the caller's map and swapped in at the end, so an exception during the
    // conversion leaves the caller's map untouched, and a success leaves none of its old entries.
    StrStrMap entries;
    getYAMLObj(E_SECTION_LOCALS, true)->getMap().getStrStrMap(entries);
    locals.swap(entries);
}

void CTestSpecification::getLocalVariablesKeys(StrVector &names)
{
    getYAMLObj(E_SECTION_LOCALS, true)->getMap().getKeys(names);
}

StrVector CTestSpecification::getOptionKeys()
{
    StrVector keys;
    getOptionKeys(keys);
    return keys;
}

void CTestSpecification::getOptionKeys(StrVector &keys)
{
    getYAMLObj(E_SECTION_OPTIONS, true)->getMap().getKeys(keys);
}

void CTestSpecification::getOptionValues(StrVector &values)
{
    getYAMLObj(E_SECTION_OPTIONS, true)->getMap().getValues(values);
}

void CTestSpecification::assignOptions(CTestSpecification &other)
{
    checkConst();
    CYAMLObjectSPtr source = other.getYAMLObj(E_SECTION_OPTIONS, true);
    getYAMLObj(E_SECTION_OPTIONS, false)->assign(*source);
}

// ---- function and expected results

void CTestSpecification::getPositionParams(StrVector &params)
{
    getFunctionUnderTest(true)->getPositionParams(params);
}

bool CTestSpecification::hasPositionParams()
{
    return getFunctionUnderTest(true)->hasPositionParams();
}

// Expected results are the expressions of the assert record. The old "expect" section is not
// consulted, because convertExpectToAssert has already moved its content there when the file was
// read.
void CTestSpecification::getExpectedResults(StrVector &expressions)
{
    getAssert(true)->getExpressions(expressions);
}

void CTestSpecification::setExpectedResults(const StrVector &expressions)
{
    checkConst();
    getAssert(false)->setExpressions(expressions);
}

// ---- sub-records

CTestFunctionSPtr CTestSpecification::getFunctionUnderTest(bool isConst)
{
    return getRecord<CTestFunction>(E_SECTION_FUNC, isConst);
}

CTestFunctionSPtr CTestSpecification::getInitTargetFunction(bool isConst)
{
    return getRecord<CTestFunction>(E_SECTION_INIT_TARGET, isConst);
}

CTestFunctionSPtr CTestSpecification::getInitFunction(bool isConst)
{
    return getRecord<CTestFunction>(E_SECTION_INITFUNC, isConst);
}

CTestFunctionSPtr CTestSpecification::getEndFunction(bool isConst)
{
    return getRecord<CTestFunction>(E_SECTION_ENDFUNC, isConst);
}

CTestFunctionSPtr CTestSpecification::getRestoreTargetFunction(bool isConst)
{
    return getRecord<CTestFunction>(E_SECTION_RESTORE_TARGET, isConst);
}

CTestAssertSPtr CTestSpecification::getPrecondition(bool isConst)
{
    return getRecord<CTestAssert>(E_SECTION_PRE_CONDITION, isConst);
}

CTestAssertSPtr CTestSpecification::getAssert(bool isConst)
{
    return getRecord<CTestAssert>(E_SECTION_ASSERT, isConst);
}

CTestStopConditionSPtr CTestSpecification::getBeginStopCondition(bool isConst)
{
    return getRecord<CTestStopCondition>(E_SECTION_BEGIN_STOP_CONDITION, isConst);
}

CTestStopConditionSPtr CTestSpecification::getEndStopCondition(bool isConst)
{
    return getRecord<CTestStopCondition>(E_SECTION_END_STOP_CONDITION, isConst);
}

CTestStackUsageSPtr CTestSpecification::getStackUsage(bool isConst)
{
    return getRecord<CTestStackUsage>(E_SECTION_STACK_USAGE, isConst);
}

CTestLogSPtr CTestSpecification::getLog(bool isConst)
{
    return getRecord<CTestLog>(E_SECTION_LOG, isConst);
}

CTestHILSPtr CTestSpecification::getHIL(bool isConst)
{
    return getRecord<CTestHIL>(E_SECTION_HIL, isConst);
}

CTestDryRunSPtr CTestSpecification::getDryRun(bool isConst)
{
    return getRecord<CTestDryRun>(E_SECTION_DRY_RUN, isConst);
}

CTestDiagramsSPtr CTestSpecification::getDiagrams(bool isConst)
{
    return getRecord<CTestDiagrams>(E_SECTION_DIAGRAMS, isConst);
}

CTestPersistentVarsSPtr CTestSpecification::getPersistentVars(bool isConst)
{
    return getRecord<CTestPersistentVars>(E_SECTION_PERSIST_VARS, isConst);
}

CTestImportsSPtr CTestSpecification::getImports(bool isConst)
{
    return getRecord<CTestImports>(E_SECTION_IMPORTS, isConst);
}

CTestAnalyzerSPtr CTestSpecification::getAnalyzer(bool isConst)
{
    return getRecord<CTestAnalyzer>(E_SECTION_ANALYZER, isConst);
}

// Goes through the analyzer record, not through the old "trace" section of the same name. The flag
// is applied on both levels, so asking for a writable trace also asks for a writable analyzer to
// hold it. Coverage and profiler work the same way.
CTestAnalyzerTraceSPtr CTestSpecification::getTrace(bool isConst)
{
    return getAnalyzer(isConst)->getTrace(isConst);
}

CTestAnalyzerCoverageSPtr CTestSpecification::getCoverage(bool isConst)
{
    return getAnalyzer(isConst)->getCoverage(isConst);
}

CTestAnalyzerProfilerSPtr CTestSpecification::getProfiler(bool isConst)
{
    return getAnalyzer(isConst)->getProfiler(isConst);
}

// ---- lists

void CTestSpecification::assignStubs(const CTestSpecificationSPtr &other)
{
    assignListSection(E_SECTION_STUBS, other);
}

void CTestSpecification::assignUserStubs(const CTestSpecificationSPtr &other)
{
    assignListSection(E_SECTION_USER_STUBS, other);
}

void CTestSpecification::assignTestPoints(const CTestSpecificationSPtr &other)
{
    assignListSection(E_SECTION_TEST_POINTS, other);
}

// Returns the first stub with this function name, or null if there is none. Names are compared
// exactly, and later stubs with the same name are not reached.
CTestStubSPtr CTestSpecification::getStub(const std::string &functionName)
{
    CTestBaseListSPtr stubs = getStubs(true);
    for (const CTestBaseSPtr &element : stubs->getElements()) {
        CTestStubSPtr stub = CTestStub::cast(element);
        if (stub->getFunctionName() == functionName)
            return stub;
    }
    return CTestStubSPtr();
}

CTestUserStubSPtr CTestSpecification::getUserStub(const std::string &functionName)
{
    CTestBaseListSPtr stubs = getUserStubs(false);
    for (const CTestBaseSPtr &element : stubs->getElements()) {
        CTestUserStubSPtr stub = CTestUserStub::cast(element);
        if (stub->getFunctionName() == functionName)
            return stub;
    }
    return CTestUserStubSPtr();
}

CTestPointSPtr CTestSpecification::getTestPoint(const std::string &testPointId)
{
    int index = getTestPointIdx(testPointId);
    return index < 0 ? CTestPointSPtr() : CTestPoint::cast(getTestPoints(true)->get(index));
}

// Gives the position of the first test point with this id, or -1. getTestPoint relies on the -1 to
// answer with null instead of reading the list at a bad index.
int CTestSpecification::getTestPointIdx(const std::string &testPointId)
{
    CTestBaseListSPtr points = getTestPoints(true);
    for (int k = 0; k < points->size(); ++k) {
        if (CTestPoint::cast(points->get(k))->getId() == testPointId)
            return k;
    }
    return -1;
}

// Serves the stubs and the user stubs only: any section other than E_SECTION_STUBS is treated as
// holding user stubs, and the cast would fail for other records. It removes the first match and
// returns the index it had, or -1. Returning at once matters, since the removal shifts the
// elements behind it.
int CTestSpecification::removeByFunctionName(int section, const std::string &functionName)
{
    CTestBaseListSPtr list = getTestBaseList(section, false);
    for (int k = 0; k < list->size(); ++k) {
        CTestBaseSPtr element = list->get(k);
        std::string name = section == E_SECTION_STUBS
                               ? CTestStub::cast(element)->getFunctionName()
                               : CTestUserStub::cast(element)->getFunctionName();
        if (name == functionName) {
            list->remove(k);
            return k;
        }
    }
    return -1;
}

int CTestSpecification::removeStub(const std::string &functionName)
{
    return removeByFunctionName(E_SECTION_STUBS, functionName);
}

int CTestSpecification::removeUserStub(const std::string &functionName)
{
    return removeByFunctionName(E_SECTION_USER_STUBS, functionName);
}

void CTestSpecification::removeStub(int index)
{
    getStubs(true)->remove(index);
}

// ---- derived test specifications

void CTestSpecification::addDerivedTestSpec(int index, const CTestSpecificationSPtr &derived)
{
    addChild(index, derived, E_SECTION_TESTS, false);
}

void CTestSpecification::deleteDerivedTestSpec(int index)
{
    CTestBaseListSPtr derived = getTestBaseList(E_SECTION_TESTS, true);
    const int count = derived->size();
    // A negative index counts from the end, and on an empty list has the
    // list's own error; any other index outside the list is refused rather
    // than removing an element nobody named.
    if (index >= count || (count > 0 && index < -count))
        throw VELM_EXC(IllegalArgumentException,
                       "Can not delete derived test spec - index out of range!")
            .addData("index", index)
            .addData("sizeOfDerived", count)
            .addData("baseTestId", getId());
    derived->remove(index);
}

void CTestSpecification::deleteAllDerivedTestSpecs()
{
    getTestBaseList(E_SECTION_TESTS, true)->clear();
}

int CTestSpecification::getNoOfDerivedSpecs()
{
    return getTestBaseList(E_SECTION_TESTS, true)->size();
}

CTestSpecificationSPtr CTestSpecification::getDerivedTestSpec(int index)
{
    CTestBaseListSPtr derived = getTestBaseList(E_SECTION_TESTS, true);
    // Unlike the deletion above, a read does not count from the end: a negative index is out of
    // range here.
    if (index < 0 || index >= derived->size())
        throw VELM_EXC(IndexOutOfBoundsException,
                       "No derived test specification at the given index exists!")
            .addData("idx", index)
            .addData("noOfDerivedTestSpecs", derived->size());
    return cast(derived->get(index));
}

int CTestSpecification::findDerivedTestSpec(const CTestSpecificationSPtr &derived)
{
    return getTestBaseList(E_SECTION_TESTS, true)->find(derived);
}

// Searches depth first, in the order of the list: an element is compared before the ones below it,
// and its whole branch before its next sibling. Depth 0 looks at this list only, 1 also at the
// level below, and a negative depth is passed down unchanged and so has no limit. The first match
// wins when an id occurs twice.
CTestSpecificationSPtr CTestSpecification::findInList(const CTestBaseListSPtr &list,
                                                      const std::string &testId, int depth)
{
    for (const CTestBaseSPtr &element : list->getElements()) {
        CTestSpecificationSPtr derived = cast(element);
        if (derived->getId() == testId)
            return derived;
        if (depth != 0) {
            CTestSpecificationSPtr found =
                findInList(derived->getTestBaseList(E_SECTION_TESTS, true), testId,
                           depth > 0 ? depth - 1 : depth);
            if (found)
                return found;
        }
    }
    return CTestSpecificationSPtr();
}

CTestSpecificationSPtr CTestSpecification::findDerivedTestSpec(const std::string &testId,
                                                               int depth)
{
    return findInList(getTestBaseList(E_SECTION_TESTS, true), testId, depth);
}

// Counts this specification and everything derived from it. One that is switched off drops only
// itself from the runnable count, and its derived ones are still asked. A switched-off base with
// two runnable derived tests gives 2 with onlyRunnable and 3 without.
int CTestSpecification::getNoOfTests(bool onlyRunnable)
{
    int count = onlyRunnable && getRunFlag() == E_FALSE ? 0 : 1;
    CTestBaseListSPtr derivedSpecs = getTestBaseList(E_SECTION_TESTS, true);
    for (const CTestBaseSPtr &element : derivedSpecs->getElements())
        count += cast(element)->getNoOfTests(onlyRunnable);
    return count;
}

// Looks only at sections that are stored and creates none, which is why beforeRelease can use it
// from the destructor. A stored section with an empty value counts as nothing held.
bool CTestSpecification::isEmptyExceptDerived()
{
    for (const auto &entry : sectionValues()) {
        if (entry.first != E_SECTION_TESTS && !entry.second->isEmpty())
            return false;
    }
    return true;
}

// ---- inheritance and merge

CTestSpecificationSPtr CTestSpecification::getParentTestSpecification() const
{
    CTestBaseSPtr parent = getParent();
    if (!parent)
        return CTestSpecificationSPtr();
    CTestSpecificationSPtr spec = std::dynamic_pointer_cast<CTestSpecification>(parent);
    if (spec)
        return spec;
    // The root of a test file is the test bench, the only other class
    // allowed above a specification.
    if (parent->isTestBench())
        return CTestSpecificationSPtr();
    throw VELM_EXC(IllegalStateException, MSG_INVALID_PARENT)
        .addData("testBase", parent->toString());
}

// The single step upwards in the inheritance walks of this class. They take null as the end of the
// chain, so a base that is gone and had something to pass on has to be an exception here.
CTestSpecificationSPtr CTestSpecification::getBaseToInheritFrom() const
{
    CTestSpecificationSPtr base = getParentTestSpecification();
    // Walking on as if there were no base would give a merged form without
    // what the released one held.
    if (!base && m_isBaseLost && isParentReleased())
        throw VELM_EXC(IllegalStateException, MSG_BASE_RELEASED)
            .addData("testId", const_cast<CTestSpecification *>(this)->getTestId());
    return base;
}

// Answers what the specification's imports say about inheriting one section. No imports, or no
// sources for the section, means E_DEFAULT, so nothing was said. In the walks E_FALSE closes the
// way to the bases, while the other two values let them go on. The emptiness test first avoids
// building an imports record just to ask.
ETristate CTestSpecification::getInheritRule(const CTestSpecificationSPtr &spec,
                                             SectionIds section)
{
    requireRecord(spec, "spec");
    if (spec->isSectionEmpty(E_SECTION_IMPORTS))
        return E_DEFAULT;
    CTestImportSourcesSPtr sources = spec->getImports(true)->getSectionSources(section, true);
    if (sources->isEmpty())
        return E_DEFAULT;
    return sources->isInheritance();
}

// Climbs from this specification towards the root and copies the section from the first one that
// holds it. The nearest definition wins as a whole, and nothing is combined across levels. If C
// and its base B have no tags but the root A does, C gets the tags of A, unless the imports of B
// or C switch inheritance off for that section; then merged keeps the section as it was.
void CTestSpecification::walkMerge(CTestSpecificationSPtr &merged, int section, int kind)
{
    requireRecord(merged, "merged");
    checkParentChain();
    CTestSpecificationSPtr source = cast(shared_from_this());
    while (source) {
        bool isDefined = false;
        // A list is empty as an absent one is, without one built to ask.
        isDefined = !source->CTestBase::isSectionEmpty(section);
        if (isDefined) {
            // The target is fetched as writable and the source as read-only, so a merge changes
            // only the merged specification and not a base that other specifications share.
            if (kind == VALUE_WALK)
                merged->getYAMLObj(section, false)->assign(*source->getYAMLObj(section, true));
            else if (kind == RECORD_WALK)
                merged->getTestBase(section, false)->assign(source->getTestBase(section, true));
            else
                merged->getTestBaseList(section, false)
                    ->assign(source->getTestBaseList(section, true));
            merged->copySectionTag(section, source);
            return;
        }
        // The rule belongs to the specification just looked at, so it has to be read before source
        // moves on to the base. It is tested only after the section was found empty, which means a
        // specification's own value counts whatever the rule says.
        ETristate rule = getInheritRule(source, static_cast<SectionIds>(section));
        source = source->getBaseToInheritFrom();
        if (rule == E_FALSE)
            return;
    }
}

void CTestSpecification::mergeYAMLSection(CTestSpecificationSPtr &merged, SectionIds section)
{
    walkMerge(merged, section, VALUE_WALK);
}

void CTestSpecification::mergeTestBaseSection(CTestSpecificationSPtr &merged, SectionIds section)
{
    walkMerge(merged, section, RECORD_WALK);
}

void CTestSpecification::mergeTestBaseListSection(CTestSpecificationSPtr &merged,
                                                  SectionIds section)
{
    walkMerge(merged, section, LIST_WALK);
}

// The function needs its own walk because its name and its parameters are inherited apart from
// each other, each under its own rule. If a specification gives only parameters and its base gives
// the name "add", the merged one calls "add" with the derived parameters. walkMerge would take the
// whole record from one level and lose the other half.
void CTestSpecification::mergeFunction(CTestSpecificationSPtr &merged)
{
    requireRecord(merged, "merged");
    checkParentChain();
    CTestFunctionSPtr function = merged->getFunctionUnderTest(false);
    // Both rules start as default, so that the specification's own function is looked at before
    // any import setting comes into play.
    ETristate nameRule = E_DEFAULT;
    ETristate paramsRule = E_DEFAULT;
    bool isNameDone = false;
    bool isParamsDone = false;
    CTestSpecificationSPtr source = cast(shared_from_this());
    while (source) {
        CTestFunctionSPtr sourceFunction = source->getFunctionUnderTest(true);
        if (!sourceFunction->isEmpty()) {
            if (!isNameDone && nameRule != E_FALSE && hasFunctionName(sourceFunction)) {
                // The name keeps the line it was read from, for the
                // failures of the run that name it.
                function->getYAMLObj(CTestFunction::E_SECTION_FUNC_NAME, false)
                    ->assign(*sourceFunction->getYAMLObj(CTestFunction::E_SECTION_FUNC_NAME, true));
                // The return value name is taken from the same level as the function name, even if
                // it is empty there. The two form one unit, and a return value name from a farther
                // base is not mixed in.
                function->setRetValueName(sourceFunction->getRetValueName());
                merged->copySectionTag(E_SECTION_FUNC, source);
                function->assignYAMLStyle(sourceFunction);
                isNameDone = true;
            }
            if (!isParamsDone && paramsRule != E_FALSE && sourceFunction->hasPositionParams()) {
                function->getYAMLObj(CTestFunction::E_SECTION_PARAMS, false)
                    ->assign(*sourceFunction->getYAMLObj(CTestFunction::E_SECTION_PARAMS, true));
                // The style is set again with the parameters. When name and parameters come from
                // different levels, the part copied last decides how the function is written.
                function->assignYAMLStyle(sourceFunction);
                isParamsDone = true;
            }
            if (isNameDone && isParamsDone)
                return;
        }
        nameRule = getInheritRule(source, E_SECTION_FUNC);
        paramsRule = getInheritRule(source, E_SECTION_PARAMS_PRIVATE);
        source = source->getBaseToInheritFrom();
        // The walk may stop early only if both halves are cut off from the bases. With one of them
        // still open it has to go on for that one.
        if (nameRule == E_FALSE && paramsRule == E_FALSE)
            return;
    }
}

// Builds the effective form of this specification as a new object with this one as its parent, and
// changes neither this one nor its bases. Each section is resolved by a walk of its own, so
// different sections may come from different levels.
CTestSpecificationSPtr CTestSpecification::merge()
{
    checkParentChain();
    CTestSpecificationSPtr self = cast(shared_from_this());
    CTestSpecificationSPtr merged = std::make_shared<CTestSpecification>(self);
    // The run flag is this specification's own and no base is asked for it, so a derived test does
    // not inherit being switched off through merge.
    merged->setRunFlag(getRunFlag());
    if (m_mergedFilterInfo)
        merged->m_mergedFilterInfo.reset(new SMergedFilterInfo(*m_mergedFilterInfo));
    for (const auto &entry : MERGE_TABLE)
        walkMerge(merged, entry.section, entry.kind);
    mergeFunction(merged);
    return merged;
}

// True if the section is empty here and some base holds it, which means a merge could only get it
// from above. The function and its parameters are looked up inside the function record, with the
// same notion of "named" as mergeFunction. The import rules are not asked here; isInheritSection
// looks at this specification's rule before it calls this.
bool CTestSpecification::isSectionMergedImpl(int section)
{
    checkParentChain();
    if (section == E_SECTION_FUNC) {
        if (hasFunctionName(getFunctionUnderTest(true)))
            return false;
        for (CTestSpecificationSPtr base = getBaseToInheritFrom(); base;
             base = base->getBaseToInheritFrom()) {
            if (hasFunctionName(base->getFunctionUnderTest(true)))
                return true;
        }
        return false;
    }
    if (section == E_SECTION_PARAMS_PRIVATE) {
        if (hasPositionParams())
            return false;
        for (CTestSpecificationSPtr base = getBaseToInheritFrom(); base;
             base = base->getBaseToInheritFrom()) {
            if (base->hasPositionParams())
                return true;
        }
        return false;
    }
    if (!isSectionEmpty(section))
        return false;
    for (CTestSpecificationSPtr base = getBaseToInheritFrom(); base;
         base = base->getBaseToInheritFrom()) {
        if (!base->isSectionEmpty(section))
            return true;
    }
    return false;
}

bool CTestSpecification::isSectionMerged(SectionIds section)
{
    return isSectionMergedImpl(section);
}

bool CTestSpecification::isSectionMergedInParent(int section) const
{
    // Asked by the sub-records of this specification about their section.
    return const_cast<CTestSpecification *>(this)->isSectionMergedImpl(section);
}

// Not a plain query. With inheritance switched on explicitly, it clears the specification's own
// value, since that value would otherwise hide the one of the base in a merge. With inheritance
// switched off the answer is false, and with no rule it depends on what the bases hold.
bool CTestSpecification::isInheritSection(SectionIds section)
{
    CTestSpecificationSPtr self = cast(shared_from_this());
    switch (getInheritRule(self, section)) {
    case E_FALSE:
        return false;
    case E_TRUE:
        // Asked before anything is cleared, so a const specification is refused whole and not half
        // changed. This happens even when there turns out to be nothing to clear.
        checkConst();
        if (section == E_SECTION_FUNC) {
            CTestFunctionSPtr function = getFunctionUnderTest(true);
            if (hasFunctionName(function)) {
                function->setName("");
                function->setRetValueName("");
            }
        } else if (section == E_SECTION_PARAMS_PRIVATE) {
            CTestFunctionSPtr function = getFunctionUnderTest(true);
            if (function->hasPositionParams())
                function->setPositionParameters(StrVector());
        } else if (!isSectionEmpty(section)) {
            setSectionValue(section, CTestObjectSPtr());
        }
        return true;
    default:
        return isSectionMergedImpl(section);
    }
}

// The same walk as walkMerge, but for one value and without building a merged specification. It
// must keep to the same rules, or the scope shown here would differ from the one that merge
// yields.
CTestSpecification::ETestScope CTestSpecification::getMergedTestScope()
{
    checkParentChain();
    CTestSpecificationSPtr source = cast(shared_from_this());
    while (source) {
        if (!source->isSectionEmpty(E_SECTION_TEST_SCOPE))
            return source->getTestScope();
        ETristate rule = getInheritRule(source, E_SECTION_TEST_SCOPE);
        source = source->getBaseToInheritFrom();
        if (rule == E_FALSE)
            break;
    }
    // Reached when no level gives a scope or a rule cut the walk short. It matches the default set
    // in classTables.
    return E_UNIT_TEST;
}

// Hands out the cached merged specification only for a section that is inherited, and null for one
// the specification defines itself. The question goes through isInheritSection, so it can clear an
// own value as described there.
CTestSpecificationSPtr CTestSpecification::getCachedMergedTestSpec(int section)
{
    return isInheritSection(static_cast<SectionIds>(section)) ? m_cachedMergedTestSpec
                                                                : CTestSpecificationSPtr();
}

void CTestSpecification::setMergedFilterInfo(const std::string &coreId,
                                             const std::string &partition,
                                             const std::string &module,
                                             const std::string &function,
                                             const std::string &testId, const StrVector &tags)
{
    // The values are matched to the struct by position, so their order must follow the members of
    // SMergedFilterInfo. Most are strings, and a swap would compile without a complaint.
    m_mergedFilterInfo.reset(
        new SMergedFilterInfo{coreId, partition, module, function, testId, tags});
}

bool CTestSpecification::getMergedFilterInfo(std::string &coreId, std::string &partition,
                                             std::string &module, std::string &function,
                                             std::string &testId, StrVector &tags) const
{
    // Without stored info the output arguments are set to empty values, so the caller does not go
    // on with old ones. The return value tells that case from info that was stored but is empty.
    SMergedFilterInfo info = m_mergedFilterInfo ? *m_mergedFilterInfo : SMergedFilterInfo();
    coreId = info.m_coreId;
    partition = info.m_partition;
    module = info.m_module;
    function = info.m_function;
    testId = info.m_testId;
    tags = info.m_tags;
    return m_mergedFilterInfo != nullptr;
}

// The stored info depends on values that derived specifications inherit, so a change in a base can
// make theirs outdated too. The recursive form clears the whole branch.
void CTestSpecification::clearMergedFilterInfo(bool isRecursive)
{
    m_mergedFilterInfo.reset();
    if (!isRecursive)
        return;
    CTestBaseListSPtr derivedSpecs = getTestBaseList(E_SECTION_TESTS, true);
    for (const CTestBaseSPtr &element : derivedSpecs->getElements())
        cast(element)->clearMergedFilterInfo(true);
}

// ---- reading, checking and writing

void CTestSpecification::parsingEnd()
{
    // The description is written back as a literal block without a tag.
    CYAMLScalar &description = getYAMLObj(E_SECTION_DESC, false)->getScalar();
    description.setStyle(yaml::YAML_LITERAL_SCALAR_STYLE);
    description.setImplicit(true, true);

    // Parameters of old files stood beside the function record.
    refuseParamsInTwoPlaces();
    if (hasOldParams(*this)) {
        CYAMLSequence &params = getYAMLObj(E_SECTION_PARAMS_PRIVATE, true)->getSequence();
        CTestFunctionSPtr function = getFunctionUnderTest(false);
        function->getYAMLObj(CTestFunction::E_SECTION_PARAMS, false)->assign(params);
        // Parameters are written on one line, as in [1, 2], unless one of them has a comment. A
        // YAML comment runs to the end of its line, so a commented parameter needs a line of its
        // own and the block style.
        IEmitter::EYamlStyle style = IEmitter::EYAML_FLOW_STYLE;
        for (int k = 0; k < params.size(); ++k) {
            if (params.getObj(k)->hasComment()) {
                style = IEmitter::EYAML_BLOCK_STYLE;
                break;
            }
        }
        function->setMainMapStyle(style);
        // Comes after the assignment and the loop, since params refers to the old sequence itself.
        // With it emptied, hasOldParams answers false, so a later save does not find parameters in
        // two places.
        params.clear();
        setComment(E_SECTION_FUNC, KEY, NEW_LINE_COMMENT,
                   joinComments(getComment(E_SECTION_FUNC, KEY, NEW_LINE_COMMENT),
                                getComment(E_SECTION_PARAMS_PRIVATE, KEY, NEW_LINE_COMMENT)));
        setComment(E_SECTION_FUNC, KEY, END_OF_LINE_COMMENT,
                   joinComments(getComment(E_SECTION_FUNC, KEY, END_OF_LINE_COMMENT),
                                getComment(E_SECTION_PARAMS_PRIVATE, KEY, END_OF_LINE_COMMENT)));
    }

    refuseIdsTagsAndTimeout(E_AS_READ);
    convertOldForms();
}

// The refusals of a load, applied to a specification that is about to be written, without its
// conversions. It throws or returns and changes nothing, so a failed save leaves the specification
// as it was.
void CTestSpecification::refuseAsWritten()
{
    refuseParamsInTwoPlaces();
    refuseIdsTagsAndTimeout(E_AS_WRITTEN);
    refuseExpectBesideAssert();
}

void CTestSpecification::refuseParamsInTwoPlaces()
{
    if (!hasOldParams(*this))
        return;
    CTestFunctionSPtr function = getFunctionUnderTest(true);
    if (function->hasPositionParams())
        throw VELM_EXC(IOException,
                       "Parameters may not be assigned in both the 'func' section and "
                       "'params' section.")
            .addData("func", function->getName())
            .addData("testSpec", getId());
}

// Absent sections are skipped, so a specification without an id, tags or a time-out passes. The
// view decides only how an error is reported; the same values are refused in both.
void CTestSpecification::refuseIdsTagsAndTimeout(EReadView view)
{
    // As read, an error names the place of the text in the file; a value
    // set through the API has none.
    CLimitedScalarValidator validator;
    auto validate = [&](const CYAMLObjectSPtr &object, const std::string &description) {
        if (view == E_AS_READ)
            validator.validate(object->getScalar(), description);
        else
            validator.validate(object->getScalar().getValue(), description);
    };
    if (!CTestBase::isSectionEmpty(E_SECTION_ID))
        validate(getYAMLObj(E_SECTION_ID, true), DESCRIPTION_TEST_ID);
    if (!CTestBase::isSectionEmpty(E_SECTION_BASE_ID))
        validate(getYAMLObj(E_SECTION_BASE_ID, true), DESCRIPTION_BASE_ID);
    if (!CTestBase::isSectionEmpty(E_SECTION_TAGS)) {
        CYAMLObjectSPtr tags = getYAMLObj(E_SECTION_TAGS, true);
        const CYAMLSequence &tagSequence = tags->getSequence();
        for (int k = 0; k < tagSequence.size(); ++k)
            validate(tagSequence.getObj(k), DESCRIPTION_TAGS);
    }
    // The time-out is read only when the test runs; a text that is no
    // number is refused where it stands (a number out of range, there).
    if (!CTestBase::isSectionEmpty(E_SECTION_TIMEOUT)) {
        try {
            // The number is thrown away; only the exception for a malformed text matters here. The
            // range of an int is checked later, in getTestTimeout.
            CUtil::a2l(getTagValue(E_SECTION_TIMEOUT));
        } catch (IException &e) {
            if (view == E_AS_READ)
                addSourcePlace(e, *getYAMLObj(E_SECTION_TIMEOUT, true));
            // Rethrows the same exception object, now with its place in the file added, so its
            // type and its first message are kept for the caller.
            throw;
        }
    }
}

// Rewrites what old files may contain into today's sections. The first two steps go by which
// sections are filled, while the quotes can be judged only by version. That version is shared
// static state, not part of this specification, and so has to be set before the specification is
// read.
void CTestSpecification::convertOldForms()
{
    convertOldAnalyzerSections();
    convertExpectToAssert();
    if (isQuotedScalarsVersion(CTestEnvironmentConfig::getStaticVersion()))
        convertQuotedScalars();
}

std::string CTestSpecification::validate()
{
    std::string warnings;
    CTestBaseListSPtr points = getTestPoints(true);
    for (const CTestBaseSPtr &point : points->getElements())
        warnings += point->validate();
    CTestBaseListSPtr derivedSpecs = getTestBaseList(E_SECTION_TESTS, true);
    for (const CTestBaseSPtr &derived : derivedSpecs->getElements())
        warnings += derived->validate();
    return warnings;
}

// Joins the warnings that the conversions collected here with those of the whole branch below.
// validate gathers its own, separate warnings from the test points, so a caller who wants both has
// to call both.
std::string CTestSpecification::getWarnings()
{
    std::string warnings = m_parseWarnings;
    CTestBaseListSPtr derivedSpecs = getTestBaseList(E_SECTION_TESTS, true);
    for (const CTestBaseSPtr &derived : derivedSpecs->getElements())
        warnings += cast(derived)->getWarnings();
    return warnings;
}

CTestSpecificationSPtr CTestSpecification::parseTestSpec(const std::string &yaml)
{
    CTestSpecificationSPtr spec = std::make_shared<CTestSpecification>();
    CYAMLUtil::parseTestBase(yaml, spec);
    return spec;
}

// The parser takes the position as an int, so a larger offset is refused here before the cast
// could turn it into another position.
CTestSpecificationSPtr CTestSpecification::load(const std::string &fileName, size_t filePos)
{
    if (filePos > static_cast<size_t>(INT_MAX))
        throw VELM_EXC(IOException, "Can not seek file with test specification!")
            .addData("seekPos", static_cast<uint64_t>(filePos))
            .addData("file", fileName);
    CTestSpecificationSPtr spec = std::make_shared<CTestSpecification>();
    CYAMLUtil::parseYAMLFile(
        std::make_shared<CTestBaseReceiver>(ITestParserEventReceiverSPtr(), spec), fileName,
        static_cast<int>(filePos));
    return spec;
}

// Writes the document in fixed steps: the stream and document start, the content, the document
// end, and last the commit. A failure at any step throws, and only a successful commit counts as
// saved.
void CTestSpecification::save(const std::string &fileName, bool isAppend)
{
    const char *const openFailed = "Can not open file to save test specification!";
    // An appended document joins the file's content only under the file's
    // lock, so that appends in other processes keep theirs.
    // A device or a pipe (/dev/null) takes the document directly.
    CFileWriter file(platform::toNativePath(fileName), openFailed,
                     isAppend ? CFileWriter::E_APPEND_DOCUMENT : CFileWriter::E_REPLACE, CFileWriter::F_DEVICES);
    std::ostream &out = file.stream();
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    // A file that its load refuses is not written, with the load's words:
    // a device is asked before it takes any of the text, a file as its
    // records are written beside it.
    const auto write = [&] {
        emitSaved(fileName, [&] {
            emitter->startStream();
            // An appended document starts with "---", so that it is read as
            // a document of its own.
            emitter->startDocument(!isAppend);
            serialize(emitter);
        });
    };
    if (file.isDirect()) {
        refuseUnloadable();
        write();
    } else {
        writeRefusingUnloadable(write);
    }
    // A C++ stream normally reports a failed write by its state and not by an exception, so the
    // state is asked once the content is out and before the document is closed.
    if (!out)
        throwSaveError(fileName, file.error());
    emitSaved(fileName, [&] {
        emitter->endDocument(true);
        emitter->endStream();
    });
    if (!file.commit()) {
        // errno is saved at once, because the calls that follow, and building the exception, may
        // overwrite it.
        const int error = errno;
        // An append first has to read the target. A failure there is reported with the message for
        // opening, and any other with the one for saving.
        if (file.isTargetUnread())
            throw VELM_EXC(SystemException, openFailed, static_cast<DWORD>(error)).addData("file", fileName);
        throwSaveError(fileName, error);
    }
}

void CTestSpecification::serializeWithoutDerived(IEmitterSPtr emitter)
{
    requireEmitter(emitter);
    CYAMLMap blockMap;
    blockMap.setStyle(IEmitter::EYAML_BLOCK_STYLE);
    emitter->writeMapStart(blockMap);
    serializeExcept(emitter, E_SECTION_TESTS);
    int line = emitter->getLineNumber();
    // An emitter that does not count lines answers LINE_NUM_NOT_SET, and the known start line then
    // stays. Otherwise the location is updated, so that later messages point into the text just
    // written.
    if (line != IEmitter::LINE_NUM_NOT_SET) {
        emitter->flush();
        m_fileLocation.m_startLine = line;
    }
}

// ---- conversions of old file forms

namespace {

// The old section's value, copied, becomes the new section's value, and the
// new key takes the old key's new-line comment. An absent old value thus
// stores an empty new one, which is not written.
void copyValue(const CTestBaseSPtr &to, int toSection, const CTestBaseSPtr &from,
               int fromSection)
{
    to->setSectionValue(toSection, from->getSectionValue(fromSection, true)->copy());
    to->setComment(toSection, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                   from->getComment(fromSection, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
}

// Only the comments of a section whose value is converted, not copied.
void copyComments(const CTestBaseSPtr &to, int toSection, const CTestBaseSPtr &from,
                  int fromSection)
{
    to->setComment(toSection, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT,
                   from->getComment(fromSection, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    to->setComment(toSection, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT,
                   from->getComment(fromSection, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));
}

// Moves an old list of records over. A section the old record does not
// hold is left unset: a list made up for reading is const, and stored in a
// writable record it would refuse every later change.
void moveList(const CTestBaseSPtr &to, int toSection, const CTestBaseSPtr &from,
              int fromSection)
{
    if (!from->isSectionSet(fromSection))
        return;
    CTestBaseListSPtr list = from->getTestBaseList(fromSection, true);
    CTestBaseSPtr parent = to;
    // The list must point to its new owner before it is stored there. Its old owner is dropped at
    // the end of the conversion, and the list would be left with a parent that is gone.
    list->setParent(parent);
    to->setSectionValue(toSection, list);
}

// The index of the text in the null-closed table, or -1.
int indexOf(const std::string &text, const char *const *names)
{
    for (int k = 0; names[k] != nullptr; ++k)
        if (text == names[k])
            return k;
    return -1;
}

bool isActiveOldSection(const CTestTraceSPtr &old)
{
    // In the old form a section was switched on by its run mode. The new form has a flag for each
    // part, which convertOldAnalyzerSections sets from this answer.
    return old->getEnumTagValue(CTestTrace::SECTION_RUN_MODE) == CTestTrace::RUN_MODE_START;
}

// Readers of old versions dropped the quotes of a one-character text (or
// an escape of two) in single quotes and of any text in double quotes.
bool needsQuotes(const CYAMLScalar &scalar)
{
    // In single quotes, 'a' and '\n' (a backslash and a letter, two characters) need their quotes
    // back, while 'ab' does not. In double quotes, every text does, even an empty one. Plain
    // scalars had no quotes to lose.
    const std::string text = scalar.getValue();
    switch (scalar.getStyle()) {
    case yaml::YAML_SINGLE_QUOTED_SCALAR_STYLE:
        return text.size() == 1 || (text.size() == 2 && text[0] == '\\');
    case yaml::YAML_DOUBLE_QUOTED_SCALAR_STYLE:
        return true;
    default:
        return false;
    }
}

// The owner is the test specification, which refuses the change when it
// is const.
void restoreQuotes(const CTestObject &owner, CYAMLScalar &scalar)
{
    if (!needsQuotes(scalar))
        return;
    // Asked only once a change is due, so a const specification with nothing to restore passes
    // without an exception.
    owner.checkConst();
    const std::string text = scalar.getValue();
    if (scalar.getStyle() == yaml::YAML_SINGLE_QUOTED_SCALAR_STYLE) {
        // The quotes become part of the value. A single-quoted a turns into the three characters
        // 'a', which needsQuotes no longer accepts, so a second pass adds nothing. The
        // double-quoted case gets the same effect by giving up its style.
        scalar.setValue("'" + text + "'");
        return;
    }
    scalar.setValue("\"" + text + "\"");
    scalar.setStyle(yaml::YAML_ANY_SCALAR_STYLE);
}

// Parameters that are not scalars are left as they are.
void restoreQuotesInParams(const CTestObject &owner, const CTestFunctionSPtr &function)
{
    CYAMLObjectSPtr paramObject = function->getYAMLObj(CTestFunction::E_SECTION_PARAMS, true);
    const CYAMLSequence &params = paramObject->getSequence();
    for (int k = 0; k < params.size(); ++k) {
        CYAMLObjectSPtr param = params.getObj(k);
        if (param->getType() == CTestObject::EYAMLScalar)
            restoreQuotes(owner, param->getScalar());
    }
}

void restoreQuotesInMapValues(const CTestObject &owner, const CYAMLMap &map)
{
    for (const auto &entry : map.getEntries())
        restoreQuotes(owner, entry.second.value->getScalar());
}

// A step keeps its assignments in a map from target to value. Only the values get their quotes
// back, and the keys stay as they were read.
void restoreQuotesInSteps(const CTestObject &owner, const CTestBaseListSPtr &steps)
{
    for (const CTestBaseSPtr &step : steps->getElements())
        restoreQuotesInMapValues(
            owner,
            step->getYAMLObj(CTestEvalAssignStep::E_SECTION_ASSIGN, true)->getMap());
}

} // namespace

// Gathers the old sibling sections "trace", "coverage" and "profiler" into one analyzer record.
// Settings that each old section had for itself but the analyzer has only once, such as run mode
// and document, come from the one active section; export settings go to the matching part. If the
// analyzer section already holds something, nothing is converted and the old sections stay.
void CTestSpecification::convertOldAnalyzerSections()
{
    if (!CTestBase::isSectionEmpty(E_SECTION_ANALYZER))
        return;
    if (CTestBase::isSectionEmpty(E_SECTION_TRACE) &&
        CTestBase::isSectionEmpty(E_SECTION_COVERAGE) &&
        CTestBase::isSectionEmpty(E_SECTION_PROFILER))
        return;
    // Read by section id, because getTrace and its siblings return the parts of the new analyzer.
    // All three are handled as CTestTrace, whose section ids they share for the common settings.
    CTestTraceSPtr oldTrace = CTestTrace::cast(CTestBase::cast(getSectionValue(E_SECTION_TRACE, true)));
    CTestTraceSPtr oldCoverage =
        CTestTrace::cast(CTestBase::cast(getSectionValue(E_SECTION_COVERAGE, true)));
    CTestTraceSPtr oldProfiler =
        CTestTrace::cast(CTestBase::cast(getSectionValue(E_SECTION_PROFILER, true)));
    if (oldTrace->isEmpty() && oldCoverage->isEmpty() && oldProfiler->isEmpty())
        return;
    checkConst();

    // Counted before anything moves, to find out whether document names will be lost: the analyzer
    // has room for just one.
    int documentsDefined = 0;
    for (const CTestTraceSPtr &old : {oldTrace, oldCoverage, oldProfiler})
        if (!old->getTagValue(CTestTrace::SECTION_DOCUMENT).empty())
            ++documentsDefined;

    CTestAnalyzerSPtr analyzer = getAnalyzer(false);
    CTestAnalyzerTraceSPtr trace = analyzer->getTrace(false);
    CTestAnalyzerCoverageSPtr coverage = analyzer->getCoverage(false);
    CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(false);

    CTestTraceSPtr active;
    CTestBaseSPtr activePart;
    // At most one old section becomes the active one, tried in the order profiler, coverage,
    // trace. If both the profiler and the trace were set to start, the profiler supplies the
    // shared settings and is the only part marked active. If none was, the shared settings stay
    // unset.
    if (isActiveOldSection(oldProfiler)) {
        active = oldProfiler;
        activePart = profiler;
    } else if (isActiveOldSection(oldCoverage)) {
        active = oldCoverage;
        activePart = coverage;
    } else if (isActiveOldSection(oldTrace)) {
        active = oldTrace;
        activePart = trace;
    }
    if (active) {
        copyValue(analyzer, CTestAnalyzer::E_SECTION_RUN_MODE, active, CTestTrace::SECTION_RUN_MODE);
        copyValue(analyzer, CTestAnalyzer::E_SECTION_DOC_FILE_NAME, active,
                  CTestTrace::SECTION_DOCUMENT);
        // The old one-letter modes are translated, with "r" and "u" both meaning update. Any other
        // text sets no mode, and its comments are still carried over below.
        const std::string openMode = active->getTagValue(CTestTrace::SECTION_OPEN_MODE);
        if (openMode == "r" || openMode == "u")
            analyzer->setOpenMode(CTestAnalyzer::EUpdate);
        else if (openMode == "w")
            analyzer->setOpenMode(CTestAnalyzer::EWrite);
        else if (openMode == "a")
            analyzer->setOpenMode(CTestAnalyzer::EAppend);
        copyComments(analyzer, CTestAnalyzer::E_SECTION_OPEN_MODE, active,
                     CTestTrace::SECTION_OPEN_MODE);
        copyValue(analyzer, CTestAnalyzer::E_SECTION_IS_SLOW_RUN, active,
                  CTestTrace::SECTION_IS_SLOW_RUN);
        copyValue(analyzer, CTestAnalyzer::E_SECTION_TRIGGER, active, CTestTrace::SECTION_TRIGGER);
        copyValue(analyzer, CTestAnalyzer::E_SECTION_IS_SAVE_AFTER_TEST, active,
                  CTestTrace::SECTION_IS_SAVE_AFTER_TEST);
        copyValue(analyzer, CTestAnalyzer::E_SECTION_IS_CLOSE_AFTER_TEST, active,
                  CTestTrace::SECTION_IS_CLOSE_AFTER_TEST);
        // All three parts share the id of "isActive".
        activePart->setBoolTagValue(CTestAnalyzerTrace::E_SECTION_IS_ACTIVE, E_TRUE);
    }

    // Stands after the shared settings were copied, because the message quotes the document name
    // that the analyzer ended up with.
    if (documentsDefined > 1)
        m_parseWarnings += "More than one old analyzer section has document file defined.\n"
                           "    Used doc name from active section: '" +
                           analyzer->getDocumentFileName() + "'.\n";

    CTestSpecificationSPtr self = cast(shared_from_this());
    analyzer->copyCommentsFromSection(CTestAnalyzer::E_SECTION_TRACE, E_SECTION_TRACE, self);
    analyzer->copyCommentsFromSection(CTestAnalyzer::E_SECTION_COVERAGE, E_SECTION_COVERAGE, self);
    analyzer->copyCommentsFromSection(CTestAnalyzer::E_SECTION_PROFILER, E_SECTION_PROFILER, self);

    copyValue(trace, CTestAnalyzerTrace::E_SECTION_EXPORT_FILE, oldTrace,
              CTestTrace::SECTION_EXPORT_FILE);
    // The two tables are read in parallel: "CSV" is found at index 1 and gives EX_TrcAsCSV. An
    // entry added to one needs its partner at the same place in the other. A text not in the table
    // gives -1 and leaves the format unset.
    static const char *const TRACE_FORMATS[] = {"Text", "CSV", "XML", "Binary", nullptr};
    static const CTestAnalyzerTrace::ETraceExportFormat TRACE_FORMAT_VALUES[] = {
        CTestAnalyzerTrace::EX_TrcAsText, CTestAnalyzerTrace::EX_TrcAsCSV,
        CTestAnalyzerTrace::EX_TrcAsXML, CTestAnalyzerTrace::EX_TrcAsBinary};
    int format = indexOf(oldTrace->getTagValue(CTestTrace::SECTION_EXPORT_FORMAT), TRACE_FORMATS);
    if (format >= 0)
        trace->setExportFormat(TRACE_FORMAT_VALUES[format]);
    copyComments(trace, CTestAnalyzerTrace::E_SECTION_EXPORT_FORMAT, oldTrace,
                 CTestTrace::SECTION_EXPORT_FORMAT);

    typedef CTestAnalyzerCoverage C;
    coverage->copyCommentsFromSection(C::E_SECTION_STATISTICS, CTestCoverage::SECTION_STATISTICS,
                                      oldCoverage);
    copyValue(coverage, C::E_SECTION_EXPORT_FILE, oldCoverage, CTestTrace::SECTION_EXPORT_FILE);
    // Works like the trace formats, with a table of its own because the names and their order
    // differ: "Review (HTML)" has index 4 and gives EX_CCAsReviewHTML.
    static const char *const COVERAGE_FORMATS[] = {"HTML", "Text", "CSV", "XML",
                                                   "Review (HTML)", "Review (Text)", nullptr};
    static const C::ECoverageExportFormat COVERAGE_FORMAT_VALUES[] = {
        C::EX_CCAsHTML, C::EX_CCAsText, C::EX_CCAsCSV,
        C::EX_CCAsXML,  C::EX_CCAsReviewHTML, C::EX_CCAsReviewText};
    format = indexOf(oldCoverage->getTagValue(CTestTrace::SECTION_EXPORT_FORMAT), COVERAGE_FORMATS);
    if (format >= 0)
        coverage->setExportFormat(COVERAGE_FORMAT_VALUES[format]);
    copyComments(coverage, C::E_SECTION_EXPORT_FORMAT, oldCoverage,
                 CTestTrace::SECTION_EXPORT_FORMAT);
    // Settings whose value has the same form in both records, so copying is enough and only the
    // section id changes. The export format needs a translation and the statistics are a list of
    // records, which is why neither is in this table.
    const struct {
        int to;
        int from;
    } COVERAGE_COPIES[] = {
        {C::E_SECTION_EXFMT_VARIANT, CTestCoverage::SECTION_FORMAT_VARIANT},
        {C::E_SECTION_IS_ASSEMBLER_INFO, CTestCoverage::SECTION_IS_ASSEMBLER_INFO},
        {C::E_SECTION_IS_LAUNCH_VIEWER, CTestCoverage::SECTION_IS_LAUNCH_VIEWER},
        {C::E_SECTION_IS_EXPORT_MODULE_LINES, CTestCoverage::SECTION_IS_EXPORT_MODULE_LINES},
        {C::E_SECTION_IS_EXPORT_SOURCES, CTestCoverage::SECTION_IS_EXPORT_SOURCES},
        {C::E_SECTION_IS_EXPORT_FUNCTION_LINES, CTestCoverage::SECTION_IS_EXPORT_FUNCTION_LINES},
        {C::E_SECTION_IS_EXPORT_ASM, CTestCoverage::SECTION_IS_EXPORT_ASM},
        {C::E_SECTION_IS_EXPORT_RANGES, CTestCoverage::SECTION_IS_EXPORT_RANGES},
        {C::E_SECTION_EXPORT_FUNCTIONS_FILTER, CTestCoverage::SECTION_EXPORT_FUNCTIONS_FILTER},
        {C::E_SECTION_EXPORT_MODULES_FILTER, CTestCoverage::SECTION_EXPORT_MODULES_FILTER},
    };
    for (const auto &c : COVERAGE_COPIES)
        copyValue(coverage, c.to, oldCoverage, c.from);
    moveList(coverage, C::E_SECTION_STATISTICS, oldCoverage, CTestCoverage::SECTION_STATISTICS);

    typedef CTestAnalyzerProfiler P;
    profiler->copyCommentsFromSection(P::E_SECTION_CODE_AREAS, CTestProfiler::SECTION_CODE_AREAS,
                                      oldProfiler);
    profiler->copyCommentsFromSection(P::E_SECTION_DATA_AREAS, CTestProfiler::SECTION_DATA_AREAS,
                                      oldProfiler);
    copyValue(profiler, P::E_SECTION_EXPORT_FILE, oldProfiler, CTestTrace::SECTION_EXPORT_FILE);
    static const char *const PROFILER_FORMATS[] = {"Text", "XML", "CSV", "Text1", nullptr};
    static const P::EProfilerExportFormat PROFILER_FORMAT_VALUES[] = {
        P::EProfilerAsText, P::EProfilerAsXML, P::EProfilerAsCSV, P::EProfilerAsText1};
    const std::string profilerFormat = oldProfiler->getTagValue(CTestTrace::SECTION_EXPORT_FORMAT);
    format = indexOf(profilerFormat, PROFILER_FORMATS);
    // Stricter than for trace and coverage: an unknown format is replaced with XML and reported in
    // the warnings, not left unset. An empty text means the file gave none, and nothing is set or
    // reported.
    if (format >= 0) {
        profiler->setExportFormat(PROFILER_FORMAT_VALUES[format]);
    } else if (!profilerFormat.empty()) {
        m_parseWarnings += "Invalid profiler export format in input file: '" + profilerFormat +
                           "', replaced with XML export.";
        profiler->setExportFormat(P::EProfilerAsXML);
    }
    copyComments(profiler, P::E_SECTION_EXPORT_FORMAT, oldProfiler,
                 CTestTrace::SECTION_EXPORT_FORMAT);
    copyValue(profiler, P::E_SECTION_IS_EXPORT_ACTIVE_AREAS_ONLY, oldProfiler,
              CTestProfiler::SECTION_IS_EXPORT_ACTIVE_ONLY);
    copyValue(profiler, P::E_SECTION_IS_PROFILE_AUX, oldProfiler,
              CTestProfiler::SECTION_IS_PROFILE_AUX);
    copyValue(profiler, P::E_SECTION_IS_SAVE_HISTORY, oldProfiler,
              CTestProfiler::SECTION_IS_SAVE_HISTORY);
    moveList(profiler, P::E_SECTION_CODE_AREAS, oldProfiler, CTestProfiler::SECTION_CODE_AREAS);
    moveList(profiler, P::E_SECTION_DATA_AREAS, oldProfiler, CTestProfiler::SECTION_DATA_AREAS);

    // Dropped last, since every copy above reads from them. From here on only the analyzer holds
    // these settings, and a second conversion would find nothing to do.
    setSectionValue(E_SECTION_TRACE, CTestObjectSPtr());
    setSectionValue(E_SECTION_COVERAGE, CTestObjectSPtr());
    setSectionValue(E_SECTION_PROFILER, CTestObjectSPtr());
}

// Both sections hold the expected results, so with both filled it would be unclear which one
// counts. The conversion asks this before it writes to the assert record, and refuseAsWritten asks
// it before a save.
void CTestSpecification::refuseExpectBesideAssert()
{
    if (!CTestBase::isSectionEmpty(E_SECTION_EXPECT) && !CTestBase::isSectionEmpty(E_SECTION_ASSERT))
        throw VELM_EXC(IOException,
                       "Sections 'expect' and 'assert' may not be defined in the same test case. "
                       "Move expressions from section 'expect' to section 'assert'.")
            .addData("testCaseId", getTestId())
            .addData("function", getFunctionUnderTest(true)->getName());
}

// Moves the expressions of the old "expect" section, with their comments, into the assert record,
// and an inheritance setting for "expect" along with them. A specification without such
// expressions is left as it is.
void CTestSpecification::convertExpectToAssert()
{
    if (CTestBase::isSectionEmpty(E_SECTION_EXPECT))
        return;
    refuseExpectBesideAssert();
    checkConst();

    CTestAssertSPtr assertRecord = getAssert(false);
    CTestSpecificationSPtr self = cast(shared_from_this());
    copyValue(assertRecord, CTestAssert::E_SECTION_ASSERT_EXPRESSIONS, self, E_SECTION_EXPECT);
    assertRecord->setComment(CTestAssert::E_SECTION_ASSERT_EXPRESSIONS, KEY, END_OF_LINE_COMMENT,
                             getComment(E_SECTION_EXPECT, KEY, END_OF_LINE_COMMENT));
    setSectionValue(E_SECTION_EXPECT, CTestObjectSPtr());

    CTestImportsSPtr imports = getImports(false);
    // The imports may have said whether "expect" is inherited. Without this step the setting would
    // be tied to a section that is now empty, and the walk for "assert" would not see it.
    // E_DEFAULT means nothing was said, so nothing has to move.
    ETristate inherit = imports->getSectionSources(E_SECTION_EXPECT, true)->isInheritance();
    if (inherit == E_DEFAULT)
        return;
    imports->getSectionSources(E_SECTION_ASSERT, false)->setInheritance(inherit);
    imports->setSectionValue(E_SECTION_EXPECT, CTestObjectSPtr());
}

// Covers the places where a value is an expression and its quotes carry meaning: the parameters of
// the five functions, the initial values, and the assignments in the steps of stubs and test
// points. Derived specifications are not visited here.
void CTestSpecification::convertQuotedScalars()
{
    const CTestObject &owner = *this;
    restoreQuotesInParams(owner, getFunctionUnderTest(true));
    restoreQuotesInMapValues(owner, getYAMLObj(E_SECTION_INIT, true)->getMap());
    restoreQuotesInParams(owner, getInitTargetFunction(true));
    restoreQuotesInParams(owner, getInitFunction(true));
    restoreQuotesInParams(owner, getEndFunction(true));
    restoreQuotesInParams(owner, getRestoreTargetFunction(true));
    CTestBaseListSPtr stubs = getStubs(true);
    for (const CTestBaseSPtr &stub : stubs->getElements())
        restoreQuotesInSteps(owner, stub->getTestBaseList(CTestStub::E_SECTION_ASSIGN_STEPS, true));
    CTestBaseListSPtr points = getTestPoints(true);
    for (const CTestBaseSPtr &point : points->getElements())
        restoreQuotesInSteps(owner, point->getTestBaseList(CTestPoint::E_SECTION_STEPS, true));
}

bool CTestSpecification::isQuotedScalarsVersion(const std::string &version)
{
    if (version.empty())
        return false;
    // Each number on its own, not as one version number: that is the
    // reading these files have always had.
    std::istringstream in(version);
    int major = 0;
    int minor = 0;
    int build = 0;
    char separator = 0;
    // All three numbers are needed: "9.12" has no build number, so the read fails and the answer
    // is false. The separators may be any character, and text after the third number is ignored.
    if (!(in >> major >> separator >> minor >> separator >> build))
        return false;
    // "9.12.144" is accepted and "9.12.145" is not. Since each number has its own limit, "8.13.0"
    // is refused too, because 13 is above 12, although its major number is lower.
    return major <= 9 && minor <= 12 && build <= 144;
}

} // namespace velm
