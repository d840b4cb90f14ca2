// _Static_assert, which gcc takes in every mode and vendor headers put beside
// their register structs: where a declaration may stand, among a record's
// members, in a for's first clause and after a label; a true one declares
// nothing, a false one is an error at its keyword with its text, as gcc
// -m32 -std=c99 gives them.
#include <gtest/gtest.h>

#include <string>

#include "compilerrun.h"

using namespace compilerrun;

namespace {

// One program holds assertions in many positions, and its final value shows that none of them
// disturbed the code around it. The layout assertion is checked by the compiler itself: data stays
// at offset 4 and struct reg at 8 bytes, though two assertions stand among its members.
TEST(CompilerStaticAssertTest, TrueAssertionsDeclareNothing)
{
    // Expected value: the first loop starts at 0, goes to 1, jumps by 4 in case 1 and then counts
    // on, leaving total at 10. The second loop appends sizeof(struct reg) twice, giving 108 and
    // then 1088, so r is 1088 * 100 + 1 + 2 = 108803. A label or case that lost its place to the
    // assertion after it would change the count. The 1 / 0 in the for's assertion sits in the
    // branch not chosen, so it must not make the expression non-constant.
    expectAsGcc("#include <stddef.h>\n"
                "_Static_assert(sizeof(int) == 4, \"int is a word\");\n"
                "struct reg {\n"
                "    unsigned int ctrl;\n"
                "    _Static_assert(sizeof(unsigned int) == 4, \"a word\");\n"
                "    unsigned char data;\n"
                "    _Static_assert(1, \"last\");\n"
                "};\n"
                "_Static_assert(offsetof(struct reg, data) == 4 && sizeof(struct reg) == 8, \"the layout\");\n"
                "_Static_assert(sizeof(long) == 4);\n"
                "enum { WIDTH = 3 };\n"
                "long long r;\n"
                "int main(void)\n"
                "{\n"
                "    int i, total = 0;\n"
                "    _Static_assert(WIDTH * 2 == 6, \"an enumerator\");\n"
                "    struct reg copy = {1, 2};\n"
                "    for (_Static_assert(1 ? 1 : 1 / 0, \"in a for\"); total < 10; total++) {\n"
                "    again:\n"
                "        _Static_assert('a' == 97, \"after a label\");\n"
                "        switch (total) {\n"
                "        case 1:\n"
                "            _Static_assert(sizeof copy == 8, \"after a case\");\n"
                "            total += 4;\n"
                "            break;\n"
                "        default:\n"
                "            _Static_assert(1, \"after default\");\n"
                "            break;\n"
                "        }\n"
                "    }\n"
                "    for (i = 0; i < 2; i++) {\n"
                "        _Static_assert(sizeof i == 4, \"sizeof a local\");\n"
                "        total = total * 10 + (int)sizeof(struct reg);\n"
                "    }\n"
                "    r = total * 100 + copy.ctrl + copy.data;\n"
                "    return 0;\n"
                "}\n",
                108803LL);
}

// Failed assertions are reported at the keyword, while a bad operand is reported at the operand:
// in "    _Static_assert(n, ..." the keyword is at column 5 and n at column 20. The last two cases
// use the assertion where the grammar wants a statement or an operand, so even a true one is
// refused there.
TEST(CompilerStaticAssertTest, FalseOrMalformedAssertionsAreErrorsAtTheirPlace)
{
    // The struct case measures a pointer to the record while that record is still incomplete; it
    // is 4 bytes here, so the assertion fails. In the escaping case the adjacent strings are
    // joined first, then the newline is printed as octal \012 and the apostrophe gains a
    // backslash.
    const struct {
        const char *m_pszName;
        const char *m_pszSource;
        // Compared whole, so the line, the column and the wording must all match.
        const char *m_pszError;
    } cases[] = {
        {"at file scope", "int a;\n_Static_assert(sizeof(int) == 8, \"int is 8 bytes\");\n",
         "prog.c:2:1: static assertion failed: \"int is 8 bytes\""},
        {"in a struct", "struct r {\n    int a;\n    _Static_assert(sizeof(struct r *) == 8, \"pointers\");\n};\n",
         "prog.c:3:5: static assertion failed: \"pointers\""},
        {"in a function", "int f(void)\n{\n    int x = 1;\n    _Static_assert(0, \"in f\");\n    return x;\n}\n",
         "prog.c:4:5: static assertion failed: \"in f\""},
        {"without a text", "  _Static_assert(0);\n", "prog.c:1:3: static assertion failed"},
        {"adjacent strings, escaped as gcc writes them", "_Static_assert(0, \"a\" \"b\\\"c\\n\\\\'\");\n",
         "prog.c:1:1: static assertion failed: \"ab\\\"c\\012\\\\\\'\""},
        {"before its ';'", "_Static_assert(0, \"x\") int z;\n", "prog.c:1:1: static assertion failed: \"x\""},
        {"not constant", "int f(int n)\n{\n    _Static_assert(n, \"n\");\n    return n;\n}\n",
         "prog.c:3:20: expression in static assertion is not constant"},
        {"not an integer", "double d;\n_Static_assert(1.5, \"f\");\n",
         "prog.c:2:16: expression in static assertion is not an integer"},
        {"an array", "int a[2];\n_Static_assert(a, \"a\");\n",
         "prog.c:2:16: expression in static assertion is not an integer"},
        {"a text that is no string", "_Static_assert(1, 5);\n",
         "prog.c:1:19: expected string literal before numeric constant"},
        {"as an if's statement", "int f(int n)\n{\n    if (n) _Static_assert(1, \"x\");\n    return n;\n}\n",
         "prog.c:3:12: expected expression before '_Static_assert'"},
        {"as an operand", "int f(void) { return _Static_assert(1, \"x\"); }\n",
         "prog.c:1:22: expected expression before '_Static_assert'"},
    };
    // A mismatch is a non-fatal failure, so the remaining cases still run.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // main goes after the case's source, never before it, because text in front would shift
        // the line numbers in the expected messages.
        EXPECT_EQ(c.m_pszError, compileError(std::string(c.m_pszSource) + "int main(void) { return 0; }\n"));
    }
}

// static_assert is the spelling that <assert.h> gives from C11 on; the
// target's C99 has none (nor does gcc -std=c99's <assert.h>), so it names
// nothing unless a header defines it.
TEST(CompilerStaticAssertTest, StaticAssertIsOnlyTheSpellingAHeaderMakesIt)
{
    const std::string assertion = "static_assert(sizeof(int) == 4, \"int\");\nint main(void) { return 0; }\n";
    // Only the failure is required here; the message for the unknown name is left open.
    EXPECT_NE("compiled", compileError(assertion));
    EXPECT_EQ("compiled", compileError("#define static_assert _Static_assert\n" + assertion));
    EXPECT_EQ("prog.c:2:1: static assertion failed: \"long long\"",
              compileError("#define static_assert _Static_assert\nstatic_assert(sizeof(long long) == 4, \"long "
                           "long\");\nint main(void) { return 0; }\n"));
}

}  // namespace
