// Sources written to break the target's compiler: conditions nested past any
// stack, texts of a megabyte in messages, and files that are not files (a
// folder, a FIFO, a device, a file no program is as large as) where a source,
// a list or a header should be. Each is refused with a diagnostic or message
// that says where and what, in bounded time and memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "../support/scratchfolder.h"
#include "download.h"
#include "target/lexer.h"
#include "target/program.h"
#include "target/sourcefile.h"

using namespace duvasim;
using namespace duvasim::target;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace compiler_hostile_test {
namespace {

std::string repeated(const std::string &text, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// The last diagnostic of compiling one source, or "compiled".
std::string diagnosticOf(const std::string &source, const std::string &path = "src/bad.c")
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    partitions[0].m_sources.push_back(SourceText{path, source});
    const CompileResult compiled = compile(partitions);
    return compiled.m_diagnostics.empty() ? std::string("compiled") : compiled.m_diagnostics.back().toString();
}

// A file of the given size that takes no space (the size alone counts).
void writeSparse(const std::string &path, uint64_t size)
{
    writeFile(path, "");
    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(size)));
}

// ---- conditions nested past the stack ---------------------------------------------

struct NestingCase {
    const char *m_pszName;
    std::string m_strSource;
    const char *m_pszDiagnostic;  // after the file's path
};

TEST(HostileConditionTest, DeepNestingIsRefusedAtTheTokenWhereItGoesTooDeep)
{
    const size_t deep = 5000;
    const NestingCase cases[] = {
        // Each parenthesis is two levels: the 201st goes past 400.
        {"Parentheses", "#if " + repeated("(", deep) + "1" + repeated(")", deep) + "\n#endif\n",
         "1:205: nesting too deep"},
        {"ParenthesesOfElif", "#if 0\n#elif " + repeated("(", deep) + "1" + repeated(")", deep) + "\n#endif\n",
         "2:207: nesting too deep"},
        // Each ?: nests its else branch one level deeper, and its then
        // branch a level below that: the 399th's then branch goes past.
        {"ConditionalChain", "#if " + repeated("0 ? 0 : ", deep) + "1\n#endif\n", "1:3193: nesting too deep"},
        {"ConditionalInThenBranches", "#if " + repeated("1 ? ", deep) + "1" + repeated(" : 0", deep) + "\n#endif\n",
         "1:1601: nesting too deep"},
        {"UnaryOperators", "#if " + repeated("- ", deep) + "1\n#endif\n", "1:803: nesting too deep"},
        {"NotAndParentheses", "#if " + repeated("!(", deep) + "1" + repeated(")", deep) + "\n#endif\n",
         "1:271: nesting too deep"},
        // A line of a megabyte with no macro in it: nesting, not an expansion.
        {"MegabyteOfParentheses", "#if " + repeated("(", 1 << 20) + "\n#endif\n", "1:205: nesting too deep"},
    };
    for (const NestingCase &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(std::string("src/bad.c:") + c.m_pszDiagnostic, diagnosticOf(c.m_strSource));
    }
}

TEST(HostileConditionTest, NestingWithinTheBoundIsEvaluated)
{
    const std::string program = "long long r;\nint main(void) { r = 1; return 0; }\n";
    EXPECT_EQ("compiled", diagnosticOf("#if " + repeated("(", 199) + "1" + repeated(")", 199) + "\n" + program +
                                       "#endif\n"));
    EXPECT_EQ("compiled", diagnosticOf("#if " + repeated("0 ? 0 : ", 390) + "1\n" + program + "#endif\n"));
    // The condition's value, not only its shape: the group left out holds no main.
    EXPECT_EQ("compiled", diagnosticOf("#if " + repeated("- ", 398) + "1 < 0\n#error wrong group\n#endif\n" + program));
    EXPECT_EQ("src/bad.c:2:1: #error right group",
              diagnosticOf("#if " + repeated("!", 397) + "0\n#error right group\n#endif\n" + program));
}

// ---- long texts in messages --------------------------------------------------------

TEST(HostileTextTest, LongTextsOfTheSourceAreCutInMessages)
{
    const std::string megabyte(1 << 20, 'x');
    const std::string cut = std::string(MAX_QUOTED_BYTES, 'x') + "...";
    struct Case {
        const char *m_pszName;
        std::string m_strSource;
        std::string m_strDiagnostic;
    };
    const Case cases[] = {
        {"Error", "#error " + megabyte + "\n", "src/bad.c:1:1: #error " + cut},
        {"InvalidDirective", "#" + megabyte + "\n", "src/bad.c:1:1: invalid preprocessing directive #" + cut},
        {"SystemHeader", "#include <" + megabyte + ">\n",
         "src/bad.c:1:1: <" + cut + "> is not a header of the simulated target: it provides <stdint.h>, "
                                    "<stdbool.h>, <stddef.h>, <limits.h>, <stdarg.h> and <string.h>"},
        {"QuotedHeader", "#include \"" + megabyte + "\"\n",
         "src/bad.c:1:1: '" + cut + "' file not found (looked for 'src/" + std::string(MAX_QUOTED_BYTES - 4, 'x') +
             "...')"},
        {"FunctionLikeMacro", "#define " + megabyte + "(a) a\nint v = " + megabyte + "(1;\n",
         "src/bad.c:2:9: unterminated argument list invoking macro '" + cut + "'"},
        {"TokenInCondition", "#if 1 " + megabyte + "\n#endif\n",
         "src/bad.c:1:7: missing binary operator before '" + cut + "'"},
        // A character is never cut in two: the cut falls on the second byte of
        // the 100th 'é', which goes whole.
        {"Utf8", "#error a" + repeated("\xC3\xA9", 150) + "\n", "src/bad.c:1:1: #error a" + repeated("\xC3\xA9", 99) + "..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_strDiagnostic, diagnosticOf(c.m_strSource));
    }
    // A #warning is cut as an #error is.
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "src/app.lst";
    partitions[0].m_sources.push_back(SourceText{"src/w.c", "#warning " + megabyte + "\nint main(void) { return 0; }\n"});
    const CompileResult compiled = compile(partitions);
    ASSERT_EQ(1u, compiled.m_diagnostics.size());
    EXPECT_EQ("src/w.c:1:1: warning: #warning " + cut, compiled.m_diagnostics[0].toString());
}

TEST(HostileTextTest, AnyMessageQuotingANameWholeIsBounded)
{
    const std::string name(1 << 20, 'y');
    const std::string diagnostic = diagnosticOf("int main(void) { return " + name + "; }\n");
    EXPECT_EQ("src/bad.c:1:25: '" + std::string(999, 'y') + "...", diagnostic);
}

// ---- files that are not files ------------------------------------------------------

// A folder with a header of each kind that can not be read as one.
class HostileFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, ::mkdir(m_folder.file("folder.h").c_str(), 0700));
        ASSERT_EQ(0, ::mkfifo(m_folder.file("fifo.h").c_str(), 0600));
        ASSERT_EQ(0, ::symlink("/dev/zero", m_folder.file("zero.h").c_str()));
        writeSparse(m_folder.file("huge.h"), MAX_SOURCE_BYTES + 1);
    }

    std::string compileSource(const std::string &source)
    {
        std::vector<PartitionInput> partitions(1);
        partitions[0].m_strPath = m_folder.file("app.lst");
        partitions[0].m_sources.push_back(SourceText{m_folder.file("prog.c"), source});
        const CompileResult compiled = compile(partitions);
        return compiled.m_diagnostics.empty() ? std::string("compiled") : compiled.m_diagnostics.back().toString();
    }

    CScratchFolder m_folder{"velm_hostile_"};
};

TEST_F(HostileFileTest, AHeaderThatIsNotARegularFileIsRefusedNamingIt)
{
    const struct {
        const char *m_pszName;
        const char *m_pszWhy;
    } cases[] = {
        {"folder.h", "it is a folder"},
        {"fifo.h", "it is not a regular file"},
        {"zero.h", "it is not a regular file"},
        {"huge.h", "it is larger than 16 MiB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(m_folder.file("prog.c") + ":2:1: can not read the header '" + m_folder.file(c.m_pszName) +
                      "': " + c.m_pszWhy,
                  compileSource(std::string("int a;\n#include \"") + c.m_pszName + "\"\n"));
    }
}

TEST_F(HostileFileTest, AFileThatCanNotBeReadDoesNotHideAHeaderFurtherOn)
{
    // prog.c stands in the folder of its own; the list's folder has the header.
    ASSERT_EQ(0, ::mkdir(m_folder.file("src").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(m_folder.file("src/pins.h").c_str(), 0700));
    writeFile(m_folder.file("pins.h"), "#define PINS 6\n");
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = m_folder.file("app.lst");
    partitions[0].m_sources.push_back(
        SourceText{m_folder.file("src/prog.c"), "#include \"pins.h\"\nint main(void) { return PINS; }\n"});
    const CompileResult compiled = compile(partitions);
    EXPECT_TRUE(compiled.m_program) << (compiled.m_diagnostics.empty() ? "" : compiled.m_diagnostics[0].toString());
    ::rmdir(m_folder.file("src/pins.h").c_str());
}

TEST_F(HostileFileTest, OnlyARegularFileOfAProgramsSizeIsRead)
{
    writeFile(m_folder.file("a.c"), std::string("int a;\0\n", 8));
    writeSparse(m_folder.file("largest.c"), MAX_SOURCE_BYTES);
    std::string text = "left over";
    std::string problem = "left over";
    EXPECT_TRUE(readSourceFile(m_folder.file("a.c"), text, problem));
    EXPECT_EQ(std::string("int a;\0\n", 8), text);
    EXPECT_EQ("", problem);
    EXPECT_TRUE(readSourceFile(m_folder.file("largest.c"), text, problem));
    EXPECT_EQ(MAX_SOURCE_BYTES, text.size());

    const std::string longName(NAME_MAX + 1, 'n');
    const struct {
        const char *m_pszName;
        const char *m_pszWhy;  // empty: nothing there
    } cases[] = {
        {"folder.h", "it is a folder"},
        {"fifo.h", "it is not a regular file"},
        {"zero.h", "it is not a regular file"},
        {"huge.h", "it is larger than 16 MiB"},
        {"missing.c", ""},
        {"a.c/below", ""},
        {longName.c_str(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        text = "left over";
        EXPECT_FALSE(readSourceFile(m_folder.file(c.m_pszName), text, problem));
        EXPECT_EQ(c.m_pszWhy, problem);
        EXPECT_EQ("", text);
    }
}

TEST_F(HostileFileTest, ADownloadFileOrListedSourceThatIsNotARegularFileIsRefusedNamingIt)
{
    writeFile(m_folder.file("main.c"), "int main(void) { return 0; }\n");
    ASSERT_EQ(0, ::mkdir(m_folder.file("sub.c").c_str(), 0700));
    ASSERT_EQ(0, ::symlink("/dev/zero", m_folder.file("zero.c").c_str()));
    ASSERT_EQ(0, ::mkfifo(m_folder.file("fifo.lst").c_str(), 0600));
    writeFile(m_folder.file("app.lst"), "main.c\n\n  sub.c  \n");
    writeFile(m_folder.file("gone.lst"), "main.c\ngone.c\n");
    writeFile(m_folder.file("zero.lst"), "zero.c\n");
    const std::string can = "Can not read the download file '";
    const struct {
        const char *m_pszFile;
        std::string m_strMessage;
    } cases[] = {
        {"app.lst", can + m_folder.file("sub.c") + "' named in '" + m_folder.file("app.lst") +
                        "' at line 3: it is a folder."},
        {"zero.lst", can + m_folder.file("zero.c") + "' named in '" + m_folder.file("zero.lst") +
                         "' at line 1: it is not a regular file."},
        {"gone.lst", can + m_folder.file("gone.c") + "' named in '" + m_folder.file("gone.lst") + "' at line 2."},
        {"zero.c", can + m_folder.file("zero.c") + "': it is not a regular file."},
        {"sub.c", can + m_folder.file("sub.c") + "': it is a folder."},
        {"fifo.lst", can + m_folder.file("fifo.lst") + "': it is not a regular file."},
        {"gone.c", can + m_folder.file("gone.c") + "'."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszFile);
        PartitionInput partition;
        std::string message;
        EXPECT_FALSE(readPartition(c.m_pszFile, m_folder.file("ws.xjrf"), partition, message));
        EXPECT_EQ(c.m_strMessage, message);
    }
    PartitionInput partition;
    std::string message;
    writeFile(m_folder.file("gone.lst"), "main.c\n");
    EXPECT_TRUE(readPartition("gone.lst", m_folder.file("ws.xjrf"), partition, message)) << message;
    ASSERT_EQ(1u, partition.m_sources.size());
    EXPECT_EQ("int main(void) { return 0; }\n", partition.m_sources[0].m_strText);

    // The sources a list names are listed whether or not they can be read;
    // a list that is not a regular file names none.
    std::vector<std::string> sources;
    EXPECT_TRUE(sourcesNamedBy(m_folder.file("app.lst"), sources));
    EXPECT_EQ((std::vector<std::string>{m_folder.file("main.c"), m_folder.file("sub.c")}), sources);
    EXPECT_FALSE(sourcesNamedBy(m_folder.file("fifo.lst"), sources));
}

}  // namespace
}  // namespace compiler_hostile_test
