/*
 * Pins down how the map cursor behaves while walking, at the end, when the map changes under it,
 * and when it shares ownership of the map. The cursor reads the caller's map rather than a copy,
 * so later erasures show through it. Callers test isValid() before key() or value(), since both
 * throw at the end, whereas inc() there is harmless.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/iexception.h"
#include "core/stdmapiterator.h"

namespace stdmapiterator_test {

typedef velm::StdMapIterator<std::string, std::string> Cursor;
typedef std::vector<std::pair<std::string, std::string> > Entries;

// Takes the cursor by reference and leaves it at the end, so the caller can go on to test the
// exhausted cursor.
Entries walk(Cursor &cursor)
{
    Entries seen;
    for (; cursor.isValid(); cursor.inc()) {
        seen.push_back(std::make_pair(cursor.key(), cursor.value()));
    }
    return seen;
}

}  // namespace stdmapiterator_test

using stdmapiterator_test::Cursor;
using stdmapiterator_test::Entries;

TEST(StdMapIterator, WalksTheEntriesInKeyOrder)
{
    const std::map<std::string, std::string> map = {{"b", "2"}, {"a", "1"}, {"c", "3"}};
    Cursor cursor(map);
    const Entries expected = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    EXPECT_EQ(expected, stdmapiterator_test::walk(cursor));
    EXPECT_FALSE(cursor.isValid());
    cursor.inc();
    EXPECT_FALSE(cursor.isValid());
}

TEST(StdMapIterator, EmptyMapIsAtTheEndAtOnce)
{
    const std::map<std::string, std::string> map;
    Cursor cursor(map);
    EXPECT_FALSE(cursor.isValid());
    cursor.inc();
    EXPECT_FALSE(cursor.isValid());
}

TEST(StdMapIterator, KeyAndValueAtTheEndThrowIndexOutOfBounds)
{
    std::map<std::string, std::string> map = {{"a", "1"}};
    Cursor cursor(map);
    cursor.inc();
    // One accessor per pass, because the first throw leaves the try block and a second call there
    // would not run.
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        try {
            if (read == 0) {
                cursor.key();
            } else {
                cursor.value();
            }
            FAIL() << "no exception";
        } catch (velm::IndexOutOfBoundsException &e) {
            EXPECT_EQ("The map iterator is at the end, it has no current entry!", e.getDescription());
            EXPECT_EQ(3, e.getPythonTypeIndex());
            // The description is the same for both accessors, so only what() tells which one
            // threw.
            EXPECT_NE(std::string::npos, std::string(e.what()).find(read == 0 ? "__read__: key" : "__read__: value")) << e.what();
        }
    }
}

TEST(StdMapIterator, ErasingTheCurrentEntryMovesTheCursorToTheNextOne)
{
    std::map<std::string, std::string> map = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    Cursor cursor(map);
    cursor.inc();
    // Erasing invalidates any std::map iterator to "b", so the cursor must find its place again
    // and land on "c".
    map.erase("b");
    ASSERT_TRUE(cursor.isValid());
    EXPECT_EQ("c", cursor.key());
    map.clear();
    EXPECT_FALSE(cursor.isValid());
    EXPECT_THROW(cursor.value(), velm::IndexOutOfBoundsException);
    // Stepping at the end is final: "z" sorts after every earlier key, yet adding it afterwards
    // does not revive the cursor.
    cursor.inc();
    map["z"] = "26";
    EXPECT_FALSE(cursor.isValid());
}

TEST(StdMapIterator, HoldsItsOwnerUntilItDies)
{
    auto map = std::make_shared<std::map<std::string, std::string> >();
    (*map)["k"] = "v";
    std::weak_ptr<std::map<std::string, std::string> > watch = map;
    std::unique_ptr<Cursor> cursor(new Cursor(*map, map));
    // From here the cursor's owner is the only thing keeping the map alive.
    map.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ("v", cursor->value());
    // The pointer from lock() is a temporary that dies with this statement, so it cannot delay the
    // expiry checked below.
    EXPECT_EQ(watch.lock(), cursor->owner());
    cursor.reset();
    EXPECT_TRUE(watch.expired());
}
