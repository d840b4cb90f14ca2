// The names nearest to a name that was not found: every candidate at the
// smallest edit distance, where at most a third of the name differs.
#include <gtest/gtest.h>

#include "core/nearestnames.h"

using namespace velm;

TEST(NearestNames, EveryCandidateAtTheSmallestDistanceWithinAThirdOfTheName)
{
    const struct {
        const char *name;
        StrVector candidates;
        StrVector nearest;
    } cases[] = {
        {"util.c", {"main.c", "util.c", "twin.c"}, {"util.c"}},
        {"utill.c", {"main.c", "until.c", "util.c"}, {"util.c"}},
        {"twin1.c", {"twin2.c", "util.c", "twin3.c"}, {"twin2.c", "twin3.c"}},
        {"twins.c", {"twin.c", "util.c", "twin.c"}, {"twin.c"}},
        {"compte", {"compute", "compare", "helper"}, {"compute"}},
        // Six characters allow two edits, three of them are too many.
        {"abcdef", {"abcxyz", "abcdxy"}, {"abcdxy"}},
        {"abcdef", {"abcxyz"}, {}},
        // A short name is allowed one edit.
        {"ab", {"xy", "ax", "abc"}, {"ax", "abc"}},
        {"x", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.nearest, nearestNames(c.name, c.candidates));
    }
}

TEST(NearestNames, EditDistanceCountsInsertionsDeletionsAndSubstitutions)
{
    EXPECT_EQ(0u, editDistance("twin.c", "twin.c"));
    EXPECT_EQ(1u, editDistance("twin.c", "twins.c"));
    EXPECT_EQ(1u, editDistance("util.c", "util.h"));
    EXPECT_EQ(3u, editDistance("", "abc"));
    EXPECT_EQ(3u, editDistance("kitten", "sitting"));
}
