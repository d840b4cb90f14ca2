/*
 * Checks that names claimed from one CRecordedNames differ as long as their claims live: the first
 * holder gets the plain name, later ones a numbered variant. A claim gives its name back when it
 * is destroyed or assigned over, and a move hands the name on without freeing it. The claims also
 * keep the names object alive, and claiming works from several threads at once.
 */
#include "core/crecordednames.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace velm;

TEST(CRecordedNamesTest, aSecondLiveHolderOfANameGetsOneOfItsOwn)
{
    CRecordedNamesSPtr names = std::make_shared<CRecordedNames>();
    // The claims are kept in variables because a temporary one would give its name back at the end
    // of its statement.
    CRecordedNames::CClaim first = names->claim("testStub");
    CRecordedNames::CClaim second = names->claim("testStub");
    CRecordedNames::CClaim third = names->claim("testStub");
    EXPECT_EQ("testStub", first.name());
    EXPECT_EQ("testStub_2", second.name());
    EXPECT_EQ("testStub_3", third.name());
    // Another name is free whatever the others hold.
    EXPECT_EQ("testStub_sensor", names->claim("testStub_sensor").name());
}

TEST(CRecordedNamesTest, aNameIsFreeAgainOnceItsHolderWent)
{
    CRecordedNamesSPtr names = std::make_shared<CRecordedNames>();
    CRecordedNames::CClaim first = names->claim("queltCtrl");
    {
        CRecordedNames::CClaim second = names->claim("queltCtrl");
        EXPECT_EQ("queltCtrl_2", second.name());
        EXPECT_TRUE(names->isHeld("queltCtrl_2"));
    }
    EXPECT_FALSE(names->isHeld("queltCtrl_2"));
    // The lowest free number is used again, and this temporary claim frees it at once.
    EXPECT_EQ("queltCtrl_2", names->claim("queltCtrl").name());
    // Assigning an empty claim is how a holder gives its name back early.
    first = CRecordedNames::CClaim();
    EXPECT_FALSE(names->isHeld("queltCtrl"));
    EXPECT_EQ("queltCtrl", names->claim("queltCtrl").name());
}

TEST(CRecordedNamesTest, aMadeNameThatAnotherHoldsIsPassedOver)
{
    // A function may be named as a made name is ("sensor_2").
    CRecordedNamesSPtr names = std::make_shared<CRecordedNames>();
    CRecordedNames::CClaim madeLike = names->claim("testStub_sensor_2");
    CRecordedNames::CClaim first = names->claim("testStub_sensor");
    CRecordedNames::CClaim second = names->claim("testStub_sensor");
    EXPECT_EQ("testStub_sensor_3", second.name());
    // The wanted name is taken whole, so a second holder gets a further "_2" instead of counting
    // on from the 2 already in it.
    EXPECT_EQ("testStub_sensor_2_2", names->claim("testStub_sensor_2").name());
}

TEST(CRecordedNamesTest, aMovedClaimHoldsTheNameOnce)
{
    CRecordedNamesSPtr names = std::make_shared<CRecordedNames>();
    CRecordedNames::CClaim first = names->claim("a");
    CRecordedNames::CClaim moved(std::move(first));
    EXPECT_EQ("", first.name());
    EXPECT_EQ("a", moved.name());
    // Overwriting the claim that was moved from must not free "a", which now belongs to moved.
    first = CRecordedNames::CClaim();
    EXPECT_TRUE(names->isHeld("a"));
    // Taking over a claim gives back the name held before.
    CRecordedNames::CClaim other = names->claim("b");
    other = std::move(moved);
    EXPECT_FALSE(names->isHeld("b"));
    EXPECT_EQ("a", other.name());
    EXPECT_TRUE(names->isHeld("a"));
}

TEST(CRecordedNamesTest, aClaimOutlivesTheNamesItCameFrom)
{
    CRecordedNamesSPtr names = std::make_shared<CRecordedNames>();
    CRecordedNames::CClaim kept = names->claim("a");
    // A weak pointer watches the object without keeping it alive, so after the reset only the
    // claim can be holding it.
    std::weak_ptr<CRecordedNames> gone = names;
    names.reset();
    EXPECT_FALSE(gone.expired());
    kept = CRecordedNames::CClaim();
    EXPECT_TRUE(gone.expired());
}

TEST(CRecordedNamesTest, claimsOfSeveralThreadsGetNamesOfTheirOwn)
{
    CRecordedNamesSPtr names = std::make_shared<CRecordedNames>();
    const int threadCount = 4;
    const int claimsEach = 200;
    // Sized before the threads start, so that each thread appends only to its own inner vector.
    // Keeping the claims also keeps all names held until they are counted.
    std::vector<std::vector<CRecordedNames::CClaim>> claims(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&names, &claims, t] {
            for (int k = 0; k < claimsEach; ++k) {
                claims[t].push_back(names->claim("testCaseCtrl_f"));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::set<std::string> seen;
    for (const auto &each : claims) {
        for (const CRecordedNames::CClaim &claim : each) {
            seen.insert(claim.name());
        }
    }
    // The set drops duplicates, so it reaches 4 * 200 = 800 only if no name was given out twice.
    EXPECT_EQ(static_cast<size_t>(threadCount * claimsEach), seen.size());
}
