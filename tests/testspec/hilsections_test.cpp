// The HIL, stack-usage, persistent-variable and dry-run sections: their
// tables, accessors, casts and YAML round trips.
#include <gtest/gtest.h>

#include <functional>

#include "testrecords.h"
#include "testspec/ctestdryrun.h"
#include "testspec/ctesthil.h"
#include "testspec/ctestpersistentvars.h"
#include "testspec/cteststackusage.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace hilsections_test {
namespace {

// One expected row of a record's section table: the ID, the YAML key it is written under and the
// kind of value it takes.
struct SKey {
    int id;
    const char *key;
    CTestObject::ETestObjType type;
};

// The keys stand in the order in which getSectionIds lists them, because the test compares the two
// by index; a new section has to be entered at the same place. The factory gives a case a record
// of its own.
struct STableCase {
    const char *name;
    std::function<CTestBaseSPtr()> make;
    std::vector<SKey> keys;
};

TEST(SmallSections, KeysKindsAndNoDefaults)
{
    const std::vector<STableCase> cases = {
        {"hil",
         [] { return std::make_shared<CTestHIL>(CTestBaseSPtr()); },
         {{CTestHIL::E_SECTION_HIL_PARAMS, "params", CTestObject::EYAMLMap}}},
        {"stackUsage",
         [] { return std::make_shared<CTestStackUsage>(); },
         {{CTestStackUsage::E_SECTION_MIN_SIZE, "minLimit", CTestObject::EYAMLScalar},
          {CTestStackUsage::E_SECTION_MAX_SIZE, "maxLimit", CTestObject::EYAMLScalar}}},
        {"persistVars",
         [] { return std::make_shared<CTestPersistentVars>(); },
         {{CTestPersistentVars::E_SECTION_DECL, "decl", CTestObject::EYAMLMap},
          {CTestPersistentVars::E_SECTION_DELETE, "delete", CTestObject::EYAMLSeqence},
          {CTestPersistentVars::E_SECTION_IS_DELETE_ALL, "isDeleteAll", CTestObject::EYAMLBool}}},
        {"dryRun",
         [] { return std::make_shared<CTestDryRun>(); },
         {{CTestDryRun::E_SECTION_ASSIGN, "assign", CTestObject::EYAMLMap},
          {CTestDryRun::E_SECTION_UPDATE_COVERAGE, "isUpdateCoverage", CTestObject::EYAMLBool},
          {CTestDryRun::E_SECTION_UPDATE_PROFILER, "isUpdateProfiler", CTestObject::EYAMLBool},
          {CTestDryRun::E_SECTION_PROFILER_MULTIPLIER, "profilerMultiplier", CTestObject::EYAMLScalar},
          {CTestDryRun::E_SECTION_PROFILER_OFFSET, "profilerOffset", CTestObject::EYAMLScalar}}},
    };
    for (const STableCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestBaseSPtr record = c.make();
        IntVector ids;
        record->getSectionIds(ids);
        // This has to stop the test on a mismatch, since the loop below indexes the expected keys
        // with positions from the record's list.
        ASSERT_EQ(c.keys.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(c.keys[i].id, ids[i]);
            EXPECT_EQ(c.keys[i].key, record->getTagName(ids[i]));
            EXPECT_EQ(c.keys[i].type, record->getSectionType(ids[i]));
            // The way back from key to ID is checked as well, so two sections that shared one key
            // would be noticed.
            EXPECT_EQ(c.keys[i].id, record->getSectionId(c.keys[i].key));
        }
        IntVector deprecated;
        record->getDeprecatedSectionIds(deprecated);
        EXPECT_TRUE(deprecated.empty());
        EXPECT_TRUE(isConstObject(record->getConstTag(ids[0])));
        EXPECT_TRUE(record->isEmpty());
    }
}

// The record type is deduced from the pointer passed in, and that same pointer is answered. A
// caller that passes a stack-usage record can therefore use its accessors without a cast, while
// the round-trip table goes through the base type.
template <class Record>
std::shared_ptr<Record> parse(const std::string &text, std::shared_ptr<Record> r)
{
    CYAMLUtil::parseTestBase(text, r);
    return r;
}

TEST(SmallSections, YamlRoundTripKeepsTextAndComments)
{
    struct SCase {
        const char *name;
        std::function<CTestBaseSPtr()> make;
        const char *text;
    };
    // The texts are already in the form the emitter writes, because the output is compared
    // character by character. They hold what a load could lose: the quotes around 3.5, the
    // hexadecimal 0x200, comments behind a value and on a line of their own, and the order of the
    // keys.
    const std::vector<SCase> cases = {
        {"hil", [] { return std::make_shared<CTestHIL>(CTestBaseSPtr()); },
         "params:\n  DOUT1: 1  # on\n  AIN2: '3.5'\n"},
        {"stackUsage", [] { return std::make_shared<CTestStackUsage>(); },
         "minLimit: 16\n# upper\nmaxLimit: 0x200  # bytes\n"},
        {"persistVars", [] { return std::make_shared<CTestPersistentVars>(); },
         "decl:\n  counter: int\ndelete:\n- old\n- older\nisDeleteAll: true\n"},
        {"dryRun", [] { return std::make_shared<CTestDryRun>(); },
         "assign:\n  x: 2\nisUpdateCoverage: false\nisUpdateProfiler: true\n"
         "profilerMultiplier: 1.5\nprofilerOffset: 10\n"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestBaseSPtr record = parse(c.text, c.make());
        EXPECT_EQ(c.text, record->toString());
        // The copy is compared by its data, as it is a different object from the record.
        CTestBaseSPtr copy = CTestBase::cast(record->copy());
        EXPECT_TRUE(copy->equalsData(record));
    }
}

TEST(StackUsage, LimitsAreTrimmedTextsAndZeroWhenUnset)
{
    // The quotes matter: a plain YAML scalar would lose its trailing blanks in the parser, and the
    // trimming in the getter would not be tested.
    auto usage = parse("maxLimit: '0x200  '\n", std::make_shared<CTestStackUsage>());
    EXPECT_EQ("0x200", usage->getMaxUsedSize());
    EXPECT_EQ("0", usage->getMinUsedSize());
    // The setter takes a number and stores it as decimal text; a negative limit is not refused.
    usage->setMinUsedSize(-1);
    EXPECT_EQ("-1", usage->getMinUsedSize());
    usage->setMaxUsedSize(4096);
    EXPECT_EQ("4096", usage->getMaxUsedSize());
    // A text of nothing but white space is trimmed to nothing and then reads like an unset limit,
    // as "0".
    usage->setTagValue(CTestStackUsage::E_SECTION_MAX_SIZE, " \t\r\n");
    EXPECT_EQ("0", usage->getMaxUsedSize());
}

// Setting an existing parameter again replaces its value at its old place: after b=1, a=2, b=3 the
// keys are b, a and the values 3, 2. The names are chosen so that sorted output would fail.
TEST(Hil, SetParamKeepsFirstInsertionOrder)
{
    auto hil = std::make_shared<CTestHIL>(CTestBaseSPtr());
    EXPECT_TRUE(hil->getHILParamKeys().empty());
    hil->setParam("b", "1");
    hil->setParam("a", "2");
    hil->setParam("b", "3");
    EXPECT_EQ((StrVector{"b", "a"}), hil->getHILParamKeys());
    // The lists start with a stale entry to show that the getters replace the content of the
    // caller's vector and do not append to it.
    StrVector keys{"stale"};
    hil->getHILParamKeys(keys);
    EXPECT_EQ((StrVector{"b", "a"}), keys);
    StrVector values{"stale"};
    hil->getHILParamValues(values);
    EXPECT_EQ((StrVector{"3", "2"}), values);
    StrStrMap map;
    hil->getHILParamMap(map);
    EXPECT_EQ((StrStrMap{{"a", "2"}, {"b", "3"}}), map);
    EXPECT_EQ("params:\n  b: 3\n  a: 2\n", hil->toString());
}

TEST(PersistentVarsAndDryRun, FlagsReadAsStoredOrClassDefault)
{
    auto vars = std::make_shared<CTestPersistentVars>();
    EXPECT_FALSE(vars->isDeleteAll());
    vars->setDeleteAll(E_TRUE);
    EXPECT_TRUE(vars->isDeleteAll());
    vars->setDeleteAll(E_DEFAULT);
    // After the default is set, the section may be gone or may be present but empty. Both are
    // accepted; only a section that still holds a value fails.
    EXPECT_FALSE(vars->isSectionSet(CTestPersistentVars::E_SECTION_IS_DELETE_ALL) &&
                 !vars->isSectionEmpty(CTestPersistentVars::E_SECTION_IS_DELETE_ALL));
    // A record without any set section is written as an empty mapping in flow form, not as an
    // empty text.
    EXPECT_EQ("{}\n", vars->toString());

    auto dry = std::make_shared<CTestDryRun>();
    // These flags answer three states, so a caller can tell an unset flag from one set to false;
    // isDeleteAll above answers false for both.
    EXPECT_EQ(E_DEFAULT, dry->isUpdateCoverage());
    EXPECT_EQ(E_DEFAULT, dry->isUpdateProfiler());
    dry->setUpdateCoverage(E_FALSE);
    dry->setUpdateProfiler(E_TRUE);
    EXPECT_EQ(E_FALSE, dry->isUpdateCoverage());
    EXPECT_EQ(E_TRUE, dry->isUpdateProfiler());
    EXPECT_EQ("", dry->getProfilerMultiplier());
    dry->setTagValue(CTestDryRun::E_SECTION_PROFILER_OFFSET, " 7 ");
    // The offset is answered with its blanks, unlike the stack limits, whose getters trim.
    EXPECT_EQ(" 7 ", dry->getProfilerOffset());

    // The argument true asks for a read-only view: the map is empty and the section stays unset.
    // With false, the section is created, and what is set in the answered map is stored in the
    // record itself, as the last check reads it back through the section.
    EXPECT_EQ(0, dry->getAssignments(true)->size());
    EXPECT_FALSE(dry->isSectionSet(CTestDryRun::E_SECTION_ASSIGN));
    dry->getAssignments(false)->setValue("x", "1");
    EXPECT_EQ("1", dry->getTagValue(CTestDryRun::E_SECTION_ASSIGN, "x"));
}

TEST(SmallSections, CastsAndConstRecordsRefuse)
{
    // A record of a class that none of the casts accepts.
    auto other = std::make_shared<CRecord>();
    struct SCase {
        std::function<void(const CTestBaseSPtr &)> cast;
        const char *message;
    };
    // The wrappers drop the result of the casts, whose types differ, so that one function type
    // fits them all.
    const std::vector<SCase> cases = {
        {[](const CTestBaseSPtr &r) { CTestHIL::cast(r); }, "Can not cast CTestBase to CTestHIL."},
        {[](const CTestBaseSPtr &r) { CTestStackUsage::cast(r); },
         "Can not cast CTestBase to CTestStackUsage."},
        {[](const CTestBaseSPtr &r) { CTestPersistentVars::cast(r); },
         "Can not cast CTestBase to CTestPersistentVars."},
        {[](const CTestBaseSPtr &r) { CTestDryRun::cast(r); }, "Can not cast CTestBase to CTestDryRun."},
    };
    for (const SCase &c : cases) {
        SFailure failure = failureOf([&] { c.cast(other); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(c.message, failure.message);
        // A null pointer is no cast error; it passes through without an exception, so callers have
        // to check for it themselves.
        EXPECT_EQ("nothing thrown", failureOf([&] { c.cast(CTestBaseSPtr()); }).kind);
    }
    CTestBaseSPtr hil = std::make_shared<CTestHIL>(CTestBaseSPtr());
    // The cast answers the same object and not a copy: shared pointers compare equal by address.
    EXPECT_EQ(hil, CTestHIL::cast(hil));

    // A constant record must refuse its setters with an exception. One setter of each sort is
    // tried: a map entry, a number and a three-state flag.
    auto constHil = std::make_shared<CTestHIL>(CTestBaseSPtr());
    constHil->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { constHil->setParam("a", "1"); }).kind);
    auto constUsage = std::make_shared<CTestStackUsage>();
    constUsage->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { constUsage->setMaxUsedSize(1); }).kind);
    auto constDry = std::make_shared<CTestDryRun>();
    constDry->setConst(true);
    EXPECT_EQ("IllegalStateException",
              failureOf([&] { constDry->setUpdateCoverage(E_TRUE); }).kind);
}

} // namespace
} // namespace hilsections_test
