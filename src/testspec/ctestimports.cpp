/*
 * Keeps, for the inheritable sections of a test specification, an entry with an inherit flag and a
 * list of test ids. The outer record has no section ids of its own: its tables are filled from one
 * key table under the specification's ids, so a section has the same number in both records.
 * Callers go through getSectionSources, which returns a stored entry, creates one or hands out a
 * const temporary. Once reading is done, parsingEnd folds old analyzer entries into the current
 * one, so that later lookups need only one id.
 */
#include "testspec/ctestimports.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

namespace {

typedef CTestSpecification S;

// Section ids of the test specification that this record refers to.
const int SPEC_SECTION_IMPORTS = S::E_SECTION_IMPORTS;
const int SPEC_SECTION_ANALYZER = S::E_SECTION_ANALYZER;
// Trace, coverage, profiler and expect still have keys below, but classTables lists them as
// deprecated. Only the first three are folded into the analyzer entry by parsingEnd.
const int SPEC_SECTION_TRACE = S::E_SECTION_TRACE;
const int SPEC_SECTION_COVERAGE = S::E_SECTION_COVERAGE;
const int SPEC_SECTION_PROFILER = S::E_SECTION_PROFILER;
const int SPEC_SECTION_EXPECT = S::E_SECTION_EXPECT;

struct SImportKey {
    int id;
    // The text in the imports mapping, which need not follow the enum name:
    // E_SECTION_PARAMS_PRIVATE goes by "params".
    const char *key;
};

// Every test-specification section that can be inherited; base id, run
// flag, imports and derived tests never are, so they have no key.
const SImportKey IMPORT_KEYS[] = {
    {S::E_SECTION_ID, "id"},
    {S::E_SECTION_TEST_SCOPE, "scope"},
    {S::E_SECTION_DESC, "desc"},
    {S::E_SECTION_TAGS, "tags"},
    {S::E_SECTION_OPTIONS, "options"},
    {S::E_SECTION_PERSIST_VARS, "persistVars"},
    {S::E_SECTION_LOCALS, "locals"},
    {S::E_SECTION_INIT, "init"},
    {S::E_SECTION_BEGIN_STOP_CONDITION, "beginStopCondition"},
    {S::E_SECTION_END_STOP_CONDITION, "endStopCondition"},
    {S::E_SECTION_FUNC, "func"},
    {S::E_SECTION_TIMEOUT, "testTimeout"},
    {S::E_SECTION_CORE_ID, "coreId"},
    {S::E_SECTION_INIT_TARGET, "initTargetFunc"},
    {S::E_SECTION_INITFUNC, "initFunc"},
    {S::E_SECTION_ENDFUNC, "endFunc"},
    {S::E_SECTION_RESTORE_TARGET, "restoreTargetFunc"},
    {S::E_SECTION_STUBS, "stubs"},
    {S::E_SECTION_USER_STUBS, "userStubs"},
    {S::E_SECTION_TEST_POINTS, "testPoints"},
    {S::E_SECTION_PRE_CONDITION, "preCondition"},
    {S::E_SECTION_ASSERT, "assert"},
    {S::E_SECTION_STACK_USAGE, "stackUsage"},
    {S::E_SECTION_LOG, "log"},
    {S::E_SECTION_ANALYZER, "analyzer"},
    {S::E_SECTION_HIL, "hil"},
    {S::E_SECTION_DRY_RUN, "dryRun"},
    {S::E_SECTION_DIAGRAMS, "diagrams"},
    {S::E_SECTION_PARAMS_PRIVATE, "params"},
    {SPEC_SECTION_TRACE, "trace"},
    {SPEC_SECTION_COVERAGE, "coverage"},
    {SPEC_SECTION_PROFILER, "profiler"},
    {SPEC_SECTION_EXPECT, "expect"},
};

// Imports and their entries are inherited only as the imports section of a
// test specification that holds them directly.
bool isImportsMerged(const CTestBaseSPtr &parent)
{
    // The order of the tests matters. An empty parent stops at the first one, and the section id
    // may be used only after the second, because record classes number their sections
    // independently and the same number would mean something else in another record.
    return parent && parent->isTestSpecification() &&
           parent->isSectionMergedInParent(SPEC_SECTION_IMPORTS);
}

} // namespace

// ------------------------------------------------------- CTestImportSources

const CTestBase::SClassTables &CTestImportSources::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_IS_INHERIT] = CYAMLScalar("inherit");
        tables.keys[E_SECTION_TEST_IDS] = CYAMLScalar("ids");
        tables.types[E_SECTION_IS_INHERIT] = EYAMLBool;
        tables.types[E_SECTION_TEST_IDS] = EYAMLSeqence;
        tables.defaults[E_SECTION_IS_INHERIT] = 0;
    });
    return tables;
}

CTestImportSources::CTestImportSources(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestImportSources::~CTestImportSources() = default;

CTestBaseSPtr CTestImportSources::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestImportSources>(parent);
}

bool CTestImportSources::isMerged() const
{
    return isImportsMerged(getParent());
}

CTestBaseSPtr CTestImportSources::createTestBase(int section, size_t) const
{
    // The test ids are refused as well: they are a plain sequence, reached through the adapter
    // from getImportedTestIds and not through a sub-record.
    if (section == E_SECTION_IS_INHERIT)
        return CTestBaseSPtr();
    throw VELM_EXC(IllegalStateException, "Can not create section with given ID in CTestImportSources!")
        .addData("section", section);
}

CTestImportSourcesSPtr CTestImportSources::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestImportSourcesSPtr();
    CTestImportSourcesSPtr sources = recordCast<CTestImportSources>(testBase);
    if (!sources)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestImportSectionSPtr.");
    return sources;
}

CSequenceAdapter CTestImportSources::getImportedTestIds(bool isConst)
{
    return CSequenceAdapter(shared_from_this(), E_SECTION_TEST_IDS, isConst);
}

// ------------------------------------------------------------- CTestImports

const CTestBase::SClassTables &CTestImports::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        // One type fits every row, because an entry describes how a section is inherited, not what
        // it holds: the one for testTimeout is a record with a flag and ids, not a number. A
        // section added to the key table needs no further code here.
        for (const SImportKey &entry : IMPORT_KEYS) {
            tables.keys[entry.id] = CYAMLScalar(entry.key);
            tables.types[entry.id] = ETestBase;
        }
        tables.deprecatedIds = {SPEC_SECTION_TRACE, SPEC_SECTION_COVERAGE, SPEC_SECTION_PROFILER,
                           SPEC_SECTION_EXPECT};
    });
    return tables;
}

CTestImports::CTestImports(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestImports::~CTestImports() = default;

CTestBaseSPtr CTestImports::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestImports>(parent);
}

bool CTestImports::isMerged() const
{
    return isImportsMerged(getParent());
}

CTestBaseSPtr CTestImports::createTestBase(int, size_t) const
{
    // Entries for all sections share one class, so both arguments are ignored. An id without a key
    // is therefore accepted here too; refusing it is the job of getSectionSources.
    return std::make_shared<CTestImportSources>(
        std::const_pointer_cast<CTestBase>(shared_from_this()));
}

CTestImportsSPtr CTestImports::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestImportsSPtr();
    CTestImportsSPtr imports = recordCast<CTestImports>(testBase);
    if (!imports)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestImportsSPtr.");
    return imports;
}

CTestImportSourcesSPtr CTestImports::getSectionSources(int section, bool isConst)
{
    if (containsSection(section)) {
        // An entry that is already set is fetched the same way for both kinds of read. The
        // constness asked for matters only for an unset one, which is left to getTestBase.
        if (isSectionSet(section))
            return CTestImportSources::cast(CTestBase::cast(getSectionValue(section, true)));
        return CTestImportSources::cast(getTestBase(section, isConst));
    }
    // An entry stored under an id without a key could never be written.
    if (!isConst)
        throw VELM_EXC(IllegalArgumentException, "Section has no entry in imports: " +
                                                     std::to_string(section))
            .addData("className", getClassName())
            .addData("section", section);
    // This entry has the record as its parent but is stored nowhere, and each call makes a new
    // one. It is marked const because a change made to it would be lost. The line argument has no
    // effect, as createTestBase ignores it.
    CTestBaseSPtr entry = createTestBase(section, static_cast<size_t>(-1));
    entry->setConst(true);
    return CTestImportSources::cast(entry);
}

void CTestImports::parsingEnd()
{
    // A filled analyzer entry wins: the old ones are then dropped below without being looked at.
    if (isSectionEmpty(SPEC_SECTION_ANALYZER)) {
        // The order is the precedence, and the break lets only one entry through. If trace is
        // empty while coverage and profiler are filled, coverage becomes the analyzer entry and
        // profiler is dropped.
        for (int old : {SPEC_SECTION_TRACE, SPEC_SECTION_COVERAGE, SPEC_SECTION_PROFILER}) {
            if (isSectionEmpty(old))
                continue;
            // No conversion is needed, since old and new entries are of the same class.
            setSectionValue(SPEC_SECTION_ANALYZER, getSectionValue(old, true));
            // The comments on the old key go with its entry.
            copyCommentsFromSection(SPEC_SECTION_ANALYZER, old, shared_from_this());
            break;
        }
    }
    // This has to follow the move, which still reads the value and the comments of the old
    // section. It covers all three ids, including the one just moved, so no rule remains under two
    // keys. The expect entry is not in the list and stays as it was read.
    for (int old : {SPEC_SECTION_TRACE, SPEC_SECTION_COVERAGE, SPEC_SECTION_PROFILER}) {
        setSectionValue(old, CTestObjectSPtr());
        setComment(old, KEY, NEW_LINE_COMMENT, std::string());
        setComment(old, KEY, END_OF_LINE_COMMENT, std::string());
    }
}

} // namespace velm
