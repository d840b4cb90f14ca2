#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/cboundedregex.h"
#include "core/iexception.h"

using velm::CBoundedRegex;
using velm::IllegalArgumentException;

namespace {

std::string repeated(const std::string &piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t k = 0; k < count; ++k)
        text += piece;
    return text;
}

enum EOutcome { MATCH, NO_MATCH, REFUSED };

struct SCase {
    std::string pattern;
    std::string text;
    EOutcome whole;
    // The message of a refusal.
    const char *refusal;
};

std::string describe(const SCase &c)
{
    return c.pattern.substr(0, 40) + " / " + std::to_string(c.text.size()) + " characters";
}

} // namespace

// Texts of any length, patterns whose automaton is large, and patterns that
// only backtracking can run: each gives a verdict or a refusal, never a crash
// of the stack (the tests run under AddressSanitizer, which reports one).
TEST(CBoundedRegexTest, PatternsAgainstTextsOfEveryLength)
{
    const std::string longA(100000, 'a');
    const SCase cases[] = {
        {"(a|b)*", "", MATCH, nullptr},
        {"(a|b)*", "ab", MATCH, nullptr},
        {"(a|b)*", longA, MATCH, nullptr},
        {"(a|b)*", longA + "c", NO_MATCH, nullptr},
        {"a.*c", "a" + std::string(100000, 'b') + "c", MATCH, nullptr},
        {"(aa)*", longA, MATCH, nullptr},
        {"(aaa)*", longA, NO_MATCH, nullptr},
        // Exponential for a backtracking matcher, linear here.
        {"(a*)*b", longA, NO_MATCH, nullptr},
        {"(a?){400}", std::string(400, 'a'), MATCH, nullptr},
        {"(a)\\1.*", "aa" + std::string(254, 'b'), MATCH, nullptr},
        {"(a)\\1.*", "ab" + std::string(254, 'b'), NO_MATCH, nullptr},
        {"(a)\\1.*", "aa" + std::string(255, 'b'), REFUSED,
         CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF},
        {"(a|b)*\\1", longA, REFUSED, CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF},
        // The longer a pattern with back-references, the shorter its texts.
        {"(a)" + repeated("a?", 100) + "\\1", std::string(20, 'a'), MATCH, nullptr},
        {"(a)" + repeated("a?", 100) + "\\1", std::string(40, 'a'), REFUSED,
         CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF},
        {"((?=a).)*", std::string(256, 'a'), MATCH, nullptr},
        {"((?=a).)*", longA, REFUSED, CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD},
        // Automata whose walk would recurse deeper than a stack allows.
        {"(a?){15000}", "aaa", REFUSED, CBoundedRegex::MSG_INVALID},
        {repeated("a?", 30000), "aaa", REFUSED, CBoundedRegex::MSG_INVALID},
        {repeated("(", 20000) + "a" + repeated(")", 20000), "a", REFUSED,
         CBoundedRegex::MSG_INVALID},
        {"((a?){150}){150}", "a", REFUSED, CBoundedRegex::MSG_INVALID},
        {"(", "a", REFUSED, CBoundedRegex::MSG_INVALID},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(describe(c));
        const CBoundedRegex regex(c.pattern);
        try {
            const bool isMatch = regex.matchesWhole(c.text);
            EXPECT_NE(REFUSED, c.whole) << "no exception";
            EXPECT_EQ(c.whole == MATCH, isMatch);
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ(REFUSED, c.whole) << e.what();
            if (c.refusal) {
                EXPECT_EQ(c.refusal, e.getDescription());
            }
        }
    }
}

TEST(CBoundedRegexTest, UnusablePatternsKeepTheirReason)
{
    // Too large, or repetitions of repetitions where look-aheads or
    // back-references need the backtracking matcher: it takes exponential
    // time through those even on short texts.
    for (const char *tooLarge : {"(a?){15000}", "a{120002,5}", "(?=x)x******y", "(?=a)(a*)*b", "(a)(\\1+)+?",
                                 "(?=x)x{1,3}+y", "(?=x)x*??y"}) {
        SCOPED_TRACE(tooLarge);
        EXPECT_EQ(CBoundedRegex::MSG_TOO_COMPLEX, CBoundedRegex(tooLarge).getError());
    }
    const CBoundedRegex bad("a(");
    EXPECT_FALSE(bad.getError().empty());
    try {
        bad.matchesWhole("a");
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("  __data__:\n    __regEx__: a(\n    __exception__: " + bad.getError() + "\n",
                  e.getData());
    }
    for (const char *usable : {"(a?){400}", "(?=x)(?:xy)*x*?y", "(a)(b\\1)+c*", "x******y"}) {
        SCOPED_TRACE(usable);
        EXPECT_EQ("", CBoundedRegex(usable).getError());
    }
    // Numbers past any group count or repetition bound are refused before the
    // regex library reads them (into a long that would overflow).
    struct Overlong {
        const char *pattern;
        std::regex_constants::error_type error;
    } overlong[] = {
        {"(a)\\55555555555555555555", std::regex_constants::error_backref},
        {"a{120000000000000000000", std::regex_constants::error_badbrace},
        {"a{1,99999999999999999999", std::regex_constants::error_badbrace},
    };
    for (const Overlong &each : overlong) {
        SCOPED_TRACE(each.pattern);
        const CBoundedRegex regex(each.pattern);
        EXPECT_EQ(std::regex_error(each.error).what(), regex.getError());
        EXPECT_THROW(regex.matchesWhole("a"), IllegalArgumentException);
    }
    for (const char *literal :
         {"(a)\\\\55555555555555555555", "a\\{120000000000000000000", "[{]120000000000000000000"}) {
        SCOPED_TRACE(literal);
        EXPECT_EQ("", CBoundedRegex(literal).getError());
    }
    // The cache hands out the same verdict each time.
    EXPECT_EQ(CBoundedRegex::get("a(")->getError(), CBoundedRegex::get("a(")->getError());
    EXPECT_EQ(CBoundedRegex::get("x*"), CBoundedRegex::get("x*"));
}

TEST(CBoundedRegexTest, PartsAndGroups)
{
    const std::string longA(100000, 'a');
    struct {
        const char *pattern;
        std::string text;
        bool isMatch;
    } const cases[] = {
        {"b+c", longA + "bbc" + longA, true},
        {"b+c", longA, false},
        {"^a", "ba", false},
        {"a$", "ab", false},
        {"x|a", "ba", true},
        {"(a)\\1", "xaay", true},
        {"(a)\\1", "xay", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + std::to_string(c.text.size()));
        EXPECT_EQ(c.isMatch, CBoundedRegex(c.pattern).matchesPart(c.text));
    }

    std::vector<std::string> groups;
    ASSERT_TRUE(CBoundedRegex("(\\w+)@(\\w+)(x)?").matchesWhole("me@host", groups));
    EXPECT_EQ((std::vector<std::string>{"me@host", "me", "host", ""}), groups);
    ASSERT_TRUE(CBoundedRegex("(a*)(a*)").matchesWhole("aaa", groups));
    EXPECT_EQ((std::vector<std::string>{"aaa", "aaa", ""}), groups) << "greedy, first group first";
}

// A search in a part of a text takes any length unless one try of a match
// can run along the whole text with a back-reference or inside a look-ahead:
// a pattern without repetitions that have no upper bound reads a bounded
// stretch per try, and look-aheads whose own text is bounded run in the
// breadth-first matcher on long texts. The rest keep the bound.
TEST(CBoundedRegexTest, SearchesInPartsOfLongTexts)
{
    const std::string filler(20000, 'a');
    const SCase cases[] = {
        {"foo(?=\\()", filler + " foo(1)", MATCH, nullptr},
        {"foo(?=\\()", filler + " foo;", NO_MATCH, nullptr},
        {"foo(?!\\()", filler + " foo(1) foo;", MATCH, nullptr},
        {"(x) = \\1", filler + " x = x;", MATCH, nullptr},
        {"(x) = \\1", filler + " x = y;", NO_MATCH, nullptr},
        {"(a)\\1{3}b", filler + "b", MATCH, nullptr},
        {"a{2,5}(?=b)", filler + "b", MATCH, nullptr},
        {"\\w+(?=\\()", filler + "(", MATCH, nullptr},
        {"\\w+(?=\\()", filler + ";", NO_MATCH, nullptr},
        {"(?=x)x\\s*=", filler + " x   = 1", MATCH, nullptr},
        {"b+(?!c)", filler + "bbbc", MATCH, nullptr},
        {"b+(?!c)", filler + "c", NO_MATCH, nullptr},
        {"(a+) = \\1", std::string(200, 'a') + " = " + std::string(200, 'a'), REFUSED,
         CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF},
        {"x(?=.*;)", filler + "x;", REFUSED, CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD},
        {"x(?=a{2,})", filler + "x", REFUSED, CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD},
        {"x(?=a+)", "xa", MATCH, nullptr},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(describe(c));
        const CBoundedRegex regex(c.pattern);
        ASSERT_EQ("", regex.getError());
        try {
            const bool isMatch = regex.matchesPart(c.text);
            EXPECT_NE(REFUSED, c.whole) << "no exception";
            EXPECT_EQ(c.whole == MATCH, isMatch);
        } catch (const IllegalArgumentException &e) {
            EXPECT_EQ(REFUSED, c.whole) << e.what();
            if (c.refusal) {
                EXPECT_EQ(c.refusal, e.getDescription());
            }
        }
    }
    // A whole text is read by one try: the bound holds there.
    EXPECT_THROW(CBoundedRegex("(a)\\1.*").matchesWhole("aa" + filler), IllegalArgumentException);
    EXPECT_EQ(256u, CBoundedRegex("(?=a)a").maxBacktrackingLength());
}

