/*
 * Reads a small property tree through CPropertyWrapper and checks that whatever is absent answers
 * with an invalid wrapper, a null pointer or a zero count instead of failing. The fixture builds a
 * new tree for each test and wraps its root, from which the tests reach the children by index or
 * by key. A separate test checks the helpers that unpack bit fields, choose separator characters
 * and compute the buffer sizes of a scan.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cpropertywrapper.h"
#include "core/duvalinkhelpers.h"
#include "testproperties.h"

namespace velm {
namespace test {
namespace {

std::string text(const char *value)
{
    return value != nullptr ? value : "<null>";
}

class PropertyWrapperTest : public ::testing::Test {
protected:
    // Must stay declared before m_root, which is initialised from it; members are built in
    // declaration order and destroyed in reverse.
    std::unique_ptr<TestProperty> m_tree = makePropertyTree();
    CPropertyWrapper m_root{m_tree.get()};
};

TEST_F(PropertyWrapperTest, WalksTheTreeInListOrder)
{
    ASSERT_TRUE(m_root.IsValid());
    EXPECT_EQ("Target", text(m_root.Key()));
    EXPECT_EQ("", text(m_root.Value()));
    ASSERT_EQ(5u, m_root.NumProperties());
    const char *keys[] = {"CPU", "Clock", "CPU", "Empty", "cpu"};
    for (unsigned index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(keys[index], text(m_root.Property(index).Key()));
    }
    const CPropertyWrapper cpu = m_root.Property(0);
    EXPECT_EQ(2u, cpu.NumProperties());
    EXPECT_EQ("PowerPC", text(cpu.PropertyValue("Family")));
    EXPECT_EQ("2", text(cpu.Property(1).Value()));
}

TEST_F(PropertyWrapperTest, AnIndexAtTheCountGivesAnInvalidWrapper)
{
    const CPropertyWrapper beyond = m_root.Property(m_root.NumProperties());
    EXPECT_FALSE(beyond.IsValid());
    EXPECT_EQ(nullptr, beyond.Key());
    // The largest index catches a bounds check that adds to the index and wraps round to 0.
    EXPECT_FALSE(m_root.Property(0xFFFFFFFFu).IsValid());
}

TEST_F(PropertyWrapperTest, FindTakesTheFirstOfTwoChildrenWithTheKeyAndComparesCase)
{
    EXPECT_EQ("core0", text(m_root.Find("CPU").Value()));
    EXPECT_EQ("core0", text(m_root.PropertyValue("CPU")));
    EXPECT_EQ("lower case", text(m_root.PropertyValue("cpu")));
    // A prefix of a key does not match, and Find looks at direct children only: "Family" exists,
    // but below "CPU".
    EXPECT_FALSE(m_root.Find("CP").IsValid());
    EXPECT_FALSE(m_root.Find("Family").IsValid());
    EXPECT_EQ(nullptr, m_root.PropertyValue("Clock "));
}

TEST_F(PropertyWrapperTest, NullNodesMissingAndEmptyListsAnswerNullOrZero)
{
    const CPropertyWrapper clock = m_root.Property(1);
    const CPropertyWrapper empty = m_root.Property(3);
    const CPropertyWrapper null(nullptr);
    const struct Case {
        const char *m_pszName;
        CPropertyWrapper m_node;
        bool m_isValid;
    } cases[] = {
        {"no children list", clock, true},
        {"an empty children list", empty, true},
        {"a null node", null, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_isValid, c.m_node.IsValid());
        EXPECT_EQ(0u, c.m_node.NumProperties());
        EXPECT_FALSE(c.m_node.Property(0).IsValid());
        EXPECT_FALSE(c.m_node.Find("CPU").IsValid());
        EXPECT_EQ(nullptr, c.m_node.PropertyValue("CPU"));
    }
    EXPECT_EQ(nullptr, null.Key());
    EXPECT_EQ(nullptr, null.Value());
    EXPECT_FALSE(m_root.Find(nullptr).IsValid());
}

TEST(DuvalinkHelpersTest, DecodeWordsChooseSeparatorsAndSizeScans)
{
    using namespace DebugService_JTAG;
    // The offset sits in bits 20 to 25 and the size in bits 26 to 31. Filling all the other bits
    // with ones must not change the result.
    EXPECT_EQ(5u, BitFieldOffs(5u << 20));
    EXPECT_EQ(5u, BitFieldOffs((5u << 20) | 0xFC0FFFFFu));
    EXPECT_EQ(0x3Fu, BitFieldOffs(0xFFFFFFFFu));
    EXPECT_EQ(63u, BitFieldSize(0xFFFFFFFFu));
    EXPECT_EQ(9u, BitFieldSize((9u << 26) | 0x03FFFFFFu));
    EXPECT_EQ(0u, BitFieldSize(0x03FFFFFFu));

    const struct Separator {
        char (*m_pfn)(char);
        char m_cDefault;
    } separators[] = {{&PathSeparator, '.'}, {&ValueSeparator, ':'}, {&OptionSeparator, '\n'}};
    // A zero character selects the default separator; any other, here '/', is returned as given.
    for (const Separator &s : separators) {
        SCOPED_TRACE(s.m_cDefault);
        EXPECT_EQ(s.m_cDefault, s.m_pfn(0));
        EXPECT_EQ('/', s.m_pfn('/'));
    }

    // Sizes are in bytes, rounded up, so 9 bits need 2. Ignoring TDI drops the input buffer and
    // ignoring TDO the output buffer. For 0xFFFFFFF9 bits, adding 7 before dividing by 8 would
    // overflow 32 bits to 0, where 0x20000000 is right.
    const struct Scan {
        DWORD m_dwFlags;
        DWORD m_dwBits;
        DWORD m_dwIn;
        DWORD m_dwOut;
    } scans[] = {
        {0, 9, 2, 2},
        {JTAG_flIgnoreTDI, 9, 0, 2},
        {JTAG_flIgnoreTDO | JTAG_flRTI_DR, 9, 2, 0},
        {JTAG_flIgnoreTDI | JTAG_flIgnoreTDO, 32, 0, 0},
        {0, 0, 0, 0},
        {0, 1, 1, 1},
        {0, 8, 1, 1},
        // Near 2^32 bits the count does not wrap to 0.
        {0, 0xFFFFFFF9u, 0x20000000u, 0x20000000u},
        {JTAG_flIgnoreTDI, 0xFFFFFFFFu, 0, 0x20000000u},
    };
    for (const Scan &s : scans) {
        SCOPED_TRACE(std::to_string(s.m_dwFlags) + " " + std::to_string(s.m_dwBits));
        SScan_IN head = {};
        head.m_dwScanFlags = s.m_dwFlags;
        head.m_dwNumBits = s.m_dwBits;
        EXPECT_EQ(s.m_dwIn, Scan_IN_Size(head));
        EXPECT_EQ(s.m_dwOut, Scan_OUT_Size(head));
    }
}

}  // namespace
}  // namespace test
}  // namespace velm
