// The YAML utilities of test IDs, names, texts and validators.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {
// The text has the digits and separators of the shape ("9" a digit).
bool hasShape(const std::string &text, const std::string &shape)
{
    // The sizes must agree before the loop, since it indexes the shape with positions of the text
    // and would otherwise run past the end of a shorter shape.
    if (text.size() != shape.size())
        return false;
    // A '9' stands for one digit and any other character for itself, so "2031-04-05" fits
    // "9999-99-99" while "2031/04/05" fails at the first slash. Ranges are not looked at: an hour
    // of 77 would fit "99:99:99" too.
    for (size_t k = 0; k < text.size(); ++k) {
        if (shape[k] == '9' ? !(text[k] >= '0' && text[k] <= '9') : text[k] != shape[k])
            return false;
    }
    return true;
}
} // namespace

TEST(CYAMLUtilTest, TestIdsAndNames)
{
    EXPECT_EQ(".-_/", CYAMLUtil::getSymbolsAllowedTestId());
    // verifyTestId answers its complaint as a text and an empty text means accepted, so a caller
    // has to look at the result; verifyLimitedScalar below throws the same complaint instead.
    EXPECT_EQ("", CYAMLUtil::verifyTestId("Az09_.-/x", "ID"));
    EXPECT_EQ("Only subset of all characters is allowed: letters, numbers, and symbols: _-./:\n"
              "  description: ID  invalidString: a b  forbiddenChar: ' '",
              CYAMLUtil::verifyTestId("a b", "ID"));
    EXPECT_NE(std::string::npos, CYAMLUtil::verifyTestId("a:b", "ID").find("forbiddenChar: ':'"));
    EXPECT_TRUE(CYAMLUtil::isAllowedCharForTestId('/'));
    EXPECT_FALSE(CYAMLUtil::isAllowedCharForTestId(':'));
    EXPECT_FALSE(CYAMLUtil::isAllowedCharForTestId(' '));
    // Each refused character becomes one underscore, and the slash is among them although a test
    // ID may hold it. The point and the hyphen stay, and the lone non-ASCII byte at the end gives
    // a single underscore.
    EXPECT_EQ("a_b_c_d.e-f_", CYAMLUtil::replaceInvalidChars("a/b c:d.e-f\xc3"));
    // The blank inside an item turns into an underscore, while the separator between the items is
    // kept as given.
    EXPECT_EQ("x_y,z", CYAMLUtil::join({"x y", "z"}, ','));
    // An empty item at the front leaves no separator behind, but one in the middle does, hence two
    // commas in a row and none at the start.
    EXPECT_EQ("a,,b", CYAMLUtil::join({"", "a", "", "b"}, ','));
    EXPECT_EQ("a, b", CYAMLUtil::strVector2Str({"a", "b"}));
    EXPECT_EQ("", CYAMLUtil::strVector2Str({}));
    // The clock decides the value, so only the form of the date and the time can be compared.
    EXPECT_TRUE(hasShape(CYAMLUtil::getCurrentISODate(), "9999-99-99"));
    EXPECT_TRUE(hasShape(CYAMLUtil::getCurrentISOTime(), "99:99:99"));
}

TEST(CYAMLUtilTest, OrderedTexts)
{
    StrStrMap map{{"a", "1"}, {"b", "2"}};
    // The keys are asked for against their alphabetical order, so an output that followed the map
    // instead of the key list would fail here. The flag chooses between one line in braces and one
    // line per key.
    EXPECT_EQ("{b: 2, a: 1}", CYAMLUtil::strStrMap2OrderedStr(map, {"b", "a"}, true));
    EXPECT_EQ("b: 2\na: 1\n", CYAMLUtil::strStrMap2OrderedStr(map, {"b", "a"}, false));
    // One asked key, "c", is not in the map: the call throws instead of leaving it out, and the
    // data names that key.
    SFailure missing = failureOf([&] { CYAMLUtil::strStrMap2OrderedStr(map, {"a", "c"}, true); });
    EXPECT_EQ("Mapping does not have all keys present in 'keys' parameter.", missing.message);
    EXPECT_EQ((std::vector<std::string>{"keyNotInMapping=c"}), missing.data);
    SFailure sizes = failureOf([] { CYAMLUtil::strVectorVector2Str({"a"}, {}, true); });
    EXPECT_EQ("Sizes of keys and values vactors do not match!", sizes.message);
    EXPECT_EQ((std::vector<std::string>{"keysSize=1", "valuesSize=0"}), sizes.data);
}

TEST(CYAMLUtilTest, Validators)
{
    // A null message means that only the kind of the exception is compared. Cases that throw
    // nothing expect an empty message.
    struct Case {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
    } cases[] = {
        {"empty scalar", [] { CYAMLUtil::verifyScalar(""); }, "nothing thrown", ""},
        {"blank scalar", [] { CYAMLUtil::verifyScalar("  "); }, "ParserException", "Empty scalars are not allowed!"},
        {"comma", [] { CYAMLUtil::verifyScalar("a, b"); }, "ParserException",
         "Scalar consists of multiple items. Use quotes to make it a single scalar!"},
        {"quoted comma", [] { CYAMLUtil::verifyScalar("'a, b'"); }, "nothing thrown", ""},
        {"flow sequence", [] { CYAMLUtil::verifyScalar("[a, b]"); }, "nothing thrown", ""},
        {"limited empty", [] { CYAMLUtil::verifyLimitedScalar("", "tag"); }, "nothing thrown", ""},
        {"limited blank inside", [] { CYAMLUtil::verifyLimitedScalar("'a b'", "tag"); },
         "IllegalArgumentException",
         "Only subset of all characters is allowed: letters, numbers, and symbols: _-./:"},
        {"limited comma", [] { CYAMLUtil::verifyLimitedScalar("a, b", "tag"); }, "ParserException",
         "Scalar consists of multiple items. Remove commas!"},
        {"limited sequence", [] { CYAMLUtil::verifyLimitedScalar("[a]", "tag"); },
         "IllegalStateException", nullptr},
        {"list", [] { CYAMLUtil::verifyList("[a, [b]]"); }, "nothing thrown", ""},
        {"block list", [] { CYAMLUtil::verifyList("- a\n- b\n"); }, "nothing thrown", ""},
        {"list of a map", [] { CYAMLUtil::verifyList("a: 1\n"); }, "ParserException", nullptr},
        {"limited list", [] { CYAMLUtil::verifyListOfLimitedScalars("[a, 'b c']", "tags"); },
         "IllegalArgumentException", nullptr},
        {"map", [] { CYAMLUtil::verifyMap("a: 1\nb: 2\n"); }, "nothing thrown", ""},
        {"map with a sequence", [] { CYAMLUtil::verifyMap("a: [1]\n"); }, "ParserException", nullptr},
        {"only a comment", [] { CYAMLUtil::verifyMap("# nothing\n"); }, "nothing thrown", ""},
    };
    // The expressions under test run inside failureOf, which turns a thrown exception into a
    // record, so one failing case does not keep the later ones from running.
    for (const Case &c : cases) {
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind) << c.name;
        // Comparing a null character pointer with a string is undefined, so the check has to come
        // before the comparison.
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, failure.message) << c.name;
        }
    }
    // The table compares kinds and messages only; the data are checked here for one case. The
    // invalid string is reported without its quotes, so the check sees the parsed scalar and not
    // the YAML source.
    SFailure limited = failureOf([] { CYAMLUtil::verifyLimitedScalar("'a b'", "tag"); });
    EXPECT_EQ((std::vector<std::string>{"description=tag", "invalidString=a b", "forbiddenChar=' '"}),
              limited.data);
}
