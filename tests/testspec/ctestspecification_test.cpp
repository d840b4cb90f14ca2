// The test specification record: its section table, defaults, accessors,
// sub-records and lookups in its lists.
#include <gtest/gtest.h>

#include <climits>

#include "testrecords.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestdiagrams.h"
#include "testspec/ctestimports.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"
#include "testspec/ctesttrace.h"
#include "testspec/ctestuserstub.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using velm::testrec::failureOf;
// The tests build specification records, either empty or parsed from short YAML texts, and check
// what their accessors return, store, write and refuse. A recurring rule is that reading leaves a
// section unset, while a getter called with false creates and stores the sub-record with the
// specification as its parent. Many tests are tables of cases looped over with SCOPED_TRACE, so
// that a failure names its row. Refusals are caught with failureOf, which turns an exception into
// a kind, a message and data that can be compared. Each test makes its own records, so no state
// passes from one test to another.
typedef CTestSpecification S;

namespace ctestspecification_test {
namespace {

// One expected row of the section table: the number, the YAML key and the kind of value. The
// numbers must rise by one from row to row, because the test compares them with a running counter.
struct SSectionCase {
    int id;
    const char *key;
    CTestObject::ETestObjType type;
};

// The rows stand in the order of the section numbers, 0 to 36. A new section in the middle shifts
// each later number, so this table and the bare numbers in SectionTable have to change together.
const SSectionCase SECTIONS[] = {
    {S::E_SECTION_ID, "id", CTestObject::EYAMLScalar},
    {S::E_SECTION_TEST_SCOPE, "testScope", CTestObject::EYAMLEnum},
    {S::E_SECTION_BASE_ID, "baseId", CTestObject::EYAMLScalar},
    {S::E_SECTION_RUN, "run", CTestObject::EYAMLBool},
    {S::E_SECTION_IMPORTS, "imports", CTestObject::ETestBase},
    {S::E_SECTION_DESC, "desc", CTestObject::EYAMLScalar},
    {S::E_SECTION_TAGS, "tags", CTestObject::EYAMLSeqence},
    {S::E_SECTION_OPTIONS, "options", CTestObject::EYAMLMap},
    {S::E_SECTION_PERSIST_VARS, "persistVars", CTestObject::ETestBase},
    {S::E_SECTION_LOCALS, "locals", CTestObject::EYAMLMap},
    {S::E_SECTION_INIT, "init", CTestObject::EYAMLMap},
    {S::E_SECTION_BEGIN_STOP_CONDITION, "beginStopCondition", CTestObject::ETestBase},
    {S::E_SECTION_END_STOP_CONDITION, "endStopCondition", CTestObject::ETestBase},
    {S::E_SECTION_FUNC, "func", CTestObject::ETestBase},
    {S::E_SECTION_TIMEOUT, "testTimeout", CTestObject::EYAMLScalar},
    {S::E_SECTION_CORE_ID, "coreId", CTestObject::EYAMLScalar},
    {S::E_SECTION_INIT_TARGET, "initTargetFunc", CTestObject::ETestBase},
    {S::E_SECTION_INITFUNC, "initFunc", CTestObject::ETestBase},
    {S::E_SECTION_ENDFUNC, "endFunc", CTestObject::ETestBase},
    {S::E_SECTION_RESTORE_TARGET, "restoreTargetFunc", CTestObject::ETestBase},
    {S::E_SECTION_STUBS, "stubs", CTestObject::ETestBaseList},
    {S::E_SECTION_USER_STUBS, "userStubs", CTestObject::ETestBaseList},
    {S::E_SECTION_TEST_POINTS, "testPoints", CTestObject::ETestBaseList},
    {S::E_SECTION_PRE_CONDITION, "preCondition", CTestObject::ETestBase},
    {S::E_SECTION_ASSERT, "assert", CTestObject::ETestBase},
    {S::E_SECTION_STACK_USAGE, "stackUsage", CTestObject::ETestBase},
    {S::E_SECTION_LOG, "log", CTestObject::ETestBase},
    {S::E_SECTION_ANALYZER, "analyzer", CTestObject::ETestBase},
    {S::E_SECTION_HIL, "hil", CTestObject::ETestBase},
    {S::E_SECTION_DRY_RUN, "dryRun", CTestObject::ETestBase},
    {S::E_SECTION_DIAGRAMS, "diagrams", CTestObject::ETestBase},
    {S::E_SECTION_TESTS, "tests", CTestObject::ETestBaseList},
    {S::E_SECTION_PARAMS_PRIVATE, "params", CTestObject::EYAMLSeqence},
    {S::E_SECTION_TRACE, "trace", CTestObject::ETestBase},
    {S::E_SECTION_COVERAGE, "coverage", CTestObject::ETestBase},
    {S::E_SECTION_PROFILER, "profiler", CTestObject::ETestBase},
    {S::E_SECTION_EXPECT, "expect", CTestObject::EYAMLSeqence},
};

// Checks the mapping in both directions, number to key and key to number, and then how the numbers
// are split between current and deprecated sections.
TEST(CTestSpecificationTest, SectionTable)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    int expectedId = 0;
    for (const SSectionCase &c : SECTIONS) {
        SCOPED_TRACE(c.key);
        // The counter pins the numeric value and not just the name: "stubs" is the 21st row, so
        // its constant must be 20.
        EXPECT_EQ(expectedId++, c.id);
        EXPECT_EQ(c.key, spec->getTagName(c.id));
        EXPECT_EQ(c.type, spec->getSectionType(c.id));
        EXPECT_EQ(c.id, spec->getSectionId(c.key));
    }
    // The table ends at 36, so 37 is the first number that belongs to no section.
    EXPECT_FALSE(spec->containsSection(37));

    IntVector ids;
    spec->getSectionIds(ids);
    IntVector current;
    // Sections 0 to 31, "id" to "tests", are reported as current. The remaining five, "params" to
    // "expect", appear just in the deprecated list, although their keys and types are still known.
    for (int id = 0; id <= 31; ++id)
        current.push_back(id);
    EXPECT_EQ(current, ids);
    IntVector deprecated;
    spec->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ((IntVector{32, 33, 34, 35, 36}), deprecated);
}

// Covers the values that a record reports while none of its sections is set.
TEST(CTestSpecificationTest, DefaultsAndEnumTexts)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    // Default values are plain numbers: 1 stands for true in a boolean section and 0 is the index
    // of the first name, unitTest, in an enum section. A scalar section gives 0 as well.
    EXPECT_EQ(1, spec->getDefaultValue(S::E_SECTION_RUN));
    EXPECT_EQ(0, spec->getDefaultValue(S::E_SECTION_TEST_SCOPE));
    EXPECT_EQ(0, spec->getDefaultValue(S::E_SECTION_ID));
    StrVector names;
    // The return value is the default text, while the full list of names goes to the second
    // argument.
    EXPECT_EQ("unitTest", spec->getEnumValues(S::E_SECTION_TEST_SCOPE, names));
    EXPECT_EQ((StrVector{"unitTest", "systemTest"}), names);
    // A boolean section has no list of names, so the request is refused instead of giving an empty
    // list.
    EXPECT_THROW(spec->getEnumValues(S::E_SECTION_RUN, names), IllegalArgumentException);

    // A new specification.
    EXPECT_EQ(E_DEFAULT, spec->getRunFlag());
    // The flag itself stays E_DEFAULT when the section is unset; reading it as a bool resolves it
    // through the section's default of 1.
    EXPECT_TRUE(spec->getBoolValueAsBool(S::E_SECTION_RUN));
    EXPECT_EQ(S::E_UNIT_TEST, spec->getTestScope());
    EXPECT_EQ(-1, spec->getTestTimeout());
    EXPECT_EQ(-1, spec->getSourceLineNumber());
    // A slash takes the place of each missing part, here both the test id and the function name.
    EXPECT_EQ("/ : /", spec->getUILabel());
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, spec->getMainMapStyle());
    EXPECT_FALSE(spec->hasMergedFilterInfo());
    EXPECT_FALSE(spec->getCachedMergedTestSpec());
    EXPECT_EQ("", spec->getWarnings());
    EXPECT_TRUE(spec->isEmpty());

    // The location of a record that was not read from a file. The end line is -1, just as the
    // source line number is -1 above.
    const SFileLocation &location = spec->getFileLocation();
    EXPECT_EQ(-1, location.m_endLine);
    EXPECT_EQ(0u, location.m_indent);
    EXPECT_EQ(2u, location.m_textIndent);
    EXPECT_EQ('\n', location.m_separator);
    EXPECT_TRUE(location.m_isEndOnOwnLine);
    EXPECT_FALSE(location.m_isSaved);
}

// Sets the scalar sections through their typed setters and reads them back, both through the
// getters and as YAML text.
TEST(CTestSpecificationTest, ScalarAccessorsWriteTheirSections)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    spec->setTestId("t1");
    spec->setBaseId("b1");
    spec->setDescription("line one\nline two");
    spec->setCoreId("core0");
    spec->setRunFlag(E_FALSE);
    spec->setTestScope(S::E_SYSTEM_TEST);
    spec->setTestTimeout(250);
    EXPECT_EQ("t1", spec->getTestId());
    EXPECT_EQ("b1", spec->getBaseId());
    EXPECT_EQ("core0", spec->getCoreId());
    EXPECT_EQ(E_FALSE, spec->getRunFlag());
    EXPECT_EQ(S::E_SYSTEM_TEST, spec->getTestScope());
    EXPECT_EQ(250, spec->getTestTimeout());
    // The text follows the section numbers and not the order of the calls: the scope was set sixth
    // but is written second. The description has two lines and is written as a literal block.
    EXPECT_EQ("id: t1\n"
              "testScope: systemTest\n"
              "baseId: b1\n"
              "run: false\n"
              "desc: |-\n"
              "  line one\n"
              "  line two\n"
              "testTimeout: 250\n"
              "coreId: core0\n",
              spec->toString());

    // E_DEFAULT can be set again after an explicit false and reads back as itself.
    spec->setRunFlag(E_DEFAULT);
    EXPECT_EQ(E_DEFAULT, spec->getRunFlag());
    // -1 means "no timeout given", so setting it empties the section instead of storing the text
    // "-1".
    spec->setTestTimeout(-1);
    EXPECT_EQ(-1, spec->getTestTimeout());
    EXPECT_TRUE(spec->isSectionEmpty(S::E_SECTION_TIMEOUT));
    // Zero is a real value and is stored as text; a setter that treated it like -1 would lose it.
    spec->setTestTimeout(0);
    EXPECT_EQ("0", spec->getTagValue(S::E_SECTION_TIMEOUT));
}

// Feeds raw text into the timeout section, past the typed setter, to check the conversion that
// happens when the value is read.
TEST(CTestSpecificationTest, TestTimeoutTexts)
{
    struct {
        const char *text;
        int timeout;
        // The expected message, or nullptr where the text converts. In the rows with a message,
        // the timeout of 0 is a filler: the getter throws before the comparison is made.
        const char *error;
    } const cases[] = {
        {"", -1, nullptr},
        {"1000", 1000, nullptr},
        {"-5", -5, nullptr},
        {"2147483647", INT_MAX, nullptr},
        {"-2147483648", INT_MIN, nullptr},
        {"2147483648", 0, "Test timeout does not fit an int!"},
        {"-2147483649", 0, "Test timeout does not fit an int!"},
        {"99999999999", 0, "Test timeout does not fit an int!"},
        {"1s", 0, "Integer expected: 1s"},
    };
    // The rows sit on both edges of a 32-bit int: 2147483647 is accepted and 2147483648 refused,
    // -2147483648 is accepted and -2147483649 refused. Text that is no integer, such as "1s", gets
    // its own message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CTestSpecificationSPtr spec = std::make_shared<S>();
        spec->setTagValue(S::E_SECTION_TIMEOUT, c.text);
        // The comparison runs inside the lambda, so one call covers both outcomes: a wrong value
        // fails the inner check, and an exception is handed back for the checks below.
        testrec::SFailure failure = failureOf([&] { EXPECT_EQ(c.timeout, spec->getTestTimeout()); });
        if (c.error == nullptr) {
            EXPECT_EQ("nothing thrown", failure.kind);
        } else {
            EXPECT_EQ("IllegalArgumentException", failure.kind);
            EXPECT_EQ(c.error, failure.message);
        }
    }
}

// Each way of changing the record must go through the const check, including getters that would
// create a section and removals that would find nothing.
TEST(CTestSpecificationTest, SettersOfAConstSpecificationAreRefused)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    // A stored enum value too is changed only through the record's check.
    spec->setTestScope(S::E_UNIT_TEST);
    // The flag comes after the scope is stored; in the other order the preparation itself would be
    // refused.
    spec->setConst(true);
    // The calls with false as the last argument look like reads, but they would create and store a
    // sub-record, so they count as changes. removeStub("f") is refused too, although the record
    // has no stub.
    const std::function<void()> setters[] = {
        [&] { spec->setTestScope(S::E_SYSTEM_TEST); },
        [&] { spec->setTestId("x"); },
        [&] { spec->setRunFlag(E_TRUE); },
        [&] { spec->setTestTimeout(3); },
        [&] { spec->setTags(StrVector{"a"}); },
        [&] { spec->setInitValues("{a: 1}"); },
        [&] { spec->setExpectedResults(StrVector{"a == 1"}); },
        [&] { spec->getFunctionUnderTest(false); },
        [&] { spec->getStubs(false); },
        [&] { spec->setEnumTagValue(S::E_SECTION_TEST_SCOPE, 1); },
        [&] { spec->getYAMLObj(S::E_SECTION_INIT, false); },
        [&] { spec->removeStub("f"); },
    };
    for (const auto &setter : setters) {
        testrec::SFailure failure = failureOf(setter);
        EXPECT_EQ("IllegalStateException", failure.kind);
        // Just the start of the message is compared, because the text goes on after this prefix.
        EXPECT_EQ(0u, failure.message.find("Assigning to const CTest")) << failure.message;
    }
    spec->setConst(false);
    // The scope set before the lock is the whole content, so none of the refused calls left a
    // partial change behind, such as an empty function or stub list.
    EXPECT_EQ("testScope: unitTest\n", spec->toString());
}

TEST(CTestSpecificationTest, TestScopeOutsideItsNamesIsRefused)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    // There are two names, with indexes 0 and 1, so 2 is the first value without a name. It must
    // be refused before it is stored, which the next check confirms.
    EXPECT_THROW(spec->setTestScope(static_cast<S::ETestScope>(2)), IllegalArgumentException);
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_TEST_SCOPE));
}

// Covers the sections that hold a plain sequence or map, set from a vector or from YAML text and
// read into containers of the caller.
TEST(CTestSpecificationTest, SequenceAndMapAccessors)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    // The old entry shows that the getter replaces the content of the caller's vector instead of
    // adding to it, even when the section is unset.
    StrVector tags{"stale"};
    spec->getTags(tags);
    EXPECT_TRUE(tags.empty());
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_TAGS));
    spec->setTags(StrVector{"fast", "nightly"});
    spec->getTags(tags);
    EXPECT_EQ((StrVector{"fast", "nightly"}), tags);
    spec->setTags("[a, b, c]");
    spec->getTags(tags);
    EXPECT_EQ((StrVector{"a", "b", "c"}), tags);

    // The keys come back in written order, x before a, which a sorted container would turn round.
    // The quotes around 2 belong to the YAML text and are not part of the value.
    spec->setInitValues("{x: 1, a: '2'}");
    EXPECT_EQ((StrVector{"x", "a"}), spec->getInitKeys());
    StrVector values{"stale"};
    spec->getInitValues(values);
    EXPECT_EQ((StrVector{"1", "2"}), values);
    StrStrMap init{{"stale", "entry"}};
    spec->getInitMap(init);
    EXPECT_EQ((StrStrMap{{"x", "1"}, {"a", "2"}}), init);

    spec->setLocalVariables("{p: int*, q: char}");
    StrStrMap locals;
    spec->getLocalVariables(locals);
    EXPECT_EQ((StrStrMap{{"p", "int*"}, {"q", "char"}}), locals);
    StrVector localKeys;
    spec->getLocalVariablesKeys(localKeys);
    EXPECT_EQ((StrVector{"p", "q"}), localKeys);

    spec->setIdeOptions("{/IDE/A: 1, /IDE/B: x}");
    EXPECT_EQ((StrVector{"/IDE/A", "/IDE/B"}), spec->getOptionKeys());
    // The vector still holds the two init values here, so this also checks that they are replaced.
    spec->getOptionValues(values);
    EXPECT_EQ((StrVector{"1", "x"}), values);

    // The options are copied, comments included, and stay independent.
    spec->setComment(S::E_SECTION_OPTIONS, "/IDE/B", "# why", "# after");
    CTestSpecificationSPtr other = std::make_shared<S>();
    other->assignOptions(*spec);
    EXPECT_EQ(spec->getOptionKeys(), other->getOptionKeys());
    EXPECT_EQ("# why\n", other->getComment(S::E_SECTION_OPTIONS, "/IDE/B", S::NEW_LINE_COMMENT));
    // A change in the copy must not show up in the source, whose value is still "1".
    other->setTagValue(S::E_SECTION_OPTIONS, "/IDE/A", "changed");
    EXPECT_EQ("1", spec->getTagValue(S::E_SECTION_OPTIONS, "/IDE/A"));
}

// Reads parameters and results of a specification that has neither, then fills both.
TEST(CTestSpecificationTest, FunctionAndExpectedResults)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    StrVector params{"stale"};
    spec->getPositionParams(params);
    EXPECT_TRUE(params.empty());
    EXPECT_FALSE(spec->hasPositionParams());
    spec->getExpectedResults(params);
    EXPECT_TRUE(params.empty());
    // The reads above must not leave an empty function or assert record behind; otherwise a
    // specification that was merely looked at would no longer count as empty.
    EXPECT_TRUE(spec->isEmpty());
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_FUNC));
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_ASSERT));

    // Passing false creates the function record and stores it in the specification, so the
    // parameters set on it are visible through the specification's own getters below.
    spec->getFunctionUnderTest(false)->setPositionParameters(StrVector{"1", "x + 2"});
    EXPECT_TRUE(spec->hasPositionParams());
    spec->getPositionParams(params);
    EXPECT_EQ((StrVector{"1", "x + 2"}), params);

    spec->setExpectedResults(StrVector{"rv == 3"});
    spec->getExpectedResults(params);
    EXPECT_EQ((StrVector{"rv == 3"}), params);
}

// Runs the same check over the getters of sub-records and lists: a read with true gives a usable
// object without storing it, a call with false stores it.
TEST(CTestSpecificationTest, SubRecordsAreCreatedWithTheSpecificationAsParent)
{
    // One signature for all getters. Records are returned themselves, while for lists the lambda
    // returns the list's parent, since a list does not fit this return type.
    typedef std::function<CTestBaseSPtr(S &, bool)> Getter;
    struct {
        int section;
        Getter get;
    } const cases[] = {
        {S::E_SECTION_FUNC, [](S &s, bool c) { return s.getFunctionUnderTest(c); }},
        {S::E_SECTION_INIT_TARGET, [](S &s, bool c) { return s.getInitTargetFunction(c); }},
        {S::E_SECTION_INITFUNC, [](S &s, bool c) { return s.getInitFunction(c); }},
        {S::E_SECTION_ENDFUNC, [](S &s, bool c) { return s.getEndFunction(c); }},
        {S::E_SECTION_RESTORE_TARGET, [](S &s, bool c) { return s.getRestoreTargetFunction(c); }},
        {S::E_SECTION_PRE_CONDITION, [](S &s, bool c) { return s.getPrecondition(c); }},
        {S::E_SECTION_ASSERT, [](S &s, bool c) { return s.getAssert(c); }},
        {S::E_SECTION_BEGIN_STOP_CONDITION, [](S &s, bool c) { return s.getBeginStopCondition(c); }},
        {S::E_SECTION_END_STOP_CONDITION, [](S &s, bool c) { return s.getEndStopCondition(c); }},
        {S::E_SECTION_STACK_USAGE, [](S &s, bool c) { return s.getStackUsage(c); }},
        {S::E_SECTION_LOG, [](S &s, bool c) { return s.getLog(c); }},
        {S::E_SECTION_HIL, [](S &s, bool c) { return s.getHIL(c); }},
        {S::E_SECTION_DRY_RUN, [](S &s, bool c) { return s.getDryRun(c); }},
        {S::E_SECTION_DIAGRAMS, [](S &s, bool c) { return s.getDiagrams(c); }},
        {S::E_SECTION_PERSIST_VARS, [](S &s, bool c) { return s.getPersistentVars(c); }},
        {S::E_SECTION_IMPORTS, [](S &s, bool c) { return s.getImports(c); }},
        {S::E_SECTION_STUBS, [](S &s, bool c) { return s.getStubs(c)->getParent(); }},
        {S::E_SECTION_USER_STUBS, [](S &s, bool c) { return s.getUserStubs(c)->getParent(); }},
        {S::E_SECTION_TEST_POINTS, [](S &s, bool c) { return s.getTestPoints(c)->getParent(); }},
        {S::E_SECTION_TESTS, [](S &s, bool c) { return s.getChildren(c)->getParent(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        CTestSpecificationSPtr spec = std::make_shared<S>();
        // The const read has to come first: once the section is stored, it could no longer show
        // that reading leaves the section unset.
        CTestBaseSPtr constRead = c.get(*spec, true);
        ASSERT_TRUE(constRead);
        EXPECT_FALSE(spec->isSectionSet(c.section));
        CTestBaseSPtr stored = c.get(*spec, false);
        EXPECT_TRUE(spec->isSectionSet(c.section));
        // For a record the stored object must have the specification as parent, and a later const
        // read must return that same object and not a new one. For a list, the value already is
        // the parent, so it is compared with the specification directly.
        if (spec->getSectionType(c.section) == CTestObject::ETestBase) {
            EXPECT_EQ(spec, stored->getParent());
            EXPECT_EQ(stored, c.get(*spec, true));
        } else {
            EXPECT_EQ(spec, stored);
        }
    }
}

// Each section that holds records, or a list of them, is tied to one class. For a list section
// such as "stubs", the created object is a single element, not the list.
TEST(CTestSpecificationTest, CreateTestBaseMakesTheClassOfEachSection)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    struct {
        int section;
        std::function<void(const CTestBaseSPtr &)> cast;
    } const cases[] = {
        {S::E_SECTION_FUNC, [](const CTestBaseSPtr &r) { CTestFunction::cast(r); }},
        {S::E_SECTION_ASSERT, [](const CTestBaseSPtr &r) { CTestAssert::cast(r); }},
        {S::E_SECTION_IMPORTS, [](const CTestBaseSPtr &r) { CTestImports::cast(r); }},
        {S::E_SECTION_STUBS, [](const CTestBaseSPtr &r) { CTestStub::cast(r); }},
        {S::E_SECTION_USER_STUBS, [](const CTestBaseSPtr &r) { CTestUserStub::cast(r); }},
        {S::E_SECTION_TEST_POINTS, [](const CTestBaseSPtr &r) { CTestPoint::cast(r); }},
        {S::E_SECTION_TRACE, [](const CTestBaseSPtr &r) { CTestTrace::cast(r); }},
        {S::E_SECTION_DIAGRAMS, [](const CTestBaseSPtr &r) { CTestDiagrams::cast(r); }},
        {S::E_SECTION_TESTS, [](const CTestBaseSPtr &r) { CTestSpecification::cast(r); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        CTestBaseSPtr created = spec->createTestBase(c.section, 12);
        // A cast to the wrong class throws, so a cast that passes proves the class of the created
        // record.
        EXPECT_NO_THROW(c.cast(created));
        EXPECT_EQ(spec, created->getParent());
    }
    // The second argument becomes the source line of a created test case. The largest size_t value
    // means "no line" and has to come out as -1.
    EXPECT_EQ(12, S::cast(spec->createTestBase(S::E_SECTION_TESTS, 12))->getSourceLineNumber());
    EXPECT_EQ(-1, S::cast(spec->createTestBase(S::E_SECTION_TESTS, size_t(-1)))
                      ->getSourceLineNumber());

    // A scalar section, a sequence section and a number outside the table hold no records. All
    // three are refused with the same message, and the data names the section that was asked for.
    for (int section : {int(S::E_SECTION_DESC), int(S::E_SECTION_TAGS), 37}) {
        testrec::SFailure failure = failureOf([&] { spec->createTestBase(section, 0); });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ("Can not create CTestBase for section in CTestSpecification!", failure.message);
        EXPECT_EQ((std::vector<std::string>{"section=" + std::to_string(section)}), failure.data);
    }
}

// Covers casts from the common base type, assignment from a record of another class, and what a
// copy carries along.
TEST(CTestSpecificationTest, CastAndAssign)
{
    // A null pointer passes through the cast as null; just an object of another class is refused.
    EXPECT_FALSE(S::cast(CTestBaseSPtr()));
    CTestBaseSPtr function = std::make_shared<CTestFunction>();
    function->setTagValue(CTestFunction::E_SECTION_FUNC_NAME, "f");
    testrec::SFailure failure = failureOf([&] { S::cast(function); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestSpecification!", failure.message);
    ASSERT_EQ(1u, failure.data.size());
    EXPECT_EQ(0u, failure.data[0].find("testBase=")) << failure.data[0];

    CTestSpecificationSPtr spec = std::make_shared<S>();
    EXPECT_THROW(spec->assign(function), IllegalStateException);
    EXPECT_THROW(spec->createInstance(function), IllegalStateException);
    // The refused assign must leave the target as it was, with nothing taken over from the
    // function record.
    EXPECT_TRUE(spec->isEmpty());

    // The file location travels with assign; the caches stay.
    CTestSpecificationSPtr source = S::parseTestSpec("id: a\nfunc: [f]\n");
    source->getFileLocation().m_startLine = 40;
    source->setMergedFilterInfo("c", "p", "m", "f", "a", StrVector());
    CTestSpecificationSPtr copied = S::cast(CTestBase::cast(source->copy()));
    EXPECT_EQ(40, copied->getSourceLineNumber());
    EXPECT_FALSE(copied->hasMergedFilterInfo());
    EXPECT_TRUE(copied->equalsData(source));
    // The data is equal but the function record is a different object, so the copy is deep.
    EXPECT_NE(source->getFunctionUnderTest(true), copied->getFunctionUnderTest(true));
}

// The test as a run takes it: every section and key comment but the derived
// test cases, the file location, the filter's values and the parent; nothing
// shared with the original, no runtime member of a test point.
TEST(CTestSpecificationTest, CopyForRun)
{
    // The text without derived tests serves twice: as the first part of the source and, parsed
    // alone, as the expected content of the copy.
    const std::string own = "id: base\n"
                            "func: [f, [1], rv]\n"
                            "# the limit\n"
                            "testPoints:\n"
                            "- tpId: tp\n"
                            "  location: {resourceType: function, resourceName: f, line: 2}\n";
    CTestSpecificationSPtr root = S::parseTestSpec("id: root\n");
    CTestSpecificationSPtr source = S::parseTestSpec(own + "# derived ones\ntests:\n- id: derived\n- id: derived2\n");
    // Gives the source a parent, so that the copy can be checked for keeping it.
    root->addChildAndSetParent(-1, source);
    source->getFileLocation().m_startLine = 40;
    source->setMergedFilterInfo("c", "p", "m", "f", "base", StrVector{"t"});
    // A runtime value that is not part of the YAML data. It is set before the copy is made, so the
    // address of 0 expected in the copy shows that it was not carried over.
    source->getTestPoint("tp")->setRuntimeAddress(0x1234);

    CTestSpecificationSPtr copied = source->copyForRun();
    EXPECT_TRUE(copied->equalsData(S::parseTestSpec(own)));
    EXPECT_EQ(source->getComment(S::E_SECTION_TEST_POINTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT),
              copied->getComment(S::E_SECTION_TEST_POINTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // Without this check, the comparison above would also pass if both comments were empty.
    EXPECT_NE("", copied->getComment(S::E_SECTION_TEST_POINTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    EXPECT_EQ(0, copied->getNoOfDerivedSpecs());
    // The derived tests are left out of the copy but not taken away from the source.
    EXPECT_EQ(2, source->getNoOfDerivedSpecs());
    EXPECT_EQ(40, copied->getSourceLineNumber());
    std::string coreId, partition, module, function, testId;
    StrVector tags;
    ASSERT_TRUE(copied->getMergedFilterInfo(coreId, partition, module, function, testId, tags));
    EXPECT_EQ("c|p|m|f|base|t", coreId + "|" + partition + "|" + module + "|" + function + "|" + testId + "|" + tags[0]);
    EXPECT_EQ(root, copied->getParentTestSpecification());
    EXPECT_EQ(0u, copied->getTestPoint("tp")->getRuntimeAddress());

    // Changes the copy at three depths, the test point, its location and the specification itself,
    // to show that the source shares none of them.
    copied->getTestPoint("tp")->setRuntimeAddress(0x5678);
    copied->getTestPoint("tp")->getLocation(true)->setRuntimeLocation("a.c: 2");
    copied->setTestId("changed");
    EXPECT_EQ(0x1234u, source->getTestPoint("tp")->getRuntimeAddress());
    EXPECT_EQ("", source->getTestPoint("tp")->getLocation(true)->getRuntimeLocation());
    EXPECT_EQ("base", source->getTestId());
    // A specification without filter values gives a copy without them.
    EXPECT_FALSE(S::parseTestSpec(own)->copyForRun()->hasMergedFilterInfo());
}

TEST(CTestSpecificationTest, MainMapStyleStaysBlock)
{
    CTestSpecificationSPtr spec = S::parseTestSpec("{id: a, desc: d}");
    // The request for flow style has no effect. The text was also parsed from flow style, yet it
    // is written as a block.
    spec->setMainMapStyle(IEmitter::EYAML_FLOW_STYLE);
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, spec->getMainMapStyle());
    EXPECT_EQ("id: a\ndesc: |-\n  d\n", spec->toString());
}

// Covers the four combinations of a present or missing id and function name.
TEST(CTestSpecificationTest, UILabel)
{
    struct {
        const char *yaml;
        const char *label;
    } const cases[] = {
        {"id: t1\nfunc: [f]", "t1 : f"},
        {"func: [f]", "/ : f"},
        {"id: t1", "t1 : /"},
        {"desc: only", "/ : /"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        CTestSpecificationSPtr spec = S::parseTestSpec(c.yaml);
        EXPECT_EQ(c.label, spec->getUILabel());
        // Building the label must not create a function section: afterwards it is set just where
        // the YAML text itself contains "func".
        EXPECT_EQ(spec->isSectionSet(S::E_SECTION_FUNC),
                  std::string(c.yaml).find("func") != std::string::npos);
    }
}

// The stub list is f, g, f. The repeated f makes the order of removal visible, and the return
// value names r1 and r2 tell the two apart.
const char *const STUBS_YAML = "stubs:\n"
                               "- stubbedFunc: f\n"
                               "  retValName: r1\n"
                               "- stubbedFunc: g\n"
                               "- stubbedFunc: f\n"
                               "  retValName: r2\n"
                               "userStubs:\n"
                               "- func: u\n"
                               "  replacementFunc: v\n"
                               "testPoints:\n"
                               "- tpId: p1\n"
                               "- tpId: p2\n";

TEST(CTestSpecificationTest, LookupsInTheLists)
{
    CTestSpecificationSPtr spec = S::parseTestSpec(STUBS_YAML);
    EXPECT_EQ("r1", spec->getStub("f")->getTagValue(CTestStub::E_SECTION_RET_VAL_NAME));
    // Names are compared with case, so "F" does not find the stub of "f".
    EXPECT_FALSE(spec->getStub("F"));
    EXPECT_EQ("u", spec->getUserStub("u")->getFunctionName());
    // A user stub is found by the function it replaces, u, and not by the replacement, v.
    EXPECT_FALSE(spec->getUserStub("v"));
    EXPECT_EQ("p2", spec->getTestPoint("p2")->getId());
    EXPECT_EQ(1, spec->getTestPointIdx("p2"));
    EXPECT_EQ(-1, spec->getTestPointIdx("p3"));
    EXPECT_FALSE(spec->getTestPoint("p3"));

    // Two stubs of one function: the first goes first.
    EXPECT_EQ(0, spec->removeStub("f"));
    EXPECT_EQ("r2", spec->getStub("f")->getTagValue(CTestStub::E_SECTION_RET_VAL_NAME));
    EXPECT_EQ(1, spec->removeStub("f"));
    EXPECT_EQ(-1, spec->removeStub("f"));
    EXPECT_EQ(0, spec->removeUserStub("u"));
    EXPECT_EQ(-1, spec->removeUserStub("u"));
    // The user-stub list has lost its last element and is left out of the text, while the stub
    // list keeps g.
    EXPECT_EQ("stubs:\n- stubbedFunc: g\ntestPoints:\n- tpId: p1\n- tpId: p2\n", spec->toString());
}

// The lookups differ in what they leave behind, so the state of each section is checked right
// after the call.
TEST(CTestSpecificationTest, LookupsOnASpecificationWithoutLists)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    EXPECT_FALSE(spec->getStub("f"));
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_STUBS));
    EXPECT_FALSE(spec->getTestPoint("p"));
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_TEST_POINTS));
    // The user-stub lookup stores an empty list, which is not written.
    EXPECT_FALSE(spec->getUserStub("f"));
    EXPECT_TRUE(spec->isSectionSet(S::E_SECTION_USER_STUBS));
    // Unlike the lookup by getStub, which left the section unset above, a removal stores an empty
    // list even when it finds nothing.
    EXPECT_EQ(-1, spec->removeStub("f"));
    EXPECT_TRUE(spec->isSectionSet(S::E_SECTION_STUBS));
    EXPECT_EQ("{}\n", spec->toString());
}

// Negative indexes count from the end. With the list f, g, f, index -1 removes the last element
// and leaves "fg", and -3 removes the first and leaves "gf". Valid indexes run from -3 to 2.
TEST(CTestSpecificationTest, RemoveStubByIndex)
{
    struct {
        int index;
        const char *left; // nullptr: refused
        const char *error;
    } const cases[] = {
        {0, "gf", nullptr},
        {1, "ff", nullptr},
        {2, "fg", nullptr},
        {-1, "fg", nullptr},
        {-3, "gf", nullptr},
        {3, nullptr, "IndexOutOfBoundsException"},
        {-4, nullptr, "IndexOutOfBoundsException"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        CTestSpecificationSPtr spec = S::parseTestSpec(STUBS_YAML);
        testrec::SFailure failure = failureOf([&] { spec->removeStub(c.index); });
        // The names of the remaining stubs are joined into one string, so that count and order are
        // compared at once.
        std::string left;
        for (const CTestBaseSPtr &stub : spec->getStubs(true)->getElements())
            left += CTestStub::cast(stub)->getFunctionName();
        if (c.left != nullptr) {
            EXPECT_EQ("nothing thrown", failure.kind);
            EXPECT_EQ(c.left, left);
        } else {
            EXPECT_EQ(c.error, failure.kind);
            // A refused index must leave the list complete.
            EXPECT_EQ("fgf", left);
        }
    }
    // An empty list has its own error, with another exception type than an index out of range.
    CTestSpecificationSPtr empty = std::make_shared<S>();
    testrec::SFailure failure = failureOf([&] { empty->removeStub(-1); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Can not remove element from empty list!", failure.message);
}

// Copies the three lists one by one into an empty specification.
TEST(CTestSpecificationTest, AssignListsCopiesWithKeyComments)
{
    CTestSpecificationSPtr source = S::parseTestSpec(std::string("# the stubs\n") + STUBS_YAML);
    CTestSpecificationSPtr target = std::make_shared<S>();
    target->assignStubs(source);
    target->assignUserStubs(source);
    target->assignTestPoints(source);
    EXPECT_EQ(3, target->getStubs(true)->size());
    // The copied stub belongs to the target, and the next check shows that it is not the source's
    // object. If the elements were shared, a change on one side would reach the other.
    EXPECT_EQ(target, target->getStubs(true)->get(0)->getParent());
    EXPECT_NE(source->getStubs(true)->get(0), target->getStubs(true)->get(0));
    EXPECT_EQ("# the stubs\n", target->getComment(S::E_SECTION_STUBS, S::KEY, S::NEW_LINE_COMMENT));
    EXPECT_EQ(2, target->getTestPoints(true)->size());

    // An empty list on the other side unsets the section.
    target->assignStubs(std::make_shared<S>());
    EXPECT_FALSE(target->isSectionSet(S::E_SECTION_STUBS));
}

// Trace, coverage and profiler are reached by shortcuts on the specification, but they are stored
// inside its analyzer record.
TEST(CTestSpecificationTest, AnalyzerPartsThroughTheSpecification)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    EXPECT_TRUE(spec->getTrace(true));
    EXPECT_TRUE(spec->getCoverage(true));
    EXPECT_TRUE(spec->getProfiler(true));
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_ANALYZER));
    // Creating the trace also creates the analyzer that holds it; the coverage part stays unset.
    spec->getTrace(false);
    ASSERT_TRUE(spec->isSectionSet(S::E_SECTION_ANALYZER));
    EXPECT_TRUE(spec->getAnalyzer(true)->isSectionSet(CTestAnalyzer::E_SECTION_TRACE));
    EXPECT_FALSE(spec->getAnalyzer(true)->isSectionSet(CTestAnalyzer::E_SECTION_COVERAGE));
}

// The class is checked when the value is stored, so a function record never gets into the log
// section, where a later typed read would have to deal with it.
TEST(CTestSpecificationTest, SubRecordOfAnotherClassIsRefusedWhereItIsStored)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    EXPECT_EQ(CTestBase::MSG_SECTION_OTHER_KIND,
              failureOf([&] { spec->setSectionValue(S::E_SECTION_LOG, std::make_shared<CTestFunction>()); }).message);
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_LOG));
}

// The three old analyzer sections are refused by the specification's own emptiness test, since
// their content is to be looked up in the analyzer.
TEST(CTestSpecificationTest, DeprecatedAnalyzerSectionsRefuseTheEmptinessTest)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    for (int section : {S::E_SECTION_TRACE, S::E_SECTION_COVERAGE, S::E_SECTION_PROFILER}) {
        testrec::SFailure failure = failureOf([&] { spec->isSectionEmpty(section); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ("Deprecated section id! Call method getAnalyzer() and test sections there!",
                  failure.message);
        EXPECT_EQ((std::vector<std::string>{"sectionId=" + std::to_string(section)}),
                  failure.data);
        // The record's own test, which the reader uses, still answers.
        EXPECT_TRUE(static_cast<CTestBase &>(*spec).isSectionEmpty(section));
    }
    // The refusal covers just the three analyzer parts. The other two deprecated sections still
    // answer normally.
    EXPECT_TRUE(spec->isSectionEmpty(S::E_SECTION_EXPECT));
    EXPECT_TRUE(spec->isSectionEmpty(S::E_SECTION_PARAMS_PRIVATE));
}

// Writes single sections into a map that the caller has opened. The stream, the document and the
// map have to be opened in this order before the first member and closed in reverse.
TEST(CTestSpecificationTest, SerializeMemberWritesOneSection)
{
    CTestSpecificationSPtr spec = S::parseTestSpec("id: a\ncoreId: c\n");
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    emitter->mapStart(IEmitter::EYAML_BLOCK_STYLE, false);
    spec->serializeMember(emitter, S::E_SECTION_CORE_ID);
    // The description is unset, so this call adds nothing. The id is set but was not asked for, so
    // it is missing from the text as well.
    spec->serializeMember(emitter, S::E_SECTION_DESC);
    emitter->mapEnd();
    emitter->endDocument(true);
    emitter->endStream();
    EXPECT_EQ("coreId: c\n", out.str());
}

} // namespace
} // namespace ctestspecification_test
