// The character check of test IDs, base IDs and tags.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/climitedscalarvalidator.h"

using namespace velm;
using velm::testrec::failureOf;

namespace {

struct SCharCase {
    const char *text;
    // Written as the failure reports it, with the single quotes around the character.
    const char *forbidden; // nullptr: accepted
};

// Where several characters are forbidden, the first one is reported: "a@b c" names '@' and not the
// space. The check goes byte by byte, so a two-byte UTF-8 letter is reported by its first byte,
// 0xc3. The empty text passes.
const SCharCase CHAR_CASES[] = {
    {"", nullptr},
    {"abcXYZ019", nullptr},
    {"a_b-c.d/e", nullptr},
    {"_-./", nullptr},
    {"a b", "' '"},
    {"a:b", "':'"},
    {"a\tb", "'\t'"},
    {"a,b", "','"},
    {"x*", "'*'"},
    {"\xc3\xa4", "'\xc3'"},
    {"ok#", "'#'"},
    {"a@b c", "'@'"},
};

TEST(CLimitedScalarValidatorTest, AcceptsOnlyLettersDigitsAndFourSymbols)
{
    const CLimitedScalarValidator validator;
    for (const SCharCase &c : CHAR_CASES) {
        SCOPED_TRACE(c.text);
        testrec::SFailure failure =
            failureOf([&] { validator.validate(CYAMLScalar(c.text), "The description."); });
        if (c.forbidden == nullptr) {
            // This is the kind failureOf() gives when the callable returns normally.
            EXPECT_EQ("nothing thrown", failure.kind);
            continue;
        }
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ("Only subset of all characters is allowed: letters, numbers, and symbols: _-./:",
                  failure.message);
        // Stops the test before data[0] to data[2] are read from a shorter list.
        ASSERT_EQ(3u, failure.data.size());
        EXPECT_EQ("description=The description.", failure.data[0]);
        EXPECT_EQ(std::string("invalidString=") + c.text, failure.data[1]);
        EXPECT_EQ(std::string("forbiddenChar=") + c.forbidden, failure.data[2]);
    }
}

TEST(CLimitedScalarValidatorTest, EveryAsciiCharacterOutsideTheSetIsRefused)
{
    const std::string allowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./";
    // The counter is an int because a char could not reach 256 and the loop would not end. Values
    // from 128 up are included and must be refused too, also where the cast to char makes them
    // negative.
    for (int c = 1; c < 256; ++c) {
        const bool isAllowed = allowed.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(isAllowed, CLimitedScalarValidator::isAllowedChar(static_cast<char>(c))) << c;
    }
}

} // namespace
