// The section records of a function call, hit steps, hit limits and logs:
// their tables, accessors, YAML form and errors.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/iexception.h"
#include "testspec/ctestassert.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctestlog.h"
#include "testspec/ctestminmax.h"
#include "testspec/ctypeadapters.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace {

// Checks the section-based records from outside, partly through tables of cases and partly one
// object at a time. Each table row carries a factory, and the test loops call it for a new record,
// so no state passes from one row to the next. The table tests cover what the classes have in
// common: section tables, casting, creating instances and YAML round trips. The later tests take a
// single class and follow its unset values, the difference between const and writable views, and
// the order of its output. Within those tests the steps build on each other, since later checks
// read what earlier calls stored.
typedef std::function<CTestBaseSPtr()> Factory;

// Gives a captureless lambda that default-constructs a T and returns it as the base pointer, so T
// must be constructible without arguments.
template <class T>
Factory factory()
{
    return [] { return std::make_shared<T>(); };
}

struct SSectionCase {
    const char *className;
    // Called while the test runs, so the static table itself holds no record and filling it
    // constructs none.
    Factory make;
    int id;
    const char *key;
    CTestObject::ETestObjType type;
};

// One row for each section of the five classes: three for function, four for step, two each for
// minmax, log and assert. The same numbers stand as sectionCount in CLASS_CASES, so a section
// added to a class needs a row here and a higher count there.
const SSectionCase SECTION_CASES[] = {
    {"function", factory<CTestFunction>(), CTestFunction::E_SECTION_FUNC_NAME, "func",
     CTestObject::EYAMLScalar},
    {"function", factory<CTestFunction>(), CTestFunction::E_SECTION_PARAMS, "params",
     CTestObject::EYAMLSeqence},
    {"function", factory<CTestFunction>(), CTestFunction::E_SECTION_RET_VAL_NAME, "retVal",
     CTestObject::EYAMLScalar},
    {"step", factory<CTestEvalAssignStep>(), CTestEvalAssignStep::E_SECTION_EXPECT, "expect",
     CTestObject::EYAMLSeqence},
    {"step", factory<CTestEvalAssignStep>(), CTestEvalAssignStep::E_SECTION_ASSIGN, "assign",
     CTestObject::EYAMLMap},
    {"step", factory<CTestEvalAssignStep>(), CTestEvalAssignStep::E_SECTION_SCRIPT_PARAMS,
     "scriptParams", CTestObject::EYAMLSeqence},
    {"step", factory<CTestEvalAssignStep>(), CTestEvalAssignStep::E_SECTION_NEXT_INDEX, "next",
     CTestObject::EYAMLScalar},
    {"minmax", factory<CTestMinMax>(), CTestMinMax::E_SECTION_MIN, "min", CTestObject::EYAMLScalar},
    {"minmax", factory<CTestMinMax>(), CTestMinMax::E_SECTION_MAX, "max", CTestObject::EYAMLScalar},
    {"log", factory<CTestLog>(), CTestLog::E_SECTION_BEFORE, "before", CTestObject::EYAMLSeqence},
    {"log", factory<CTestLog>(), CTestLog::E_SECTION_AFTER, "after", CTestObject::EYAMLSeqence},
    {"assert", factory<CTestAssert>(), CTestAssert::E_SECTION_ASSERT_IS_EXPECT_EXCEPTION,
     "isExpectException", CTestObject::EYAMLBool},
    {"assert", factory<CTestAssert>(), CTestAssert::E_SECTION_ASSERT_EXPRESSIONS, "expressions",
     CTestObject::EYAMLSeqence},
};

// The mapping is checked in both directions, id to key and key back to id, so two sections that
// swap their keys or ids are noticed.
TEST(SectionRecordsTest, EachClassDeclaresItsSections)
{
    for (const SSectionCase &c : SECTION_CASES) {
        // The loop uses one set of expectations for all rows. The trace adds for instance "step
        // next" to a failure, which otherwise would not tell the row.
        SCOPED_TRACE(std::string(c.className) + " " + c.key);
        CTestBaseSPtr record = c.make();
        EXPECT_EQ(c.key, record->getTagName(c.id));
        EXPECT_EQ(c.type, record->getSectionType(c.id));
        EXPECT_EQ(c.id, record->getSectionId(c.key));
        // None of these classes has enumeration texts.
        StrVector names;
        EXPECT_THROW(record->getEnumValues(c.id, names), IException);
    }
}

struct SClassCase {
    const char *name;
    Factory make;
    // Also selects the record of a wrong class in the cast test: a count of 3 gets a log, any
    // other count gets a function. This works while function is the class with three sections. If
    // its count here became 4, it would be handed a function, the cast would succeed and the test
    // would report "no exception".
    int sectionCount;
    // The lambdas drop the pointer that the cast returns, as the test looks only at whether the
    // call throws and with which text.
    std::function<void(const CTestBaseSPtr &)> cast;
    // Compared as a whole with the description. The assert row names the pointer types where the
    // other rows name the classes, so the text can't be built from the class name.
    const char *castError;
};

const SClassCase CLASS_CASES[] = {
    {"function", factory<CTestFunction>(), 3, [](const CTestBaseSPtr &r) { CTestFunction::cast(r); },
     "Can not cast CTestBase to CTestFunction."},
    {"step", factory<CTestEvalAssignStep>(), 4,
     [](const CTestBaseSPtr &r) { CTestEvalAssignStep::cast(r); },
     "Can not cast CTestBase to CTestEvalAssignStep."},
    {"minmax", factory<CTestMinMax>(), 2, [](const CTestBaseSPtr &r) { CTestMinMax::cast(r); },
     "Can not cast CTestBase to CTestMinMax."},
    {"log", factory<CTestLog>(), 2, [](const CTestBaseSPtr &r) { CTestLog::cast(r); },
     "Can not cast CTestBase to CTestLog."},
    {"assert", factory<CTestAssert>(), 2, [](const CTestBaseSPtr &r) { CTestAssert::cast(r); },
     "Can not cast CTestBaseSPtr to CTestAssertSPtr."},
};

TEST(SectionRecordsTest, CastAcceptsItsClassAndEmptyAndRefusesOthers)
{
    for (const SClassCase &c : CLASS_CASES) {
        SCOPED_TRACE(c.name);
        IntVector ids;
        c.make()->getSectionIds(ids);
        EXPECT_EQ(c.sectionCount, static_cast<int>(ids.size()));
        EXPECT_NO_THROW(c.cast(c.make()));
        // An empty pointer is not a wrong type: the cast must let it through without throwing.
        EXPECT_NO_THROW(c.cast(CTestBaseSPtr()));
        // Any other class of the set is refused with the class's text.
        CTestBaseSPtr other = c.sectionCount == 3 ? CTestBaseSPtr(std::make_shared<CTestLog>())
                                                  : std::make_shared<CTestFunction>();
        try {
            c.cast(other);
            // Reached only when the cast accepted the wrong class. ADD_FAILURE records this
            // without leaving the function, so the rest of the row and the following rows still
            // run.
            ADD_FAILURE() << "no exception";
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ(c.castError, e.getDescription());
        }
        // createInstance gives a fresh record of the same class.
        CTestBaseSPtr parent = std::make_shared<CTestLog>();
        // The parent is a log for each class under test, which is enough because the link is
        // checked by pointer identity and not by what the parent would normally contain.
        CTestBaseSPtr fresh = c.make()->createInstance(parent);
        EXPECT_NO_THROW(c.cast(fresh));
        EXPECT_EQ(parent, fresh->getParent());
        EXPECT_TRUE(fresh->isEmpty());
    }
}

// Each record read from YAML and written back gives the same text.
struct SRoundTripCase {
    const char *name;
    Factory make;
    // Input and expected output at once, so it must already be written as the emitter writes it:
    // section order, indentation and final line break all count.
    const char *text;
};

// The two function rows hold the same kind of call in both forms; the list row passes only if the
// record remembers that it was read as a list. In the step row the assign keys stand as x, then b,
// so a map that sorted its keys would fail.
const SRoundTripCase ROUND_TRIP_CASES[] = {
    {"function map", factory<CTestFunction>(), "func: f\nparams:\n- 1\n- a + 2\nretVal: rv\n"},
    {"function list", factory<CTestFunction>(), "[f, [1, 2], rv]\n"},
    {"step", factory<CTestEvalAssignStep>(),
     "expect:\n- a == 1\nassign:\n  x: 2\n  b: 3\nscriptParams:\n- p\nnext: 1\n"},
    {"minmax", factory<CTestMinMax>(), "min: 1\nmax: 4\n"},
    {"log", factory<CTestLog>(), "before:\n- a\nafter:\n- b\n- c\n"},
    {"assert", factory<CTestAssert>(), "isExpectException: true\nexpressions:\n- rv == 3\n"},
};

TEST(SectionRecordsTest, YamlRoundTripKeepsTheText)
{
    for (const SRoundTripCase &c : ROUND_TRIP_CASES) {
        SCOPED_TRACE(c.name);
        CTestBaseSPtr record = c.make();
        // Fills the record passed in rather than returning a new one, so the class made by the
        // factory decides how the text is read.
        CYAMLUtil::parseTestBase(c.text, record);
        EXPECT_EQ(c.text, record->toString());
        CTestBaseSPtr copy = CTestBase::cast(record->copy());
        // Compares the data, while the next check compares the text. A copy that lost its list
        // form or style could pass here and still fail there.
        EXPECT_TRUE(record->equalsData(copy));
        EXPECT_EQ(c.text, copy->toString());
    }
}

TEST(SectionRecordsTest, SettersRefuseAConstRecord)
{
    // Each lambda builds its own record and locks it before the one setter it tries, so a setter
    // that wrongly succeeds can't influence the next case.
    const std::function<void()> actions[] = {
        [] { auto r = std::make_shared<CTestFunction>(); r->setConst(true); r->setName("f"); },
        [] { auto r = std::make_shared<CTestFunction>(); r->setConst(true); r->setRetValueName("x"); },
        [] {
            auto r = std::make_shared<CTestFunction>();
            r->setConst(true);
            r->setPositionParameters({"1"});
        },
        [] { auto r = std::make_shared<CTestMinMax>(); r->setConst(true); r->setMin(1); },
        [] { auto r = std::make_shared<CTestMinMax>(); r->setConst(true); r->setMax(1); },
        [] { auto r = std::make_shared<CTestEvalAssignStep>(); r->setConst(true); r->setStepIdx(1); },
        [] { auto r = std::make_shared<CTestAssert>(); r->setConst(true); r->setExpressions({"a"}); },
        [] {
            auto r = std::make_shared<CTestAssert>();
            r->setConst(true);
            r->setExpectException(E_TRUE);
        },
    };
    for (const auto &action : actions)
        EXPECT_THROW(action(), IException);
}

// One object serves the whole test, so the order counts: the defaults must be read before the
// first setter.
TEST(SectionRecordsTest, MinMaxLimits)
{
    auto limits = std::make_shared<CTestMinMax>();
    // The getters supply 0 and INT_MAX for sections that are not set. Nothing is stored by reading
    // them, which is why isEmpty still holds two lines on.
    EXPECT_EQ(0, limits->getMin());
    EXPECT_EQ(INT_MAX, limits->getMax());
    EXPECT_TRUE(limits->isEmpty());

    limits->setMax(-1);
    // Limits are readable both as text and as number. The stored -1 comes back as -1 and is not
    // replaced by the INT_MAX given for an unset maximum.
    EXPECT_EQ("-1", limits->getTagValue(CTestMinMax::E_SECTION_MAX));
    EXPECT_EQ(-1, limits->getMax());
    limits->setMin(7);
    EXPECT_EQ(7, limits->getMin());

    // The numeric rows sit on both ends of a 32-bit int and one step beyond: 2147483647 is read,
    // 2147483648 fails, and likewise -2147483648 is read and -2147483649 fails.
    struct {
        const char *text;
        bool fails;
    } const texts[] = {{"abc", true}, {"2147483648", true}, {"-2147483649", true},
                       {"2147483647", false}, {"-2147483648", false}};
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        // setMin takes a number, so text such as "abc" can only be stored through setTagValue.
        // Storing it raises nothing here; the error comes when getMin converts the text.
        limits->setTagValue(CTestMinMax::E_SECTION_MIN, t.text);
        if (t.fails)
            EXPECT_THROW(limits->getMin(), IException);
        else
            EXPECT_EQ(t.text, std::to_string(limits->getMin()));
    }

    // The two-argument createInstance writes to the pointer it is given, so it needs a variable of
    // the base pointer type and can't take limits itself. A pointer already set must stay as it
    // is; an empty one receives a new record with the given parent.
    CTestBaseSPtr kept = limits;
    limits->createInstance(kept, CTestBaseSPtr());
    EXPECT_EQ(limits, kept);
    CTestBaseSPtr empty;
    auto parent = std::make_shared<CTestLog>();
    limits->createInstance(empty, parent);
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_TRUE(empty);
    EXPECT_NE(limits, empty);
    EXPECT_EQ(parent, empty->getParent());
}

// Covers a record with a parent of another class and a record with no parent at all; neither case
// may throw or report a merge.
TEST(SectionRecordsTest, NotMergedOutsideATestSpecification)
{
    auto log = std::make_shared<CTestLog>(std::make_shared<CTestMinMax>());
    auto limits = std::make_shared<CTestMinMax>(std::make_shared<CTestLog>());
    EXPECT_FALSE(log->isMerged());
    EXPECT_FALSE(limits->isMerged());
    EXPECT_FALSE(std::make_shared<CTestLog>()->isMerged());
}

TEST(SectionRecordsTest, StepAccessors)
{
    auto step = std::make_shared<CTestEvalAssignStep>();
    // An unset index reads as empty text, not as a number, so a caller can tell it from index 0.
    EXPECT_EQ("", step->getStepIdx());
    step->setStepIdx(3);
    EXPECT_EQ("3", step->getStepIdx());
    // The value is added to the returned object and no setter follows. It appears in toString
    // below only because the view asked for with false is tied to the step's own section.
    step->getExpectedExpressions(false).add(-1, "a == 1");
    step->getAssignments(false).setValue("x", "2");
    step->getScriptParams(false).add(-1, "p");
    // next was set first and still comes last: the output follows the order of the sections, not
    // the order of the calls.
    EXPECT_EQ("expect:\n- a == 1\nassign:\n  x: 2\nscriptParams:\n- p\nnext: 3\n", step->toString());

    // A const view of an unset section stores nothing.
    auto fresh = std::make_shared<CTestEvalAssignStep>();
    EXPECT_EQ(0, fresh->getAssignments(true).size());
    EXPECT_EQ(0, fresh->getScriptParams(true).size());
    // Must come after the reads above, since it shows that they left the sections unset.
    EXPECT_FALSE(fresh->isSectionSet(CTestEvalAssignStep::E_SECTION_ASSIGN));
    EXPECT_FALSE(fresh->isSectionSet(CTestEvalAssignStep::E_SECTION_SCRIPT_PARAMS));
}

TEST(SectionRecordsTest, LogExpressionsConstViewCreatesNothing)
{
    auto log = std::make_shared<CTestLog>();
    EXPECT_EQ(0, log->getExpressions(CTestLog::E_SECTION_AFTER, true).size());
    EXPECT_FALSE(log->isSectionSet(CTestLog::E_SECTION_AFTER));
    // The writable view creates the section it is asked for and no other, so before remains unset.
    log->getExpressions(CTestLog::E_SECTION_AFTER, false).add(-1, "v");
    EXPECT_TRUE(log->isSectionSet(CTestLog::E_SECTION_AFTER));
    EXPECT_FALSE(log->isSectionSet(CTestLog::E_SECTION_BEFORE));
    EXPECT_EQ("after:\n- v\n", log->toString());
}

TEST(SectionRecordsTest, AssertExpressionsAndException)
{
    auto a = std::make_shared<CTestAssert>();
    // An unset flag is a third state, E_DEFAULT, and differs from the E_FALSE stored further down.
    EXPECT_EQ(E_DEFAULT, a->isExpectException());
    // Filled beforehand to show that getExpressions empties the caller's vector even when there is
    // nothing to return.
    StrVector expressions{"stale"};
    a->getExpressions(expressions);
    EXPECT_TRUE(expressions.empty());
    EXPECT_FALSE(a->isSectionSet(CTestAssert::E_SECTION_ASSERT_EXPRESSIONS));
    a->setExpressions({"x == 1", "y > 2"});
    a->getExpressions(expressions);
    // The outer parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ((StrVector{"x == 1", "y > 2"}), expressions);
    a->setExpectException(E_FALSE);
    EXPECT_EQ(E_FALSE, a->isExpectException());
    // An explicit false is written out, and it stands before the expressions although it was set
    // after them.
    EXPECT_EQ("isExpectException: false\nexpressions:\n- x == 1\n- y > 2\n", a->toString());
    EXPECT_FALSE(std::make_shared<CTestAssert>(std::make_shared<CTestLog>())->isMerged());
}

TEST(SectionRecordsTest, FunctionParameters)
{
    auto f = std::make_shared<CTestFunction>();
    StrVector params{"stale"};
    f->getPositionParams(params);
    EXPECT_TRUE(params.empty());
    EXPECT_FALSE(f->hasPositionParams());
    EXPECT_FALSE(f->isSectionSet(CTestFunction::E_SECTION_PARAMS));

    f->setPositionParameters({"1", "x + 2"});
    EXPECT_TRUE(f->hasPositionParams());
    f->getPositionParams(params);
    EXPECT_EQ((StrVector{"1", "x + 2"}), params);

    // An empty list is still a set section, so isSectionSet and hasPositionParams answer
    // differently from here on. The text leaves params out all the same.
    f->setPositionParameters({});
    EXPECT_FALSE(f->hasPositionParams());
    EXPECT_TRUE(f->isSectionSet(CTestFunction::E_SECTION_PARAMS));
    f->setName("g");
    EXPECT_EQ("func: g\n", f->toString());
}

TEST(SectionRecordsTest, FunctionListFormAndComments)
{
    auto fresh = std::make_shared<CTestFunction>();
    // The argument makes this call a setter too. With true it switches the list form on and the
    // record keeps it, so the query with false gives false before that call and true after it.
    EXPECT_FALSE(fresh->isSerializedAsList(false));
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, fresh->getMainMapStyle());
    EXPECT_TRUE(fresh->isSerializedAsList(true));
    EXPECT_TRUE(fresh->isSerializedAsList(false));

    struct {
        const char *name;
        std::function<void(CTestFunction &)> comment;
        // Whether the list form survives the comment. A list writes no keys, so a comment on a key
        // has no place in it and the record must go back to the map form; a comment on a value can
        // stay.
        bool list;
    } const cases[] = {
        {"none", [](CTestFunction &) {}, true},
        {"params key end of line",
         [](CTestFunction &f) {
             f.setComment(CTestFunction::E_SECTION_PARAMS, CTestBase::KEY,
                          CTestBase::END_OF_LINE_COMMENT, " # c");
         },
         false},
        {"func key new line",
         [](CTestFunction &f) {
             f.setComment(CTestFunction::E_SECTION_FUNC_NAME, CTestBase::KEY,
                          CTestBase::NEW_LINE_COMMENT, "# c\n");
         },
         false},
        {"retVal value end of line",
         [](CTestFunction &f) {
             f.setComment(CTestFunction::E_SECTION_RET_VAL_NAME, CTestBase::VALUE,
                          CTestBase::END_OF_LINE_COMMENT, " # c");
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto f = std::make_shared<CTestFunction>();
        CYAMLUtil::parseTestBase("[f, [1], rv]", f);
        // Starts from flow style so that the change to block style checked below is visible.
        f->setMainMapStyle(IEmitter::EYAML_FLOW_STYLE);
        c.comment(*f);
        EXPECT_EQ(c.list, f->isSerializedAsList(false));
        // Wrapped in std::string because comparing the two char pointers would compare addresses.
        // All rows with a comment must end in block style, even the retVal row that stays a list:
        // a YAML comment runs to the end of its line and would swallow the rest of a one-line
        // record.
        if (std::string(c.name) != "none") {
            EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, f->getMainMapStyle());
        }
    }

    // assign takes over the source's form.
    auto listed = std::make_shared<CTestFunction>();
    CYAMLUtil::parseTestBase("[f, [1]]", listed);
    auto target = std::make_shared<CTestFunction>();
    target->assign(listed);
    EXPECT_TRUE(target->isSerializedAsList(false));
    auto plain = std::make_shared<CTestFunction>();
    plain->setName("h");
    // The target is still in list form with the values f and [1]. Assigning a plain record must
    // switch that form off again and drop the old params, not merge them with the new name.
    target->assign(plain);
    EXPECT_FALSE(target->isSerializedAsList(false));
    EXPECT_EQ("func: h\n", target->toString());

    // Only the style is taken over.
    auto flow = std::make_shared<CTestFunction>();
    flow->setMainMapStyle(IEmitter::EYAML_FLOW_STYLE);
    target->assignYAMLStyle(flow);
    EXPECT_EQ(IEmitter::EYAML_FLOW_STYLE, target->getMainMapStyle());
    EXPECT_EQ("h", target->getName());
    EXPECT_FALSE(target->isSerializedAsList(false));
}

} // namespace
