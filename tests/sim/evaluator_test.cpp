/*
 * Runs the expression evaluator against small C programs that are compiled, loaded into a
 * simulated target and, in many tests, stopped at a chosen point. Values are read with evaluate
 * and written with modify; both return a success flag and use one string for either the value's
 * text or the reason for a failure. What a bare name means depends on where the CPU stands, so a
 * test has to bring the target to the right place before it evaluates. The later tests vary that
 * place to cover frames, copied parameters and names that two modules share.
 */
#include "target/evaluator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "../support/deadline.h"
#include "target/program.h"
#include "target/target.h"

namespace duvasim {
namespace target {
namespace evaluator_test {
namespace {

// main fills cursor, pairs[1] and mixes[1] before it calls scale, so a stop inside scale sees
// those values and the initial ones of the rest. `after` is there to show a write that runs past
// the end of `table`. In `port` the value 0x0201 is overlaid by two bytes, lowest first, so lo is
// 1 and hi is 2.
const char PROGRAM[] =
    "struct pair { int a; short b; };\n"
    "struct pair pairs[3];\n"
    "struct pair *cursor;\n"
    "struct mix { char tag; double ratio; long long count; } mixes[2];\n"
    "long long wide = -5;\n"
    "float half = 0.5f;\n"
    "int table[3] = { 1, 2, 3 };\n"
    "int after = 9;\n"
    "int scale(int factor)\n"
    "{\n"
    "    int twice = factor * 2;\n"
    "    return twice;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    cursor = &pairs[1];\n"
    "    pairs[1].a = 7;\n"
    "    mixes[1].ratio = 0.25;\n"
    "    mixes[1].count = -9;\n"
    "    return scale(4);\n"
    "}\n"
    "struct port { union { unsigned int all; struct { unsigned char lo, hi; }; }; int count; } port = { { 0x0201 }, 5 };\n";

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
        // At the body the frame is set up and factor holds 4, but the statement that computes
        // twice has not run yet, so twice still reads 0.
        stop.m_dwAddress = m_program->findFunction("scale")->m_dwBody;
        m_target.setBreakpoint(stop);
        m_target.start(Target::MODE_FREE);
        m_target.runUntilStopped(100000);
        // The tests use factor and twice as bare names, which resolve only while the CPU stands in
        // scale; any other stop would make their failures misleading.
        ASSERT_EQ(Target::REASON_BP, m_target.reason());
    }

    // The success flag is dropped because on failure the string holds the reason, which then shows
    // up in the comparison.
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
    // The suffix `,h` changes only the text: -5 keeps its type and prints as its 64-bit two's
    // complement pattern. A pointer difference counts elements, so cursor - pairs is 1, not 8.
    // With 4-byte alignment a `mix` takes 4 + 8 + 8 = 20 bytes, or 160 bits, which puts the second
    // element's count at 20 + 12 = 32. TIMER_COUNT is not declared in the program, so the
    // evaluator has to know that name by itself.
    const Case cases[] = {
        {"factor", Evaluator::TYPE_SIGNED, 32, "4"},
        {"cursor->a", Evaluator::TYPE_SIGNED, 32, "7"},
        {"pairs[1]", Evaluator::TYPE_COMPOUND, 64, "{a=7, b=0}"},
        {"wide", Evaluator::TYPE_SIGNED, 64, "-5"},
        {"wide,h", Evaluator::TYPE_SIGNED, 64, "0xFFFFFFFFFFFFFFFB"},
        {"half + 1", Evaluator::TYPE_FLOAT, 32, "1.5"},
        {"(unsigned char)-1", Evaluator::TYPE_UNSIGNED, 8, "255"},
        {"cursor - pairs", Evaluator::TYPE_SIGNED, 32, "1"},
        // double and long long members at 4, as gcc -m32 lays them out
        {"mixes[1]", Evaluator::TYPE_COMPOUND, 160, "{tag=0, ratio=0.25, count=-9}"},
        {"(char *)&mixes[1].count - (char *)mixes", Evaluator::TYPE_SIGNED, 32, "32"},
        {"sizeof mixes", Evaluator::TYPE_UNSIGNED, 32, "40"},
        {"sp == fp - 8 || 1", Evaluator::TYPE_SIGNED, 32, "1"},
        {"TIMER_COUNT = 9", Evaluator::TYPE_UNSIGNED, 32, "9"},
        // The members of an anonymous union or struct are the record's; it
        // shows in braces of its own.
        {"port.hi * 10 + port.lo", Evaluator::TYPE_SIGNED, 32, "21"},
        {"port", Evaluator::TYPE_COMPOUND, 64, "{{all=513, {lo=1, hi=2}}, count=5}"},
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
    // The table assigned TIMER_COUNT through evaluate, so an assignment inside an expression must
    // have a lasting effect.
    EXPECT_EQ("9", text("TIMER_COUNT"));
}

// A float or double is written as the shortest text that reads back as the
// same value of its own type.
TEST_F(EvaluatorTest, aFloatOrDoubleReadsBackAsTheSameValue)
{
    struct Case {
        const char *expression;
        const char *text;
    };
    // The type decides how many digits are needed: a third takes 8 as a float and 16 as a double.
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216. In the last row
    // 0.1 is rounded to float first and then widened, and the double's text must show that
    // rounding error instead of hiding it.
    const Case cases[] = {
        {"(float)39.40625", "39.40625"},
        {"(float)1 / 3", "0.33333334"},
        {"(float)16777217", "16777216"},
        {"1.0 / 3", "0.3333333333333333"},
        {"123456789.0 * 10", "1.23456789e+09"},
        {"-(double)(float)0.1", "-0.10000000149011612"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        EXPECT_EQ(each.text, text(each.expression));
    }
}

TEST_F(EvaluatorTest, hostileInputFailsWithAReason)
{
    // Besides cut-off and misplaced tokens, the list has long runs of `(` and `-` that nest
    // deeply, divisions by zero, reads through null, a number beyond the range of double and an
    // index whose offset of 8000000000 bytes does not fit in 32 bits.
    const std::string cases[] = {
        "", "(", ")", "[", "1 +", "pairs[", "cursor->", "cursor->zz", "*0", "*(int *)0", "1 / 0", "wide % 0",
        "pairs = pairs", "&1", "&pc", "twice = ", "main()", "\"s\"", "sizeof(", "1 ? 2", "((((((((((",
        std::string(5000, '('), std::string(300, '-') + "1", "@", "\x01\x02", "0x", "1e999999", "'",
        "int", "struct pair", "(struct nosuch *)0", "pairs[1000000000].a",
    };
    for (const std::string &each : cases) {
        // Only the first 40 characters go into the trace, since one of the inputs is 5000
        // characters long.
        SCOPED_TRACE(each.substr(0, 40));
        TypedValue value;
        std::string out;
        bool isTrue = false;
        std::string reason;
        const bool evaluated = m_target.evaluator().evaluate(each, value, out);
        // Whether a given text evaluates is left open here; the rule is that a failure never comes
        // without a reason. isTrue is held to the same rule, with a string of its own so that a
        // reason left by evaluate cannot satisfy it.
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
    // A short keeps the low 16 bits: 70000 - 65536 = 4464. The text returned is the value as
    // stored, not as given.
    ASSERT_TRUE(m_target.evaluator().modify("cursor->b", "70000", out)) << out;
    EXPECT_EQ("4464", out);
    TypedValue typed;
    typed.m_byType = Evaluator::TYPE_FLOAT;
    typed.m_byBitSize = 64;
    const double d = 3.75;
    // m_qwBits carries the raw bit pattern, so the double is copied byte by byte; a plain
    // assignment would convert it to the integer 3 and lose the encoding that type and size
    // announce.
    std::memcpy(&typed.m_qwBits, &d, 8);
    ASSERT_TRUE(m_target.evaluator().modify("twice", typed, out)) << out;
    // Going from double to int drops the fraction, so 3.75 is stored as 3.
    EXPECT_EQ("3", out);
    // A type code that modify does not know must be refused by name, even though the size and the
    // bits are still those of the accepted value.
    typed.m_byType = 9;
    EXPECT_FALSE(m_target.evaluator().modify("twice", typed, out));
    EXPECT_EQ("Values of type code 9 can not be assigned.", out);
}

TEST_F(EvaluatorTest, failuresSayWhatIsWrong)
{
    struct Case {
        const char *expression;
        const char *value;  // null: evaluated, else assigned by modify
        const char *text;
    };
    // An array or a function cannot be assigned to at all, whereas pairs[0] can, but not from a
    // value of another type. The tag rows are refused at the keyword: `sizeof(` is seven
    // characters long, so `struct` stands at column 8. Where value is null, the row goes through
    // evaluate.
    const Case cases[] = {
        {"table", "7", "The expression can not be assigned to: it has type 'int [3]'."},
        {"main", "0", "The expression can not be assigned to: it has type 'int (void)'."},
        {"pairs[0]", "5", "The types do not fit: a value of type 'int' can not be assigned to 'struct pair'."},
        {"pairs[0]", "table", "The types do not fit: a value of type 'int [3]' can not be assigned to 'struct pair'."},
        {"sizeof(struct pair)", nullptr, "Column 8: struct tags are not visible in a lone expression: 'struct pair'"},
        {"(union u *)0", nullptr, "Column 2: union tags are not visible in a lone expression: 'union u'"},
        {"sizeof(enum e)", nullptr, "Column 8: enum tags are not visible in a lone expression: 'enum e'"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        std::string out;
        TypedValue value;
        const bool done = each.value != nullptr ? m_target.evaluator().modify(each.expression, each.value, out)
                                                : m_target.evaluator().evaluate(each.expression, value, out);
        EXPECT_FALSE(done);
        EXPECT_EQ(each.text, out);
    }
    // The refused assignments must not have written anything: neither the array, nor the variable
    // declared after it, nor the structure may differ from its state before the loop.
    EXPECT_EQ("{1, 2, 3}", text("table"));
    EXPECT_EQ("9", text("after"));
    EXPECT_EQ("{a=0, b=0}", text("pairs[0]"));
    std::string out;
    // The types agree here, so the whole structure is copied and its text comes back.
    ASSERT_TRUE(m_target.evaluator().modify("pairs[0]", "pairs[1]", out)) << out;
    EXPECT_EQ("{a=7, b=0}", out);
    // A structure without a tag may be spelled out in an expression. Its members take 4 + 5 = 9
    // bytes, rounded up to 12 for the alignment of int.
    EXPECT_EQ("12", text("sizeof(struct { int a; char c[5]; })"));
}

TEST_F(EvaluatorTest, loneExpressionsLeaveNoTypesOrNamesBehind)
{
    // The number put in for %d makes each round spell types, enumerators or members that earlier
    // rounds did not, so an evaluator that kept them would grow with n. The last form also uses
    // factor, mixing a throwaway type with a name that stays known.
    const char *const forms[] = {"(int (*)[%d])0", "sizeof(char[%d])", "sizeof(enum { E%d })",
                                 "sizeof(struct { int m%d; })", "(int (*)(int, char[%d]))0", "sizeof(short[%d]) + factor"};
    Evaluator &evaluator = m_target.evaluator();
    // Both names are looked up before the counts are taken. Otherwise their first use inside the
    // loop could add to the counts and look like a leak.
    EXPECT_EQ("4", text("factor"));
    EXPECT_EQ("0", text("twice"));  // the names looked up stay known
    const size_t types = evaluator.typeCount();
    const size_t symbols = evaluator.symbolCount();
    // Guards the comparisons below: a count stuck at zero would satisfy them without proving
    // anything.
    ASSERT_NE(0u, types);
    for (int n = 1; n <= 200; ++n) {
        for (const char *form : forms) {
            char expression[80];
            std::snprintf(expression, sizeof(expression), form, n);
            SCOPED_TRACE(expression);
            TypedValue value;
            std::string out;
            ASSERT_TRUE(evaluator.evaluate(expression, value, out)) << out;
            bool isTrue = false;
            // evaluate, isTrue and check each take the same text, and the counts are compared
            // after all three, so a leak in any one of them is caught in the round where it
            // happens.
            ASSERT_TRUE(evaluator.isTrue(expression, isTrue, out)) << out;
            ASSERT_TRUE(evaluator.check(expression, m_program->findFunction("scale")->m_dwBody, out)) << out;
            ASSERT_EQ(types, evaluator.typeCount());
            ASSERT_EQ(symbols, evaluator.symbolCount());
        }
        std::string out;
        // The value assigned by modify is an expression too, so its array type has to vanish as
        // well. A long long has 8 bytes, which makes the result 8 * n.
        ASSERT_TRUE(evaluator.modify("twice", "sizeof(long long[" + std::to_string(n) + "])", out)) << out;
        EXPECT_EQ(std::to_string(8 * n), out);
        ASSERT_EQ(types, evaluator.typeCount());
    }
    // After all the rounds, types of the same kinds must still evaluate correctly, so the clean-up
    // has not taken away anything that is needed.
    EXPECT_EQ("26", text("sizeof(char[26])"));
    EXPECT_EQ("0x00000000", text("(int (*)[5])0"));
}

TEST_F(EvaluatorTest, conditionsParseInTheScopeOfTheirAddress)
{
    struct Case {
        const char *expression;
        const char *function;
        bool atEntry;        // the function's first instruction, else its body
        const char *reason;  // null when the condition is valid
    };
    // The CPU stays in scale for every row, so it is the address passed to check that must decide
    // which names are visible: factor is undeclared for main although the CPU stands where it
    // exists. It is already visible at scale's first instruction. `factor +` has eight characters,
    // so the missing operand is reported at column 9.
    const Case cases[] = {
        {"factor > 3 && twice == 8", "scale", false, nullptr},
        {"factor > 3", "scale", true, nullptr},
        {"cursor->a == 7", "main", false, nullptr},
        {"factor +", "scale", false, "Column 9: expected expression before end of input"},
        {"factor", "main", false, "Column 1: 'factor' undeclared"},
        {"nosuch > 1", "scale", false, "Column 1: 'nosuch' undeclared"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        const Function *function = m_program->findFunction(each.function);
        std::string reason;
        const bool isValid = m_target.evaluator().check(each.expression, each.atEntry ? function->m_dwLow
                                                                                         : function->m_dwBody, reason);
        EXPECT_EQ(each.reason == nullptr, isValid);
        // A valid condition must leave the reason empty, not just return true.
        EXPECT_EQ(each.reason != nullptr ? each.reason : "", reason);
    }
    EXPECT_EQ("4", text("factor"));  // the scope is the PC's again
}

// Addresses come back as the library's address type: 32 bits, the address
// in the low word, memory area 0 above it; the text stays the evaluator's.
class EvaluatorAddressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "a.c";
        // main points p at the third element of table and q at the first, then calls f. Stopped in
        // f, the tests therefore have two pointers into one array, two elements apart.
        partitions[0].m_sources.push_back(SourceText{"a.c",
                                                     "int g = 5;\n"
                                                     "int table[4] = { 10, 20, 30, 40 };\n"
                                                     "int *p;\n"
                                                     "int *q;\n"
                                                     "int f(int x)\n"
                                                     "{\n"
                                                     "    return x + 1;\n"
                                                     "}\n"
                                                     "int main(void)\n"
                                                     "{\n"
                                                     "    p = &table[2];\n"
                                                     "    q = &table[0];\n"
                                                     "    return f(g);\n"
                                                     "}\n"});
        m_program = compile(partitions).m_program;
        ASSERT_NE(nullptr, m_program);
        m_target.load(m_program);
        CodeBreakpoint stop;
        stop.m_dwAddress = m_program->findFunction("f")->m_dwBody;
        m_target.setBreakpoint(stop);
        m_target.start(Target::MODE_FREE);
        m_target.runUntilStopped(100000);
        ASSERT_EQ(Target::REASON_BP, m_target.reason());
    }

    // The name must be a global of the program, since the result of the look-up is dereferenced
    // without a check.
    uint32_t global(const char *name) { return m_program->findGlobal(name)->m_dwAddress; }

    // Gives the form in which the evaluator prints addresses: 0x and eight upper-case digits, so
    // 0x100 becomes 0x00000100.
    static std::string hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", value);
        return text;
    }

    std::shared_ptr<const Program> m_program;
    Target m_target;
};

TEST_F(EvaluatorAddressTest, addressesPointersAndWhatIsMadeOfThem)
{
    // A function's address is its first instruction, not the start of its body, where the
    // breakpoint of this fixture stands.
    const uint32_t f = m_program->findFunction("f")->m_dwLow;
    const uint32_t element2 = global("table") + 8;
    struct Case {
        const char *expression;
        uint8_t type;
        uint8_t bits;
        uint64_t raw;
        std::string text;
    };
    // Adding 1 to p moves it by 4 bytes, the size of an int, while p - q divides the 8 bytes
    // between them by 4 and gives a plain signed 2. Casting &g to unsigned keeps the bits but
    // changes the type and turns the text to decimal. An array of 128 bits does not fit in
    // m_qwBits, so for `table` the raw value is its address.
    const Case cases[] = {
        {"&g", Evaluator::TYPE_ADDRESS, 32, global("g"), hex(global("g"))},
        {"&f", Evaluator::TYPE_ADDRESS, 32, f, hex(f)},
        {"f", Evaluator::TYPE_ADDRESS, 32, f, hex(f)},
        {"p", Evaluator::TYPE_ADDRESS, 32, element2, hex(element2)},
        {"p + 1", Evaluator::TYPE_ADDRESS, 32, element2 + 4, hex(element2 + 4)},
        {"&table[1]", Evaluator::TYPE_ADDRESS, 32, global("table") + 4, hex(global("table") + 4)},
        {"(int *)0x100", Evaluator::TYPE_ADDRESS, 32, 0x100, "0x00000100"},
        {"*p", Evaluator::TYPE_SIGNED, 32, 30, "30"},
        {"p - q", Evaluator::TYPE_SIGNED, 32, 2, "2"},
        {"p > q", Evaluator::TYPE_SIGNED, 32, 1, "1"},
        {"p == q", Evaluator::TYPE_SIGNED, 32, 0, "0"},
        {"(unsigned)&g", Evaluator::TYPE_UNSIGNED, 32, global("g"), std::to_string(global("g"))},
        {"table", Evaluator::TYPE_COMPOUND, 128, global("table"), "{10, 20, 30, 40}"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        TypedValue value;
        std::string out;
        ASSERT_TRUE(m_target.evaluator().evaluate(each.expression, value, out)) << out;
        EXPECT_EQ(each.type, value.m_byType);
        EXPECT_EQ(each.bits, value.m_byBitSize);
        EXPECT_EQ(each.raw, value.m_qwBits);
        EXPECT_EQ(each.text, out);
    }
}

TEST_F(EvaluatorAddressTest, anAddressValueIsWrittenAsAPointer)
{
    TypedValue address;
    address.m_byType = Evaluator::TYPE_ADDRESS;
    address.m_byBitSize = 32;
    // The upper half of m_qwBits stays zero, which names memory area 0.
    address.m_qwBits = global("g");
    std::string out;
    ASSERT_TRUE(m_target.evaluator().modify("q", address, out)) << out;
    EXPECT_EQ(hex(global("g")), out);
    TypedValue value;
    ASSERT_TRUE(m_target.evaluator().evaluate("*q", value, out)) << out;
    EXPECT_EQ("5", out);
    uint8_t bytes[4] = {};
    // Reads the pointer's own bytes from memory, so the check does not rest on the evaluator that
    // did the writing. Copying them into a uint32_t relies on the host using the target's byte
    // order.
    ASSERT_TRUE(m_target.memory().debugRead(global("q"), 4, bytes, nullptr));
    uint32_t written = 0;
    std::memcpy(&written, bytes, 4);
    EXPECT_EQ(global("g"), written);

    // The area sits above the address; one the target does not have is refused.
    address.m_qwBits = (uint64_t(7) << 32) | global("table");
    EXPECT_FALSE(m_target.evaluator().modify("q", address, out));
    EXPECT_EQ("Addresses of memory area 7 can not be assigned.", out);
    // The refused write must leave q alone: it still leads to g, which is 5. Had the address of
    // table been stored, *q would read 10.
    ASSERT_TRUE(m_target.evaluator().evaluate("*q", value, out)) << out;
    EXPECT_EQ("5", out);
}

// Where run-to-function stops, before `enter`, and at the closing `ret`,
// FP is the caller's: the frame is found from SP.
TEST(EvaluatorFrameTest, parametersAndLocalsBeforeThePrologueAndAtTheReturn)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "e.c";
    partitions[0].m_sources.push_back(SourceText{"e.c", PROGRAM});
    const std::shared_ptr<const Program> program = compile(partitions).m_program;
    ASSERT_NE(nullptr, program);
    const Function &scale = *program->findFunction("scale");
    Target target;
    target.load(program);
    struct Case {
        const char *where;
        Target::EMode mode;
        uint32_t address;
        const char *expression;
        const char *text;
    };
    // At the entry SP points straight at factor. One instruction later FP is in place and factor
    // is at fp + 8, so FP lies 8 below the entry SP, and `twice` at sp - 12 is the word just under
    // it. The last instruction starts INSTRUCTION_SIZE before m_dwHigh, and there SP points at
    // factor again.
    const Case cases[] = {
        {"entry", Target::MODE_UNTIL, scale.m_dwLow, "factor", "4"},
        {"entry", Target::MODE_UNTIL, scale.m_dwLow, "(unsigned)&factor == sp", "1"},
        {"entry", Target::MODE_UNTIL, scale.m_dwLow, "(unsigned)&twice == sp - 12", "1"},
        {"body", Target::MODE_STEP_INST, 0, "factor", "4"},
        {"body", Target::MODE_STEP_INST, 0, "(unsigned)&factor == fp + 8", "1"},
        {"return", Target::MODE_UNTIL, scale.m_dwHigh - INSTRUCTION_SIZE, "factor", "4"},
        {"return", Target::MODE_UNTIL, scale.m_dwHigh - INSTRUCTION_SIZE, "(unsigned)&factor == sp", "1"},
    };
    std::string reached;
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.where) + ": " + each.expression);
        // Rows with the same `where` share one stop, so the target moves only when it changes. The
        // rows must stay in execution order, because each run goes on from the stop before it.
        if (reached != each.where) {
            target.start(each.mode, each.address);
            target.runUntilStopped(100000);
            reached = each.where;
        }
        TypedValue value;
        std::string out;
        ASSERT_TRUE(target.evaluator().evaluate(each.expression, value, out)) << out;
        EXPECT_EQ(each.text, out);
    }
    std::string out;
    // Loading again starts the program afresh, since the rows above have already run scale to its
    // return.
    target.load(program);
    target.start(Target::MODE_UNTIL, scale.m_dwLow);
    target.runUntilStopped(100000);
    ASSERT_TRUE(target.evaluator().modify("factor", "5", out)) << out;  // before `enter` too
    target.start(Target::MODE_FREE);
    target.runUntilStopped(100000);
    // Register 0 holds what main returns. scale doubles the changed argument, 5 * 2 = 10; an edit
    // that missed the real slot would leave 4 * 2 = 8.
    EXPECT_EQ(10u, target.cpu().reg(0));
}

// A double or long long parameter whose slot is not a multiple of 8 lives
// in an aligned copy from the body on, as gcc -m32 keeps it; before the body
// it is read and written in the caller's slot that the copy is made from.
TEST(EvaluatorFrameTest, aParameterCopiedToAnAlignedPlaceIsWhereItLivesAtEachPoint)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "e.c";
    // n takes 4 bytes, so x lands 4 bytes and q 12 bytes above the first argument. Those places
    // differ by 8, so either both are multiples of 8 or neither is.
    partitions[0].m_sources.push_back(SourceText{
        "e.c", "double half(int n, double x, long long q) { return x / 2 + n + q; }\n"
               "int main(void) { return (int)half(3, 5.0, 7); }\n"});
    const std::shared_ptr<const Program> program = compile(partitions).m_program;
    ASSERT_NE(nullptr, program);
    const Function &half = *program->findFunction("half");
    Target target;
    target.load(program);
    struct Case {
        uint32_t address;
        const char *expression;
        const char *text;
    };
    // The value 5 + 7 = 12 must be the same at all three points although the addresses change:
    // relative to SP at the entry, to FP once the frame exists, and below FP in the aligned copies
    // from the body on. The two remainders are unsigned, so their sum is 0 only if both are 0.
    const Case cases[] = {
        {half.m_dwLow, "x + q", "12"},
        {half.m_dwLow, "(unsigned)&x == sp + 4 && (unsigned)&q == sp + 12", "1"},
        {half.m_dwLow + INSTRUCTION_SIZE, "x + q", "12"},  // copying, in the new frame
        {half.m_dwLow + INSTRUCTION_SIZE, "(unsigned)&x == fp + 12", "1"},
        {half.m_dwBody, "x + q", "12"},
        {half.m_dwBody, "(unsigned)&x % 8 + (unsigned)&q % 8", "0"},
        {half.m_dwBody, "(unsigned)&x < fp && (unsigned)&q < fp", "1"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        // Runs on only when the CPU is not there yet, so rows for one address share a stop and the
        // addresses must be listed in execution order.
        if (target.cpu().pc() != each.address) {
            target.start(Target::MODE_UNTIL, each.address);
            target.runUntilStopped(100000);
        }
        TypedValue value;
        std::string out;
        ASSERT_TRUE(target.evaluator().evaluate(each.expression, value, out)) << out;
        EXPECT_EQ(each.text, out);
    }
    // Written before the body, the argument is what the body copies.
    const struct {
        // With x changed to 8 the result is 3 + 8 / 2 + 7 = 14; with the original 5.0 it would be
        // 12.5, cut to 12. At the body the copy has been made, so the write has to reach the copy,
        // as a change to the caller's slot would come too late.
        uint32_t address;
        int result;
    } writes[] = {{half.m_dwLow, 3 + 4 + 7}, {half.m_dwBody, 3 + 4 + 7}};
    for (const auto &write : writes) {
        std::string out;
        target.load(program);
        target.start(Target::MODE_UNTIL, write.address);
        target.runUntilStopped(100000);
        ASSERT_TRUE(target.evaluator().modify("x", "8", out)) << out;
        target.start(Target::MODE_FREE);
        target.runUntilStopped(100000);
        EXPECT_EQ(static_cast<uint32_t>(write.result), target.cpu().reg(0)) << write.address;
    }
}

// Two modules with a file static of one name, typedef names of a standard
// header and of the program, a static local.
const char MODULE_A[] =
    "#include <stdint.h>\n"
    "typedef unsigned char byte_t;\n"
    "typedef struct { int a; short b; } pair_t;\n"
    "static int counter = 1;\n"
    "int tick(int step);\n"
    "int main(void)\n"
    "{\n"
    "    return tick(2) + counter;\n"
    "}\n";
// This counter shares its name with the one in MODULE_A but starts at 20, so a value shows which
// of the two was found. `calls` can be seen from outside tick only by a qualified name.
const char MODULE_B[] =
    "static int counter = 20;\n"
    "int tick(int step)\n"
    "{\n"
    "    static int calls = 4;\n"
    "    calls++;\n"
    "    counter += step;\n"
    "    return counter;\n"
    "}\n";

// A bare name that several modules define is the one of the module where
// the CPU stands, else refused; the qualified forms choose the module.
TEST(EvaluatorNamesTest, typedefNamesAndNamesOfOneModule)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "app.lst";
    partitions[0].m_sources.push_back(SourceText{"src/a.c", MODULE_A});
    partitions[0].m_sources.push_back(SourceText{"src/b.c", MODULE_B});
    const CompileResult compiled = compile(partitions);
    ASSERT_NE(nullptr, compiled.m_program) << compiled.m_diagnostics.at(0).toString();
    const std::shared_ptr<const Program> program = compiled.m_program;
    Target target;
    target.load(program);
    struct Case {
        const char *where;  // a function whose body the CPU stands at, or "" for the entry
        const char *expression;
        const char *value;  // null: evaluated, else assigned by modify
        bool isDone;
        const char *text;
    };
    // The rows build on each other. b.c's counter is set to 21 at the entry and a.c's to 5 in
    // main, and the tick rows read both. At tick's body nothing has been added yet, so counter +
    // step + calls is 21 + 2 + 4 = 27, and 21 * 13 = 273 cut to a byte is 17. The `#` may stand
    // inside or outside the quotes, but without it the quoted name is a string followed by a stray
    // identifier. A typedef name is not accepted in the qualified form.
    const Case cases[] = {
        {"", "(uint8_t)300", nullptr, true, "44"},
        {"", "(int8_t)200 + (uint16_t)-1", nullptr, true, "65479"},
        {"", "(byte_t)257", nullptr, true, "1"},
        {"", "sizeof(pair_t) + sizeof(uint64_t)", nullptr, true, "16"},
        {"", "counter", nullptr, false,
         "'counter' is defined in the modules a.c and b.c: name the module, as in \"a.c#\"counter."},
        {"", "\"a.c#\"counter", nullptr, true, "1"},
        {"", "\"b.c\"#counter * 2", nullptr, true, "40"},
        {"", "\"src/b.c#\"counter - \"a.c\" # counter", nullptr, true, "19"},
        {"", "\"b.c#tick(int)##\"calls", nullptr, true, "4"},
        {"", "\"b.c#\"counter", "21", true, "21"},
        {"", "\"c.c#\"counter", nullptr, false, "The program has no module 'c.c'."},
        {"", "\"a.c#\"calls", nullptr, false, "Column 1: 'a.c#calls' undeclared"},
        {"", "\"a.c#\"uint8_t", nullptr, false, "Column 1: 'a.c#uint8_t' undeclared"},
        {"", "\"a.c\" counter", nullptr, false, "Column 7: unexpected identifier 'counter' after the expression"},
        {"main", "counter", nullptr, true, "1"},
        {"main", "counter", "5", true, "5"},
        {"main", "\"b.c#\"counter", nullptr, true, "21"},
        {"tick", "counter", nullptr, true, "21"},
        {"tick", "counter + step + calls", nullptr, true, "27"},
        {"tick", "\"a.c#\"counter", nullptr, true, "5"},
        {"tick", "(byte_t)(counter * 13)", nullptr, true, "17"},
    };
    std::string reached = "";
    // Starting at "" keeps the CPU at the entry for the first rows, where a bare `counter` belongs
    // to neither module more than to the other.
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.where) + ": " + each.expression);
        if (reached != each.where) {
            // Runs on without reloading, so values assigned by earlier rows survive; main has to
            // come before tick, which it calls.
            target.start(Target::MODE_UNTIL, program->findFunction(each.where)->m_dwBody);
            target.runUntilStopped(100000);
            reached = each.where;
        }
        TypedValue value;
        std::string out;
        const bool isDone = each.value != nullptr ? target.evaluator().modify(each.expression, each.value, out)
                                                  : target.evaluator().evaluate(each.expression, value, out);
        EXPECT_EQ(each.isDone, isDone);
        EXPECT_EQ(each.text, out);
    }
}

// The names of a program are looked up as its debug information gives them,
// not by walking every global and function for each name: a script that
// names every global of a large program once, each typedef cast and a
// module's static as often, ends in time that grows with the program.
TEST(EvaluatorNamesTest, namingEveryGlobalOfALargeProgramOnce)
{
    // The size is what makes the test work: repeated walks over 50000 names are slow enough to be
    // told apart from direct look-ups. The functions are mixed in among the globals, and every
    // initial value equals the index, so the right answer is known for each name.
    const int globals = 40000;
    const int functions = 10000;
    std::string main = "typedef unsigned char u8_t;\nstatic int counter = 1;\n";
    for (int i = 0; i < globals; ++i) {
        const std::string n = std::to_string(i);
        main += "int g" + n + " = " + n + ";\n";
        if (i < functions) {
            main += "int f" + n + "(void) { return " + n + "; }\n";
        }
    }
    main += "int main(void) { return counter; }\n";
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "app.lst";
    partitions[0].m_sources.push_back(SourceText{"src/a.c", main});
    partitions[0].m_sources.push_back(SourceText{"src/b.c", MODULE_B});
    const CompileResult compiled = compile(partitions);
    ASSERT_NE(nullptr, compiled.m_program) << compiled.m_diagnostics.at(0).toString();
    Target target;
    target.load(compiled.m_program);
    // Each look-up walking the program takes many minutes here.
    const velm::testsupport::CDeadline deadline("Naming every global", std::chrono::seconds(240));
    struct Case {
        const char *name;
        std::function<std::string(int)> expression;
        std::function<std::string(int)> text;
    };
    // Each kind builds its expression and expected text from the index: the cast wraps at 256, so
    // 300 gives 44, while the static has the same answer each time. It stays 20 because the
    // program is loaded but never started.
    const Case cases[] = {
        {"a global", [](int i) { return "g" + std::to_string(i); }, [](int i) { return std::to_string(i); }},
        {"a typedef cast", [](int i) { return "(u8_t)" + std::to_string(i); },
         [](int i) { return std::to_string(i % 256); }},
        {"a module's static", [](int) { return std::string("\"b.c#\"counter"); },
         [](int) { return std::string("20"); }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        int wrong = 0;
        std::string firstWrong;
        for (int i = 0; i < globals; ++i) {
            TypedValue value;
            std::string out;
            if (!target.evaluator().evaluate(each.expression(i), value, out) || out != each.text(i)) {
                // Keeps only the first mismatch and counts the others, so a general failure gives
                // one readable message instead of up to 40000.
                firstWrong = firstWrong.empty() ? each.expression(i) + " = " + out : firstWrong;
                ++wrong;
            }
        }
        EXPECT_EQ(0, wrong) << firstWrong;
    }
}

}  // namespace
}  // namespace evaluator_test
}  // namespace target
}  // namespace duvasim
