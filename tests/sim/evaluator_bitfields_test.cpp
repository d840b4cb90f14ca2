// The IDE's expression evaluator on bit-fields: a read gives the field's
// value (sign-extended when signed), a write keeps the field's low bits and
// leaves the other bits of its unit as they were, whatever path reaches it.
#include "target/evaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "target/program.h"
#include "target/target.h"

namespace duvasim {
namespace target {
namespace evaluator_bitfields_test {
namespace {

// From bit 0 of one 32-bit word, ready takes bit 0, level bits 1 to 5, count 6 to 15, ok 16 and
// small 17 to 19. `view` overlays that word with a plain unsigned, and the words expected below
// follow from this layout.
const char PROGRAM[] =
    "struct flags { unsigned ready:1; int level:5; unsigned count:10; _Bool ok:1; unsigned char small:3; };\n"
    "struct state { char tag; struct flags flags; } state = { 'q', { 1, -3, 700, 1, 5 } };\n"
    "union view { struct flags f; unsigned w; } view;\n"
    "struct flags *current = &state.flags;\n"
    "int main(void)\n"
    "{\n"
    "    view.w = 0xFFFFFFFF;\n"
    "    return 0;\n"
    "}\n";

class EvaluatorBitFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "e.c";
        partitions[0].m_sources.push_back(SourceText{"e.c", PROGRAM});
        m_program = compile(partitions).m_program;
        ASSERT_NE(nullptr, m_program);
        m_target.load(m_program);
        m_target.start(Target::MODE_FREE);
        // main has to run for view.w to become all ones, which the read test relies on; `state`
        // and `current` need only their initializers.
        m_target.runUntilStopped(100000);
    }

    // The prefix keeps a failed evaluation from passing as a value and lets a test compare the
    // reason.
    std::string text(const std::string &expression)
    {
        TypedValue value;
        std::string out;
        if (!m_target.evaluator().evaluate(expression, value, out)) {
            return "failed: " + out;
        }
        return out;
    }

    std::shared_ptr<const Program> m_program;
    Target m_target;
};

TEST_F(EvaluatorBitFieldTest, readsEveryFieldThroughEveryPath)
{
    // The bits 11101 in level must read as -3, not 29. A 10-bit unsigned field promotes to int, so
    // 700 - 701 gives -1. In `view` every bit is one, hence -1, 1023 and 7.
    const struct {
        const char *expression;
        const char *text;
    } cases[] = {
        {"state.flags.ready", "1"},
        {"state.flags.level", "-3"},
        {"state.flags.count", "700"},
        {"state.flags.ok", "1"},
        {"state.flags.small", "5"},
        {"current->level", "-3"},
        {"(*current).count", "700"},
        {"state.flags.count - 701", "-1"},
        {"state.flags.level * 2", "-6"},
        {"state.flags", "{ready=1, level=-3, count=700, ok=1, small=5}"},
        {"view.f.level", "-1"},
        {"view.f.count", "1023"},
        {"view.f.small", "7"},
        {"state.tag", "113"},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(each.text, text(each.expression)) << each.expression;
    }
}

TEST_F(EvaluatorBitFieldTest, writesTruncateAndKeepTheNeighbours)
{
    // Each word is 4294967295 less the bits the write clears. 17 is stored in level as 10001,
    // which reads as -15 and clears bits 2 to 4, worth 28. 1025 leaves 1 in count and clears bits
    // 7 to 15, worth 65408. In the _Bool field 3 becomes 1 because it is not zero.
    const struct {
        const char *target;
        const char *value;
        const char *written;   // the field's value after the write
        const char *neighbours;  // the whole unit after it, as the union's word
    } cases[] = {
        {"view.f.level", "17", "-15", "4294967267"},
        {"view.f.count", "1025", "1", "4294901887"},
        {"view.f.ready", "2", "0", "4294967294"},
        {"view.f.ok", "3", "1", "4294967295"},
        {"view.f.small", "-1", "7", "4294967295"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.target);
        std::string out;
        // Refilling the word makes the rows independent of each other and shows any neighbour bit
        // that gets cleared.
        ASSERT_TRUE(m_target.evaluator().modify("view.w", "0xFFFFFFFF", out)) << out;
        ASSERT_TRUE(m_target.evaluator().modify(each.target, each.value, out)) << out;
        EXPECT_EQ(each.written, out);
        EXPECT_EQ(each.written, text(each.target));
        EXPECT_EQ(each.neighbours, text("view.w"));
    }
    EXPECT_EQ("4", text("state.flags.level += 7"));
    EXPECT_EQ("4", text("current->level"));
    EXPECT_EQ("{ready=1, level=4, count=700, ok=1, small=5}", text("state.flags"));
    // The postfix form yields the old 1, while the stored sum 2 keeps only its low bit, 0.
    EXPECT_EQ("1", text("current->ready++"));
    EXPECT_EQ("0", text("state.flags.ready"));
    EXPECT_EQ("113", text("state.tag"));
}

TEST_F(EvaluatorBitFieldTest, aFieldHasNoAddress)
{
    EXPECT_EQ("failed: Column 1: cannot take address of bit-field", text("&state.flags.level"));
    EXPECT_EQ("failed: Column 1: 'sizeof' applied to a bit-field", text("sizeof state.flags.level"));
}

// Fields of a packed record follow each other bit by bit, and some run on
// into the byte after a unit of their type's size.
const char PACKED_PROGRAM[] =
    "struct __attribute__((packed)) wire { unsigned char tag:5; unsigned char kind:6; short delta:12; int count:31;"
    " char end; };\n"
    "struct wire sample = { 17, 45, -1000, -5, 'e' };\n"
    "union raw { struct wire w; unsigned long long all; } raw;\n"
    "int main(void)\n"
    "{\n"
    "    return 0;\n"
    "}\n";

class EvaluatorPackedBitFieldTest : public EvaluatorBitFieldTest {
protected:
    // Does not call the base version: the program is loaded but not started, since the
    // initializers alone give `sample` its values.
    void SetUp() override
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "p.c";
        partitions[0].m_sources.push_back(SourceText{"p.c", PACKED_PROGRAM});
        m_program = compile(partitions).m_program;
        ASSERT_NE(nullptr, m_program);
        m_target.load(m_program);
    }
};

TEST_F(EvaluatorPackedBitFieldTest, readsAndWritesFieldsThatRunAcrossUnits)
{
    EXPECT_EQ("{tag=17, kind=45, delta=-1000, count=-5, end=101}", text("sample"));
    EXPECT_EQ("8", text("sizeof raw.w"));
    // Writing 42 over the 63 in kind clears 21, which shifted up by 5 is 672, the drop in raw.all.
    // Writing -2 to count clears only bit 23, worth 8388608. 32 needs a sixth bit, so tag keeps 0.
    const struct {
        const char *target;
        const char *value;
        const char *written;
        const char *neighbours;  // the record after the write, as raw.all
    } cases[] = {
        {"raw.w.kind", "42", "42", "18446744073709550943"},
        {"raw.w.count", "0", "0", "18428729675208458239"},
        {"raw.w.count", "-2", "-2", "18446744073701163007"},
        {"raw.w.tag", "32", "0", "18446744073709551584"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(std::string(each.target) + " = " + each.value);
        std::string out;
        ASSERT_TRUE(m_target.evaluator().modify("raw.all", "0xFFFFFFFFFFFFFFFF", out)) << out;
        ASSERT_TRUE(m_target.evaluator().modify(each.target, each.value, out)) << out;
        EXPECT_EQ(each.written, text(each.target));
        EXPECT_EQ(each.neighbours, text("raw.all"));
    }
}

}  // namespace
}  // namespace evaluator_bitfields_test
}  // namespace target
}  // namespace duvasim
