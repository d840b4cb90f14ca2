#include "testspec/ctestimports.h"

#include "core/iexception.h"

namespace velm {

namespace {

// Section ids of the test specification that this record refers to.
const int SPEC_SECTION_IMPORTS = 4;
const int SPEC_SECTION_ANALYZER = 27;
const int SPEC_SECTION_TRACE = 33;
const int SPEC_SECTION_COVERAGE = 34;
const int SPEC_SECTION_PROFILER = 35;
const int SPEC_SECTION_EXPECT = 36;

struct SImportKey {
    int id;
    const char *key;
};

// Every test-specification section that can be inherited; base id, run
// flag, imports and derived tests never are, so they have no key.
const SImportKey IMPORT_KEYS[] = {
    {0, "id"},
    {1, "scope"},
    {5, "desc"},
    {6, "tags"},
    {7, "options"},
    {8, "persistVars"},
    {9, "locals"},
    {10, "init"},
    {11, "beginStopCondition"},
    {12, "endStopCondition"},
    {13, "func"},
    {14, "testTimeout"},
    {15, "coreId"},
    {16, "initTargetFunc"},
    {17, "initFunc"},
    {18, "endFunc"},
    {19, "restoreTargetFunc"},
    {20, "stubs"},
    {21, "userStubs"},
    {22, "testPoints"},
    {23, "preCondition"},
    {24, "assert"},
    {25, "stackUsage"},
    {26, "log"},
    {27, "analyzer"},
    {28, "hil"},
    {29, "dryRun"},
    {30, "diagrams"},
    {32, "params"},
    {SPEC_SECTION_TRACE, "trace"},
    {SPEC_SECTION_COVERAGE, "coverage"},
    {SPEC_SECTION_PROFILER, "profiler"},
    {SPEC_SECTION_EXPECT, "expect"},
};

// Imports and their entries are inherited only as the imports section of a
// test specification that holds them directly.
bool isImportsMerged(const CTestBaseSPtr &parent)
{
    return parent && parent->isTestSpecification() &&
           parent->isSectionMergedInParent(SPEC_SECTION_IMPORTS);
}

} // namespace

// ------------------------------------------------------- CTestImportSources

CTestBase::KeyMap CTestImportSources::s_keys;
CTestBase::TypeMap CTestImportSources::s_types;
CTestBase::DefaultMap CTestImportSources::s_defaults;
CTestBase::EnumMap CTestImportSources::s_enums;

CTestImportSources::CTestImportSources(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys[E_SECTION_IS_INHERIT] = CYAMLScalar("inherit");
    s_keys[E_SECTION_TEST_IDS] = CYAMLScalar("ids");
    s_types[E_SECTION_IS_INHERIT] = EYAMLBool;
    s_types[E_SECTION_TEST_IDS] = EYAMLSeqence;
    s_defaults[E_SECTION_IS_INHERIT] = 0;
    setTagsConst();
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
    if (section == E_SECTION_IS_INHERIT)
        return CTestBaseSPtr();
    throw VELM_EXC(IllegalStateException, "Can not create section with given ID in CTestImportSources!")
        .addData("section", section);
}

CTestImportSourcesSPtr CTestImportSources::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestImportSourcesSPtr();
    CTestImportSourcesSPtr sources = std::dynamic_pointer_cast<CTestImportSources>(testBase);
    if (!sources)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestImportSectionSPtr.");
    return sources;
}

CSequenceAdapter CTestImportSources::getImportedTestIds(bool isConst)
{
    return CSequenceAdapter(shared_from_this(), E_SECTION_TEST_IDS, isConst);
}

// ------------------------------------------------------------- CTestImports

CTestBase::KeyMap CTestImports::s_keys;
CTestBase::TypeMap CTestImports::s_types;
CTestBase::DefaultMap CTestImports::s_defaults;
CTestBase::EnumMap CTestImports::s_enums;
CTestBase::IdSet CTestImports::s_deprecatedIds;

CTestImports::CTestImports(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums, s_deprecatedIds)
{
    if (!s_keys.empty())
        return;
    for (const SImportKey &entry : IMPORT_KEYS) {
        s_keys[entry.id] = CYAMLScalar(entry.key);
        s_types[entry.id] = ETestBase;
    }
    s_deprecatedIds = {SPEC_SECTION_TRACE, SPEC_SECTION_COVERAGE, SPEC_SECTION_PROFILER,
                       SPEC_SECTION_EXPECT};
    setTagsConst();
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
    return std::make_shared<CTestImportSources>(
        std::const_pointer_cast<CTestBase>(shared_from_this()));
}

CTestImportsSPtr CTestImports::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestImportsSPtr();
    CTestImportsSPtr imports = std::dynamic_pointer_cast<CTestImports>(testBase);
    if (!imports)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestImportsSPtr.");
    return imports;
}

CTestImportSourcesSPtr CTestImports::getSectionSources(int section, bool isConst)
{
    if (containsSection(section)) {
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
    CTestBaseSPtr entry = createTestBase(section, static_cast<size_t>(-1));
    entry->setConst(true);
    return CTestImportSources::cast(entry);
}

void CTestImports::parsingEnd()
{
    if (isSectionEmpty(SPEC_SECTION_ANALYZER)) {
        for (int old : {SPEC_SECTION_TRACE, SPEC_SECTION_COVERAGE, SPEC_SECTION_PROFILER}) {
            if (isSectionEmpty(old))
                continue;
            setSectionValue(SPEC_SECTION_ANALYZER, getSectionValue(old, true));
            // The comments on the old key go with its entry.
            copyCommentsFromSection(SPEC_SECTION_ANALYZER, old, shared_from_this());
            break;
        }
    }
    for (int old : {SPEC_SECTION_TRACE, SPEC_SECTION_COVERAGE, SPEC_SECTION_PROFILER}) {
        setSectionValue(old, CTestObjectSPtr());
        setComment(old, KEY, NEW_LINE_COMMENT, std::string());
        setComment(old, KEY, END_OF_LINE_COMMENT, std::string());
    }
}

} // namespace velm
