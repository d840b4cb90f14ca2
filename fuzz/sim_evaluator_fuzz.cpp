// Feeds arbitrary text to the IDE's expression evaluator as an expression,
// as the value of an assignment and as a breakpoint condition, against a
// loaded program stopped inside a function, so that globals, locals,
// registers and peripheral registers are in scope. The evaluator promises
// never to throw or crash: every failure is false with a reason.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "target/evaluator.h"
#include "target/program.h"
#include "target/target.h"

using namespace duvasim::target;

namespace {

const char PROGRAM[] =
    "struct item { int x; char tag; double d; };\n"
    "struct holder { struct item a[4]; int n; struct item *p; };\n"
    "struct holder s;\n"
    "int table[5] = {1, 2, 3, 4, 5};\n"
    "int *ptr;\n"
    "long long big = 1;\n"
    "unsigned char small = 200;\n"
    "float ratio = 0.5f;\n"
    "enum color { RED, GREEN = 5 } shade;\n"
    "int work(int step, int *where)\n"
    "{\n"
    "    int local = step * 2;\n"
    "    *where = local;\n"
    "    return local;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    ptr = &table[2];\n"
    "    s.p = &s.a[1];\n"
    "    return work(3, ptr);\n"
    "}\n";

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

struct Fixture {
    std::shared_ptr<const Program> m_program;
    Target m_target;
    unsigned m_uses = 0;

    Fixture()
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = "fuzz.c";
        partitions[0].m_sources.push_back(SourceText{"fuzz.c", PROGRAM});
        m_program = compile(partitions).m_program;
        check(m_program != nullptr);
        restart();
    }

    // The program afresh, stopped where work's locals are in scope.
    void restart()
    {
        m_target.load(m_program);
        m_target.clearAllBreakpoints(false);
        CodeBreakpoint stop;
        stop.m_dwAddress = m_program->findFunction("work")->m_dwBody;
        m_target.setBreakpoint(stop);
        m_target.start(Target::MODE_FREE);
        m_target.runUntilStopped(100000);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    // Assignments change the target; a fresh start now and then keeps the scope.
    if (++fixture.m_uses % 64 == 0) {
        fixture.restart();
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    Evaluator &evaluator = fixture.m_target.evaluator();
    TypedValue value;
    std::string result;
    if (!evaluator.evaluate(text, value, result)) {
        check(!result.empty());
    }
    const size_t split = text.find('=');
    if (split != std::string::npos) {
        std::string modified;
        if (!evaluator.modify(text.substr(0, split), text.substr(split + 1), modified)) {
            check(!modified.empty());
        }
    }
    bool isTrue = false;
    std::string reason;
    if (!evaluator.isTrue(text, isTrue, reason)) {
        check(!reason.empty());
    }
    TypedValue typed;
    typed.m_byType = size > 0 ? data[0] : 1;
    typed.m_byBitSize = size > 1 ? data[1] : 32;
    std::string typedText;
    evaluator.modify(text, typed, typedText);
    return 0;
}
