#include "target/evaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "target/program.h"
#include "target/target.h"

namespace duvasim {
namespace target {
namespace {

const char PROGRAM[] =
    "struct pair { int a; short b; };\n"
    "struct pair pairs[3];\n"
    "struct pair *cursor;\n"
    "long long wide = -5;\n"
    "float half = 0.5f;\n"
    "int scale(int factor)\n"
    "{\n"
    "    int twice = factor * 2;\n"
    "    return twice;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    cursor = &pairs[1];\n"
    "    pairs[1].a = 7;\n"
    "    return scale(4);\n"
    "}\n";

class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "e.c";
        partitions[0].m_sources.push_back(SourceText{"e.c", PROGRAM});
        m_program = compile(partitions).m_program;
        ASSERT_NE(nullptr, m_program);
        m_target.load(m_program);
        CodeBreakpoint stop;
        stop.m_dwAddress = m_program->findFunction("scale")->m_dwBody;
        m_target.setBreakpoint(stop);
        m_target.start(Target::MODE_FREE);
        m_target.runUntilStopped(100000);
        ASSERT_EQ(Target::REASON_BP, m_target.reason());
    }

    std::string text(const std::string &expression)
    {
        TypedValue value;
        std::string out;
        m_target.evaluator().evaluate(expression, value, out);
        return out;
    }

    std::shared_ptr<const Program> m_program;
    Target m_target;
};

TEST_F(EvaluatorTest, valuesTypesAndTexts)
{
    struct Case {
        const char *expression;
        uint8_t type;
        uint8_t bits;
        const char *text;
    };
    const Case cases[] = {
        {"factor", Evaluator::TYPE_SIGNED, 32, "4"},
        {"cursor->a", Evaluator::TYPE_SIGNED, 32, "7"},
        {"pairs[1]", Evaluator::TYPE_COMPOUND, 64, "{a=7, b=0}"},
        {"wide", Evaluator::TYPE_SIGNED, 64, "-5"},
        {"wide,h", Evaluator::TYPE_SIGNED, 64, "0xFFFFFFFFFFFFFFFB"},
        {"half + 1", Evaluator::TYPE_FLOAT, 32, "1.5"},
        {"(unsigned char)-1", Evaluator::TYPE_UNSIGNED, 8, "255"},
        {"cursor - pairs", Evaluator::TYPE_SIGNED, 32, "1"},
        {"sp == fp - 8 || 1", Evaluator::TYPE_SIGNED, 32, "1"},
        {"TIMER_COUNT = 9", Evaluator::TYPE_UNSIGNED, 32, "9"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        TypedValue value;
        std::string out;
        ASSERT_TRUE(m_target.evaluator().evaluate(each.expression, value, out)) << out;
        EXPECT_EQ(each.type, value.m_byType);
        EXPECT_EQ(each.bits, value.m_byBitSize);
        EXPECT_EQ(each.text, out);
    }
    EXPECT_EQ("9", text("TIMER_COUNT"));
}

TEST_F(EvaluatorTest, hostileInputFailsWithAReason)
{
    const std::string cases[] = {
        "", "(", ")", "[", "1 +", "pairs[", "cursor->", "cursor->zz", "*0", "*(int *)0", "1 / 0", "wide % 0",
        "pairs = pairs", "&1", "&pc", "twice = ", "main()", "\"s\"", "sizeof(", "1 ? 2", "((((((((((",
        std::string(5000, '('), std::string(300, '-') + "1", "@", "\x01\x02", "0x", "1e999999", "'",
        "int", "struct pair", "(struct nosuch *)0", "pairs[1000000000].a",
    };
    for (const std::string &each : cases) {
        SCOPED_TRACE(each.substr(0, 40));
        TypedValue value;
        std::string out;
        bool isTrue = false;
        std::string reason;
        const bool evaluated = m_target.evaluator().evaluate(each, value, out);
        EXPECT_TRUE(evaluated || !out.empty());
        EXPECT_TRUE(m_target.evaluator().isTrue(each, isTrue, reason) || !reason.empty());
    }
    TypedValue value;
    std::string out;
    EXPECT_FALSE(m_target.evaluator().evaluate("*(int *)0", value, out));
    EXPECT_EQ("Memory at 0x00000000 can not be read.", out);
}

TEST_F(EvaluatorTest, modifyConvertsToTheTargetsType)
{
    std::string out;
    ASSERT_TRUE(m_target.evaluator().modify("cursor->b", "70000", out)) << out;
    EXPECT_EQ("4464", out);
    TypedValue typed;
    typed.m_byType = Evaluator::TYPE_FLOAT;
    typed.m_byBitSize = 64;
    const double d = 3.75;
    std::memcpy(&typed.m_qwBits, &d, 8);
    ASSERT_TRUE(m_target.evaluator().modify("twice", typed, out)) << out;
    EXPECT_EQ("3", out);
    typed.m_byType = 9;
    EXPECT_FALSE(m_target.evaluator().modify("twice", typed, out));
    EXPECT_EQ("Values of type code 9 can not be assigned.", out);
}

}  // namespace
}  // namespace target
}  // namespace duvasim
