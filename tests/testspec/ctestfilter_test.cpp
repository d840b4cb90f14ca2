// Test filters: table and YAML form, the built-in evaluation, tag switches,
// bad patterns and the const flag.
#include <gtest/gtest.h>

#include <functional>

// GCC 12 reports false maybe-uninitialized warnings inside <regex>.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "core/iexception.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestpoint.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace {
typedef CTestFilter F;

// An empty text gives a filter with no section set, which the tables below use for their "no
// filter" rows. Parse errors are not caught here but reach the caller as exceptions, and the
// Errors test relies on that for a nested list.
CTestFilterSPtr parseFilter(const std::string &yaml)
{
    auto filter = std::make_shared<CTestFilter>();
    CYAMLUtil::parseTestBase(yaml, filter);
    return filter;
}

// The text that the regular-expression library gives for a pattern.
std::string regexError(const std::string &pattern)
{
    // The wording of a regex_error depends on the standard library in use. The expected text is
    // therefore taken at run time from the same library and grammar instead of being written into
    // the test.
    try {
        std::regex compiled(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error &e) {
        return e.what();
    }
    // Reached when the pattern compiles. A row with a valid pattern would then expect an empty
    // exception text, so the tables must pass patterns that fail to compile.
    return std::string();
}

// Ties each section id to its YAML key and value type, then takes one filter with all 18 sections
// through three routes: parsing, the getters and the setters. A renamed key or a changed type
// breaks existing filter files, which is why the table spells both out.
TEST(CTestFilterTest, SectionsAndYamlForm)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {F::E_SECTION_FILTER_ID, "filterId", CTestObject::EYAMLScalar},
        {F::E_SECTION_FILTER_TYPE, "type", CTestObject::EYAMLEnum},
        {F::E_SECTION_CORE_ID, "coreId", CTestObject::EYAMLScalar},
        {F::E_SECTION_PARTITIONS, "partitions", CTestObject::EYAMLSeqence},
        {F::E_SECTION_MODULES, "modules", CTestObject::EYAMLSeqence},
        {F::E_SECTION_INCLUDED_IDS, "includedIds", CTestObject::EYAMLSeqence},
        {F::E_SECTION_EXCLUDED_IDS, "excludedIds", CTestObject::EYAMLSeqence},
        {F::E_SECTION_INCLUDED_FUNCTIONS, "includedFunctions", CTestObject::EYAMLSeqence},
        {F::E_SECTION_EXCLUDED_FUNCTIONS, "excludedFunctions", CTestObject::EYAMLSeqence},
        {F::E_SECTION_MUST_HAVE_ALL_TAGS, "mustHaveAllTags", CTestObject::EYAMLSeqence},
        {F::E_SECTION_MUST_HAVE_ONE_OF_TAGS, "mustHaveOneOfTags", CTestObject::EYAMLSeqence},
        {F::E_SECTION_MUST_NOT_HAVE_ALL_TAGS, "mustNotHaveAllTags", CTestObject::EYAMLSeqence},
        {F::E_SECTION_MUST_NOT_HAVE_ONE_OF_TAGS, "mustNotHaveOneOfTags",
         CTestObject::EYAMLSeqence},
        {F::E_SECTION_IS_OR_TAGS_1, "isOr1", CTestObject::EYAMLBool},
        {F::E_SECTION_IS_OR_TAGS_2, "isOr2", CTestObject::EYAMLBool},
        {F::E_SECTION_IS_OR_TAGS_3, "isOr3", CTestObject::EYAMLBool},
        {F::E_SECTION_SCRIPT_FUNCTION, "scriptFunction", CTestObject::EYAMLScalar},
        {F::E_SECTION_SCRIPT_FUNCTION_PARAMS, "scriptFunctionParams",
         CTestObject::EYAMLSeqence},
    };
    auto filter = std::make_shared<CTestFilter>();
    IntVector ids;
    filter->getSectionIds(ids);
    // The loop below looks only at the rows of the table, so a section added to the class without
    // a row would go unnoticed. Comparing the row count with the number of ids, 18 here, catches
    // that. It compares the number of ids, not their order.
    ASSERT_EQ(sizeof(sections) / sizeof(sections[0]), ids.size());
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, filter->getTagName(s.id));
        EXPECT_EQ(s.type, filter->getSectionType(s.id));
    }
    EXPECT_EQ(F::BUILT_IN_FILTER, filter->getDefaultValue(F::E_SECTION_FILTER_TYPE));
    IntVector deprecated;
    filter->getDeprecatedSectionIds(deprecated);
    EXPECT_TRUE(deprecated.empty());

    // Written in id order whatever the order read.
    const std::string yaml = "filterId: f1\n"
                             "type: script\n"
                             "coreId: core1\n"
                             "partitions: [p.*]\n"
                             "modules: [m1, m2]\n"
                             "includedIds: [t1]\n"
                             "excludedIds: [t2]\n"
                             "includedFunctions: [f]\n"
                             "excludedFunctions: [g]\n"
                             "mustHaveAllTags: [a]\n"
                             "mustHaveOneOfTags: [b]\n"
                             "mustNotHaveAllTags: [c]\n"
                             "mustNotHaveOneOfTags: [d]\n"
                             "isOr1: true\n"
                             "isOr2: false\n"
                             "isOr3: true\n"
                             "scriptFunction: sel\n"
                             "scriptFunctionParams: [x, 'y z']\n";
    // The same content with the keys in exactly the reverse order. If the writer kept the order of
    // reading, the comparison below would fail at the first line.
    CTestFilterSPtr read = parseFilter("scriptFunctionParams: [x, 'y z']\n"
                                       "scriptFunction: sel\nisOr3: true\nisOr2: false\n"
                                       "isOr1: true\nmustNotHaveOneOfTags: [d]\n"
                                       "mustNotHaveAllTags: [c]\nmustHaveOneOfTags: [b]\n"
                                       "mustHaveAllTags: [a]\nexcludedFunctions: [g]\n"
                                       "includedFunctions: [f]\nexcludedIds: [t2]\n"
                                       "includedIds: [t1]\nmodules: [m1, m2]\n"
                                       "partitions: [p.*]\ncoreId: core1\ntype: script\n"
                                       "filterId: f1\n");
    EXPECT_EQ(yaml, read->toString());

    // The vector starts with an old entry and is then reused for each list getter. A getter that
    // appended instead of replacing would return "stale" and "p.*" for the partitions, and later
    // calls would also carry over the lists read before them.
    StrVector texts{"stale"};
    EXPECT_EQ("f1", read->getFilterId());
    EXPECT_EQ(F::SCRIPT_FILTER, read->getFilterType());
    EXPECT_EQ("core1", read->getCoreId());
    read->getPartitions(texts);
    EXPECT_EQ(StrVector({"p.*"}), texts);
    read->getModules(texts);
    EXPECT_EQ(StrVector({"m1", "m2"}), texts);
    read->getIncludedIds(texts);
    EXPECT_EQ(StrVector({"t1"}), texts);
    read->getExcludedIds(texts);
    EXPECT_EQ(StrVector({"t2"}), texts);
    read->getIncludedFunctions(texts);
    EXPECT_EQ(StrVector({"f"}), texts);
    read->getExcludedFunctions(texts);
    EXPECT_EQ(StrVector({"g"}), texts);
    read->getMustHaveAllTags(texts);
    EXPECT_EQ(StrVector({"a"}), texts);
    read->getMustHaveOneOfTags(texts);
    EXPECT_EQ(StrVector({"b"}), texts);
    read->getMustNotHaveAllTags(texts);
    EXPECT_EQ(StrVector({"c"}), texts);
    read->getMustNotHaveOneOfTags(texts);
    EXPECT_EQ(StrVector({"d"}), texts);
    EXPECT_TRUE(read->isOrTags1());
    EXPECT_FALSE(read->isOrTags2());
    EXPECT_TRUE(read->isOrTags3());
    EXPECT_EQ("sel", read->getScriptFunction());
    read->getScriptFunctionParams(texts);
    EXPECT_EQ(StrVector({"x", "y z"}), texts);

    // The same filter built through the setters.
    auto built = std::make_shared<CTestFilter>();
    built->setFilterId("f1");
    built->setFilterType(F::SCRIPT_FILTER);
    // Core id, partitions and modules go through the general setTagValue. List values are given as
    // YAML flow text, here and in the named setters, so quoting follows YAML rules: "[x, 'y z']"
    // gives the two entries x and "y z".
    built->setTagValue(F::E_SECTION_CORE_ID, "core1");
    built->setTagValue(F::E_SECTION_PARTITIONS, "[p.*]");
    built->setTagValue(F::E_SECTION_MODULES, "[m1, m2]");
    built->setIncludedIds("[t1]");
    built->setExcludedIds("[t2]");
    built->setIncludedFunctions("[f]");
    built->setExcludedFunctions("[g]");
    built->setMustHaveAllTags("[a]");
    built->setMustHaveOneOfTags("[b]");
    built->setMustNotHaveAllTags("[c]");
    built->setMustNotHaveOneOfTags("[d]");
    built->setOrTags1(true);
    built->setOrTags2(false);
    built->setOrTags3(true);
    built->setScriptFunction("sel");
    built->setScriptFunctionParams("[x, 'y z']");
    // Both filters now hold the same 18 values, one set by parsing and one by setters, so equality
    // must not depend on how the content came in.
    EXPECT_TRUE(built->equalsData(read));
    // Turning a single switch from false to true must be enough to make the filters differ. This
    // shows that the equality above was not reached by ignoring the switches.
    built->setOrTags2(true);
    EXPECT_FALSE(built->equalsData(read));

    // A list setter replaces the content.
    built->setIncludedIds("[u1, u2]");
    built->getIncludedIds(texts);
    EXPECT_EQ(StrVector({"u1", "u2"}), texts);
}

// Reading an unset section gives a default: built-in type, empty text, empty list, false. It must
// not create the section, or merely looking at a filter would change what is saved.
TEST(CTestFilterTest, FreshFilterReadsDefaultsWithoutChanging)
{
    auto filter = std::make_shared<CTestFilter>();
    StrVector texts{"stale"};
    EXPECT_EQ(F::BUILT_IN_FILTER, filter->getFilterType());
    EXPECT_EQ("", filter->getFilterId());
    filter->getIncludedFunctions(texts);
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(filter->isOrTags1());
    // Nothing restricts the choice here: both core names are empty and so equal, and no list or
    // tag is set. The call reads through the sections of the filter, so it also belongs before the
    // two emptiness checks.
    EXPECT_TRUE(filter->filterAll("", "", "p", "m", "f", "t", StrVector()));
    // These checks have to come last. A getter or filterAll that created a section on the way
    // would leave the filter non-empty or add a key to the "{}" output.
    EXPECT_TRUE(filter->isEmpty());
    EXPECT_EQ("{}\n", filter->toString());
}

TEST(CTestFilterTest, FilterAllTruthTable)
{
    // The verdict of filterAll, and of filterFunction alone (which ignores
    // core, ids and tags).
    struct {
        // YAML text of the filter. An empty string means that no section is set, so that only the
        // core rule can reject the test.
        const char *filter;
        // Without a coreId in the filter this must equal defaultCore: c0 with c0 passes, while an
        // empty name with c0 fails in either direction. With a coreId it is compared with that id
        // instead, exactly and with regard to case, so Core1 does not pass for core1.
        const char *testCore;
        // Counts only when the filter has no coreId. With coreId core1 and test core core1 the row
        // passes although the default is c0, and a test core equal to the default does not help if
        // it differs from the coreId.
        const char *defaultCore;
        // An empty partition or module passes even when patterns are set. Otherwise one pattern of
        // the list has to match the whole text, with regard to case: "ba" fails a.* because of its
        // leading b, but passes [x, b.] through the second entry.
        const char *partition;
        const char *module;
        // An empty function name fails a set includedFunctions, unlike an empty partition or
        // module. A name that starts with a quote loses its first and last character before
        // matching, whatever the last one is: "abc with only a leading quote becomes ab, and a
        // lone quote becomes the empty text. Without a leading quote the name stays as it is, so
        // ab followed by a quote does not match ab.
        const char *function;
        // Id patterns must match the whole id, so test1 neither includes nor excludes test10. An
        // exclusion wins over an inclusion: test10 matches test.* but is rejected by .*0.
        const char *testId;
        bool all;
        // Partition, module and function have to pass for filterAll too, so a row with false here
        // also has false in all. The rows with false in all and true here show which checks
        // filterFunction leaves out.
        bool functionPart;
    } const cases[] = {
        // core
        {"", "c0", "c0", "p", "m", "f", "t", true, true},
        {"", "", "", "p", "m", "f", "t", true, true},
        {"", "", "c0", "p", "m", "f", "t", false, true},
        {"", "c0", "", "p", "m", "f", "t", false, true},
        {"coreId: core1", "core1", "c0", "p", "m", "f", "t", true, true},
        {"coreId: core1", "c0", "c0", "p", "m", "f", "t", false, true},
        {"coreId: core1", "Core1", "Core1", "p", "m", "f", "t", false, true},
        // partition
        {"partitions: [a.*]", "", "", "a1", "m", "f", "t", true, true},
        {"partitions: [a.*]", "", "", "", "m", "f", "t", true, true},
        {"partitions: [a.*]", "", "", "ba", "m", "f", "t", false, false},
        {"partitions: [x, b.]", "", "", "ba", "m", "f", "t", true, true},
        {"partitions: [A1]", "", "", "a1", "m", "f", "t", false, false},
        // module
        {"modules: [src/.*\\.c]", "", "", "p", "src/a.c", "f", "t", true, true},
        {"modules: [src/.*\\.c]", "", "", "p", "lib/a.c", "f", "t", false, false},
        {"modules: [x]", "", "", "p", "", "f", "t", true, true},
        // function
        {"includedFunctions: [f.*]", "", "", "p", "m", "foo", "t", true, true},
        {"includedFunctions: [f]", "", "", "p", "m", "foo", "t", false, false},
        {"includedFunctions: [f]", "", "", "p", "m", "", "t", false, false},
        {"excludedFunctions: [g, f.*]", "", "", "p", "m", "foo", "t", false, false},
        {"excludedFunctions: [g]", "", "", "p", "m", "foo", "t", true, true},
        {"{includedFunctions: [f.*], excludedFunctions: [fo.]}", "", "", "p", "m", "foo", "t",
         false, false},
        {"includedFunctions: [mod.c#f]", "", "", "p", "m", "\"mod.c#f\"", "t", true, true},
        {"includedFunctions: [ab]", "", "", "p", "m", "\"abc", "t", true, true},
        {"includedFunctions: ['']", "", "", "p", "m", "\"", "t", true, true},
        {"includedFunctions: [ab]", "", "", "p", "m", "abc", "t", false, false},
        {"includedFunctions: [ab]", "", "", "p", "m", "ab\"", "t", false, false},
        // ids
        {"includedIds: [test1]", "", "", "p", "m", "f", "test10", false, true},
        {"includedIds: [test1.*]", "", "", "p", "m", "f", "test10", true, true},
        {"includedIds: [x, test10]", "", "", "p", "m", "f", "test10", true, true},
        {"{includedIds: [test.*], excludedIds: [.*0]}", "", "", "p", "m", "f", "test10", false,
         true},
        {"excludedIds: [.*0]", "", "", "p", "m", "f", "test11", true, true},
        {"excludedIds: [test1]", "", "", "p", "m", "f", "test10", true, true},
        // tags take part in filterAll only
        {"mustHaveAllTags: [a]", "", "", "p", "m", "f", "t", false, true},
    };
    for (const auto &c : cases) {
        // Many rows share the same filter text and differ in one argument, so the trace has to
        // list every input for a failure to point to one row.
        SCOPED_TRACE(std::string(c.filter) + " / " + c.testCore + " / " + c.defaultCore + " / " +
                     c.partition + " / " + c.module + " / " + c.function + " / " + c.testId);
        CTestFilterSPtr filter = parseFilter(c.filter);
        // The test case is given no tags. That is why the last row, which demands tag a, is
        // rejected here and accepted by filterFunction.
        EXPECT_EQ(c.all, filter->filterAll(c.testCore, c.defaultCore, c.partition, c.module,
                                           c.function, c.testId, StrVector()));
        EXPECT_EQ(c.functionPart, filter->filterFunction(c.partition, c.module, c.function));
    }
}

// The four tag conditions are joined strictly from left to right: mustHaveAllTags,
// mustHaveOneOfTags, mustNotHaveAllTags, mustNotHaveOneOfTags. The switches isOr1 to isOr3 sit
// between neighbours; true joins with "or", while false or unset joins with "and". There is no
// precedence of "and" over "or", so the position of a switch matters.
TEST(CTestFilterTest, TagSwitchTable)
{
    struct {
        // A condition whose list is unset counts as true. So mustHaveAllTags [a, b] with isOr1 and
        // no second list accepts a test that has only a: false or true gives true.
        const char *filter;
        // The two negative lists differ in strictness. mustNotHaveAllTags [a, b] rejects a test
        // with just b, since one listed tag is enough. mustNotHaveOneOfTags [a, b] accepts a test
        // with just a and rejects it only when both are present. The order of the tags plays no
        // part, and A is not a.
        StrVector tags;
        bool expected;
    } const cases[] = {
        {"", {}, true},
        {"mustHaveAllTags: [a, b]", {"a"}, false},
        {"mustHaveAllTags: [a, b]", {"b", "a"}, true},
        {"mustHaveAllTags: [A]", {"a"}, false},
        {"{mustHaveAllTags: [a, b], isOr1: true, mustHaveOneOfTags: [b]}", {"a"}, false},
        {"{mustHaveAllTags: [a, b], isOr1: true, mustHaveOneOfTags: [a]}", {"a"}, true},
        {"{mustHaveAllTags: [a, b], isOr1: false, mustHaveOneOfTags: [a]}", {"a"}, false},
        {"{mustHaveAllTags: [a, b], isOr1: true}", {"a"}, true},
        {"mustHaveOneOfTags: [x, a]", {"a"}, true},
        {"mustHaveOneOfTags: [x, y]", {"a"}, false},
        {"mustNotHaveAllTags: [a, b]", {"b"}, false},
        {"mustNotHaveAllTags: [a, b]", {"c"}, true},
        {"{mustNotHaveAllTags: [a], isOr2: true, mustHaveAllTags: [a]}", {"a"}, true},
        {"{mustNotHaveAllTags: [a], isOr2: true, mustHaveAllTags: [b]}", {"a"}, false},
        {"mustNotHaveOneOfTags: [a, b]", {"a", "b"}, false},
        {"mustNotHaveOneOfTags: [a, b]", {"a"}, true},
        {"{mustNotHaveOneOfTags: [a], isOr3: true, mustHaveAllTags: [a]}", {"a"}, true},
        {"{mustNotHaveOneOfTags: [a], isOr3: true, mustHaveAllTags: [b]}", {"a"}, false},
        // Joined left to right: (false or true) and false.
        {"{mustHaveAllTags: [x], isOr1: true, mustHaveOneOfTags: [a], mustNotHaveAllTags: [a]}",
         {"a"},
         false},
        // (false and true) or true.
        {"{mustHaveAllTags: [x], mustNotHaveAllTags: [a], isOr2: true}", {"b"}, true},
        // ((false and true) and true) or false: the last switch alone cannot rescue.
        {"{mustHaveAllTags: [x], isOr3: true, mustNotHaveOneOfTags: [a]}", {"a"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        CTestFilterSPtr filter = parseFilter(c.filter);
        EXPECT_EQ(c.expected, filter->filterTags(c.tags));
        // The other arguments are neutral: equal empty cores, and no lists set for partition,
        // module, function or id. The verdict of filterAll therefore depends on the tags alone and
        // must agree with filterTags.
        EXPECT_EQ(c.expected, filter->filterAll("", "", "p", "m", "f", "t", c.tags));
    }
}

TEST(CTestFilterTest, FilterQualifier)
{
    // An empty list means no restriction, so it accepts any text rather than none.
    EXPECT_TRUE(CTestFilter::filterQualifier(StrVector(), "x"));
    // An empty text compiles nothing, so a bad pattern does not matter.
    EXPECT_TRUE(CTestFilter::filterQualifier(StrVector({"("}), ""));
    // One matching pattern is enough, and it must cover the whole text. For "xa" the entry y
    // misses and x.* matches; in the next check x matches just the first character and so does not
    // count.
    EXPECT_TRUE(CTestFilter::filterQualifier(StrVector({"y", "x.*"}), "xa"));
    EXPECT_FALSE(CTestFilter::filterQualifier(StrVector({"y", "x"}), "xa"));
    // The first match ends the search before a bad pattern is reached.
    EXPECT_TRUE(CTestFilter::filterQualifier(StrVector({"x.*", "("}), "xa"));
    // The same bad pattern as above, but now y does not match, so the search goes on and has to
    // compile it. The error must come out as the project's exception type, not as
    // std::regex_error.
    EXPECT_THROW(CTestFilter::filterQualifier(StrVector({"y", "("}), "xa"),
                 IllegalArgumentException);
}

// Long texts must not exhaust the stack of the matcher, and get the same
// verdict as short ones.
TEST(CTestFilterTest, LongTexts)
{
    // The length is 50002: one a, 50000 times b and one c. The number of b decides two rows below:
    // 50000 is even, so a(bb)*c matches, but it leaves a remainder of 2 when divided by 3, so
    // a(bbb)*c does not.
    const std::string longText = "a" + std::string(50000, 'b') + "c";
    struct {
        // The two back-reference rows use texts of 256 characters, the longest length accepted for
        // such patterns. In "ab..." the second character is not the a that \1 asks for, so the row
        // is a plain mismatch and not an error.
        const char *pattern;
        std::string text;
        bool matches;
    } const cases[] = {
        {"a.*c", longText, true},
        {"a.*d", longText, false},
        {"a(b|x)*c", longText, true},
        {"a(bb)*c", longText, true},
        {"a(bbb)*c", longText, false},
        {"(a)\\1.*", "aa" + std::string(254, 'b'), true},
        {"(a)\\1.*", "ab" + std::string(254, 'b'), false},
    };
    for (const auto &c : cases) {
        // Shows the length in place of the text, which would otherwise put 50000 characters into a
        // failure message.
        SCOPED_TRACE(std::string(c.pattern) + " / " + std::to_string(c.text.size()));
        EXPECT_EQ(c.matches, CTestFilter::filterQualifier(StrVector({c.pattern}), c.text));
        // Single quotes keep YAML from reading the brackets, bars and backslashes of the pattern,
        // so \1 reaches the filter unchanged. This sends the long text through the id check of
        // filterAll as well as through filterQualifier.
        CTestFilterSPtr filter = parseFilter(std::string("includedIds: ['") + c.pattern + "']");
        EXPECT_EQ(c.matches, filter->filterAll("", "", "", "", "f", c.text, StrVector()));
    }
    // Back-references are matched by backtracking only, which a long text
    // would take too deep.
    try {
        // Two a and 255 b make 257 characters, one more than the longest back-reference rows
        // above. The pattern would match, so the exception comes from the length alone.
        CTestFilter::filterQualifier(StrVector({"(a)\\1.*"}), "aa" + std::string(255, 'b'));
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Text is too long for a regular expression with back-references!",
                  e.getDescription());
        // The reported length is that of the whole text. The line break in the searched text makes
        // sure that the number ends there, so 2570 would not pass.
        EXPECT_NE(std::string::npos, e.getData().find("__textLength__: 257\n")) << e.getData();
    }
}

// Every list of patterns reports a bad pattern alike, each time it is
// reached (compiled patterns are remembered, their errors too).
TEST(CTestFilterTest, BadPatternInEveryList)
{
    struct {
        const char *filter;
        // Where a list has two entries, the first one is valid but does not match the filtered
        // text, so the search has to go on to the bad one.
        const char *pattern;
        // One of the letters p, m, f and t passed to filterAll below. It shows which argument the
        // list was matched against, so a mix-up such as ids checked against the function name
        // would fail the row.
        const char *filteredText;
    } const cases[] = {
        {"partitions: ['(']", "(", "p"},
        {"modules: ['a', 'b[']", "b[", "m"},
        {"includedIds: ['x', '(']", "(", "t"},
        {"excludedIds: ['*']", "*", "t"},
        {"includedFunctions: ['a)']", "a)", "f"},
        {"excludedFunctions: ['x', '[']", "[", "f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        CTestFilterSPtr filter = parseFilter(c.filter);
        // Pins names, order and indentation of the three entries in the exception data: pattern,
        // filtered text, library message. They are searched for as one block, so entries before or
        // after it do not matter.
        const std::string expected = std::string("    __regEx__: ") + c.pattern +
                                     "\n    __filteredText__: " + c.filteredText +
                                     "\n    __exception__: " + regexError(c.pattern) + "\n";
        // The second round meets a pattern that has already failed once. It must throw again with
        // the same data, and not treat the remembered pattern as a match or a mismatch.
        for (int round = 0; round < 2; ++round) {
            try {
                filter->filterAll("", "", "p", "m", "f", "t", StrVector());
                ADD_FAILURE() << "no exception";
            } catch (const IllegalArgumentException &e) {
                EXPECT_EQ("Invalid regular expression! Make sure you use '/' in paths!",
                          e.getDescription());
                EXPECT_NE(std::string::npos, e.getData().find(expected)) << e.getData();
            }
        }
    }
}

// The checks run in the order core, partition, module and function, then ids, then tags, and the
// first failure gives the verdict. A bad pattern acts as a probe: if a later check ran after all,
// the call would throw instead of returning false.
TEST(CTestFilterTest, ChecksStopAtFirstFailure)
{
    // A failed core check leaves the bad patterns of later lists unread.
    CTestFilterSPtr filter =
        parseFilter("{coreId: c1, partitions: ['('], includedIds: ['('], mustHaveAllTags: [a]}");
    EXPECT_FALSE(filter->filterAll("c2", "", "p", "m", "f", "t", StrVector()));
    // A failed function check leaves the ids unread.
    filter = parseFilter("{includedFunctions: [g], includedIds: ['(']}");
    EXPECT_FALSE(filter->filterAll("", "", "p", "m", "f", "t", StrVector()));
    // A matching included id ends the search before a bad one.
    filter = parseFilter("{includedIds: [t, '(']}");
    EXPECT_TRUE(filter->filterAll("", "", "p", "m", "f", "t", StrVector()));
    // With id u the entry t no longer matches and the bad entry is reached. This proves that the
    // call above succeeded because of the early match and not because the pattern was accepted.
    EXPECT_THROW(filter->filterAll("", "", "p", "m", "f", "u", StrVector()),
                 IllegalArgumentException);
}

TEST(CTestFilterTest, Errors)
{
    // A script filter leaves the choice to a script function, so the built-in evaluation must
    // refuse it instead of giving a verdict from unset lists.
    CTestFilterSPtr script = parseFilter("{type: script, scriptFunction: pick, "
                                         "scriptFunctionParams: [a, b]}");
    try {
        script->filterAll("", "", "p", "m", "f", "t", StrVector());
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Method velm::CTestFilter::filterAll may be called ony for built-in filter "
                  "type!",
                  e.getDescription());
    }
    // The script name and its parameters stay readable after the refusal, so the caller can still
    // get what it needs to run the script.
    EXPECT_EQ("pick", script->getScriptFunction());
    StrVector params;
    script->getScriptFunctionParams(params);
    EXPECT_EQ(StrVector({"a", "b"}), params);

    try {
        // A test point is a CTestBase but not a filter, so the cast throws. A null pointer is
        // handled differently: it gives null back without an exception, and callers have to check
        // for it.
        CTestFilter::cast(std::make_shared<CTestPoint>());
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Can not cast CTestBase to CTestFilter.", e.getDescription());
    }
    EXPECT_FALSE(CTestFilter::cast(CTestBaseSPtr()));
    CTestBaseSPtr asBase = std::make_shared<CTestFilter>();
    EXPECT_EQ(asBase, CTestFilter::cast(asBase));
    // The argument becomes the parent of the new filter; it is not the object copied from. The new
    // object must be a filter as well, which is asserted first because the next line dereferences
    // it.
    CTestBaseSPtr instance = script->createInstance(asBase);
    ASSERT_TRUE(CTestFilter::cast(instance));
    EXPECT_EQ(asBase, instance->getParent());

    // A list element that is not a scalar is refused where it stands.
    EXPECT_THROW(parseFilter("includedFunctions: [[a]]"), ParserException);

    // One setter for each kind of value: enum, scalar, id list, bool and parameter list. Four of
    // them address a section that the filter below does not have, while setFilterId would
    // overwrite the existing one.
    struct {
        const char *what;
        std::function<void(CTestFilter &)> change;
    } const setters[] = {
        {"setFilterType", [](CTestFilter &f) { f.setFilterType(F::SCRIPT_FILTER); }},
        {"setFilterId", [](CTestFilter &f) { f.setFilterId("x"); }},
        {"setIncludedIds", [](CTestFilter &f) { f.setIncludedIds("[x]"); }},
        {"setOrTags2", [](CTestFilter &f) { f.setOrTags2(true); }},
        {"setScriptFunctionParams", [](CTestFilter &f) { f.setScriptFunctionParams("[x]"); }},
    };
    for (const auto &s : setters) {
        SCOPED_TRACE(s.what);
        // Const and empty: the setter must refuse before it creates a section.
        CTestFilterSPtr constFilter = parseFilter("filterId: keep");
        // Set after parsing, so that the filter already has the content that the setters must
        // leave alone.
        constFilter->setConst(true);
        EXPECT_THROW(s.change(*constFilter), IException);
        // The throw alone is not enough: a setter that created its section first and failed
        // afterwards would leave an extra key here.
        EXPECT_EQ("filterId: keep\n", constFilter->toString());
    }
}

} // namespace
