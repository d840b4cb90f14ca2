/*
 * Checks CYAMLMap, which maps scalar keys to shared objects and keeps the keys in order. The tests
 * build small maps with mapOf(), change them by key, and compare getKeys() and the values with the
 * expected order. Failures are compared as one string from failureOf: the description, a '|', and
 * the data part that data() builds. Copying, sharing and the mapping styles come last.
 */
#include "yaml/cyamlbool.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlsequence.h"
#include "yaml_tree_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velm;
using velm::treesupport::failureOf;

namespace {

// Makes a new object at each call, so that no two entries share a value by accident.
CYAMLObjectSPtr scalar(const std::string &text)
{
    return std::make_shared<CYAMLScalar>(text);
}

// A map of the keys in the given order, each with its own text as value.
CYAMLMap mapOf(const StrVector &keys)
{
    // The keys must differ from one another, since put() raises on a key that is already there.
    CYAMLMap map;
    for (const std::string &key : keys)
        map.put(CYAMLScalar(key), scalar(key));
    return map;
}

// Builds the data part of an expected failure: {{"key", "a"}} gives "  __data__:" and, on the next
// line, "    __key__: a". Pairs in a vector keep their order, which matters where oldKey has to
// come before newKey.
std::string data(const std::vector<std::pair<std::string, std::string>> &items)
{
    std::string text = "  __data__:\n";
    for (const auto &item : items)
        text += "    __" + item.first + "__: " + item.second + "\n";
    return text;
}

} // namespace

TEST(CYAMLMapTest, KeysKeepTheirInsertionOrder)
{
    CYAMLMap map;
    map.put(CYAMLScalar("b"), scalar("1"));
    map.put(CYAMLScalar("a"), scalar("2"));
    map.put(CYAMLScalar("c"), scalar("3"));
    EXPECT_EQ((StrVector{"b", "a", "c"}), map.getKeys());
    // The text of a map is its pairs in key order, joined by a comma and a space.
    EXPECT_EQ("b: 1, a: 2, c: 3", map.getValue());
    EXPECT_EQ(1, map.getKeyIndex("a"));
    EXPECT_EQ(-1, map.getKeyIndex("z"));
    StrVector values;
    map.getValues(values);
    EXPECT_EQ((StrVector{"1", "2", "3"}), values);
    // setValue appends an absent key and changes a present one in place, so the two calls take the
    // size from 3 to 4 and no further.
    map.setValue("new", "4");
    EXPECT_EQ("new", map.getKeys().back());
    map.setValue("a", "5");
    EXPECT_EQ("5", map.getValue("a"));
    EXPECT_EQ(4, map.size());
}

TEST(CYAMLMapTest, InsertAndMovePlaceKeysAfterTheNearestPrecedingKey)
{
    // Each action starts from the order b, a, c. The list of preceding keys is searched from its
    // end: with {"a", "zz"} the absent zz is passed over and x goes behind a. With {"c", "b"} both
    // are present and b, the later in the list, decides, though c stands further back in the map.
    struct Case {
        const char *name;
        std::function<bool(CYAMLMap &)> action;
        // False means that the map was left as it was.
        bool result;
        StrVector order;
    } cases[] = {
        {"insert after the last present preceding key",
         [](CYAMLMap &m) { return m.insertKey("x", {"a", "zz"}); }, true, {"b", "a", "x", "c"}},
        {"insert after the later of two present keys",
         [](CYAMLMap &m) { return m.insertKey("x", {"c", "b"}); }, true, {"b", "x", "a", "c"}},
        {"insert first when no preceding key is present",
         [](CYAMLMap &m) { return m.insertKey("x", {"q"}); }, true, {"x", "b", "a", "c"}},
        {"insert of an existing key changes nothing",
         [](CYAMLMap &m) { return m.insertKey("a", {"c"}); }, false, {"b", "a", "c"}},
        {"move to the front", [](CYAMLMap &m) { return m.moveKey("c", {}); }, true,
         {"c", "b", "a"}},
        {"move after a key", [](CYAMLMap &m) { return m.moveKey("b", {"c"}); }, true,
         {"a", "c", "b"}},
        {"move of an absent key", [](CYAMLMap &m) { return m.moveKey("q", {}); }, false,
         {"b", "a", "c"}},
        {"remove an entry", [](CYAMLMap &m) { return m.removeEntry("a"); }, true, {"b", "c"}},
        {"remove an absent entry", [](CYAMLMap &m) { return m.removeEntry("q"); }, false,
         {"b", "a", "c"}},
    };
    for (const Case &c : cases) {
        // A fresh map for each case, because the actions change it.
        CYAMLMap map = mapOf({"b", "a", "c"});
        EXPECT_EQ(c.result, c.action(map)) << c.name;
        EXPECT_EQ(c.order, map.getKeys()) << c.name;
        // Checks the size next to the key list, so that a pair left behind or lost by a move or
        // removal shows up.
        EXPECT_EQ(c.order.size(), static_cast<size_t>(map.size())) << c.name;
    }
    CYAMLMap map = mapOf({"b"});
    map.insertKey("x", {});
    // insertKey takes no value, but the entry gets an empty object and not an empty pointer, so
    // callers may dereference it.
    EXPECT_TRUE(map.getValueRef("x")->isEmpty());
}

TEST(CYAMLMapTest, RenameKeepsThePositionAndTakesTheNewKeysComments)
{
    CYAMLMap map;
    CYAMLScalar a("a");
    a.setNewLineComment("# on a\n");
    map.put(CYAMLScalar("b"), scalar("1"));
    map.put(a, scalar("2"));
    map.put(CYAMLScalar("c"), scalar("3"));
    // The old key is found by its text; the comment on the stored key plays no part in the search.
    map.renameKey(CYAMLScalar("a"), CYAMLScalar("d"));
    EXPECT_EQ((StrVector{"b", "d", "c"}), map.getKeys());
    // The new key object replaces the old one completely, so "# on a" goes away with it.
    EXPECT_FALSE(map.getKeyRef("d").hasComment());
    EXPECT_EQ("2", map.getValue("d"));
    EXPECT_FALSE(map.contains("a"));

    CYAMLScalar commented("b");
    commented.setEndOfLineComment("# new\n");
    // replace() also swaps the key object: the position stays, the comment of the given key comes
    // in.
    map.replace(commented, scalar("9"));
    EXPECT_EQ((StrVector{"b", "d", "c"}), map.getKeys());
    EXPECT_EQ("# new\n", map.getKeyRef("b").getEndOfLineComment());
}

TEST(CYAMLMapTest, FailuresRaiseWithExactMessagesAndData)
{
    CYAMLMap map = mapOf({"b", "a"});
    CYAMLMap withSequence = mapOf({"s"});
    // replace() needs an existing key, which is why mapOf() first puts in a scalar that is then
    // exchanged.
    withSequence.replace(CYAMLScalar("s"), std::make_shared<CYAMLSequence>());
    CYAMLMap withBool = mapOf({"t"});
    withBool.replace(CYAMLScalar("t"), std::make_shared<CYAMLBool>(true));
    StrStrMap out;
    struct Case {
        // put, replace and renameKey name the key in the exception's data, while the lookups name
        // it in the message and leave the data empty.
        std::function<void()> action;
        std::string expected;
    } cases[] = {
        {[&] { map.put(CYAMLScalar("a"), scalar("x")); },
         "Map item with this key is already defined. Duplicates are not allowed!|" +
             data({{"key", "a"}})},
        {[&] { map.replace(CYAMLScalar("q"), scalar("x")); },
         "Map item with this key does not exist.|" + data({{"key", "q"}})},
        {[&] { map.renameKey(CYAMLScalar("a"), CYAMLScalar("b")); },
         "Can not rename mapping key, because pair with the new key already exists!|" +
             data({{"oldKey", "a"}, {"newKey", "b"}})},
        {[&] { map.renameKey(CYAMLScalar("q"), CYAMLScalar("r")); },
         "Map item with this key does not exist.|" + data({{"key", "q"}})},
        {[&] { map.getValue("q"); }, "Key not found: q|"},
        {[&] { map.getValueRef("q"); }, "Mapping key not found: q|"},
        {[&] { map.getKeyRef("q"); }, "Mapping key not found: q|"},
        {[&] { withBool.getStrStrMap(out); },
         "Not all values are scalars! Key of non-scalar value: t|"},
        {[&] { map.put(CYAMLScalar("n"), CYAMLObjectSPtr()); },
         "Can not put an empty value into a map!|"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, failureOf<IllegalArgumentException>(c.action));
    // Kept out of the table because the key is found and the value has the wrong kind, which
    // raises a different exception class.
    EXPECT_EQ("This object is not a scalar. Type = 3|",
              failureOf<IllegalStateException>([&] { withSequence.getValue("s"); }));
    // The failed calls above shared this map and must have left its keys alone, including the put
    // of an empty pointer under "n".
    EXPECT_EQ((StrVector{"b", "a"}), map.getKeys());
}

TEST(CYAMLMapTest, EqualityAssignmentAndSharedContent)
{
    CYAMLMap ab = mapOf({"a", "b"});
    CYAMLMap ba = mapOf({"b", "a"});
    // The same pairs in another order are not equal for equalsData, but are equal once copied into
    // string maps.
    EXPECT_FALSE(ab.equalsData(ba));
    StrStrMap first, second;
    ab.getStrStrMap(first);
    ba.getStrStrMap(second);
    EXPECT_EQ(first, second);

    CYAMLMap deep;
    // Assignment copies the values, whereas assignContent below takes over the same value objects.
    // The change made through ab therefore reaches shared and not deep.
    deep = ab;
    EXPECT_TRUE(deep.equalsData(ab));
    CYAMLMap shared;
    shared.assignContent(ab);
    ab.getValueRef("a")->setValue("changed");
    EXPECT_EQ("changed", shared.getValue("a"));
    EXPECT_EQ("a", deep.getValue("a"));
    // Sharing with itself must not empty the map.
    shared.assignContent(shared);
    EXPECT_EQ(2, shared.size());

    CYAMLScalar commented("a");
    commented.setNewLineComment("# c\n");
    // Gets the same order and values as ab has by now, "changed" and "b", so the comment on the
    // key is the one difference left.
    CYAMLMap keyComment;
    keyComment.put(commented, scalar("changed"));
    keyComment.put(CYAMLScalar("b"), scalar("b"));
    EXPECT_FALSE(keyComment.equalsData(ab));
}

TEST(CYAMLMapTest, StylesAndPairFormat)
{
    yaml::yaml_event_t event;
    ASSERT_TRUE(yaml::yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1,
                                                          yaml::YAML_FLOW_MAPPING_STYLE));
    CYAMLMap fromEvent(event);
    // The map is read after the event is released, so it may not rely on the event's memory.
    yaml::yaml_event_delete(&event);
    EXPECT_EQ(1, fromEvent.getStyle());
    EXPECT_TRUE(fromEvent.isPairFormat());
    EXPECT_TRUE(CYAMLMap().isPairFormat());
    EXPECT_FALSE(CYAMLMap(nullptr, nullptr, false, yaml::YAML_BLOCK_MAPPING_STYLE).isPairFormat());
    CYAMLMap map;
    struct Case {
        // 0, 1 and 2 stand for any, flow and block style. Another number such as 7 falls back to
        // any and reads back as 0.
        int given;
        yaml::yaml_mapping_style_t stored;
        int readBack;
    } cases[] = {{0, yaml::YAML_ANY_MAPPING_STYLE, 0},
                 {1, yaml::YAML_FLOW_MAPPING_STYLE, 1},
                 {2, yaml::YAML_BLOCK_MAPPING_STYLE, 2},
                 {7, yaml::YAML_ANY_MAPPING_STYLE, 0}};
    for (const Case &c : cases) {
        // The same map serves all cases. 7 follows 2, so a call that merely ignored 7 would leave
        // the block style and fail.
        map.setStyle(c.given);
        EXPECT_EQ(c.stored, map.getEngineStyle());
        EXPECT_EQ(c.readBack, map.getStyle());
    }
}
