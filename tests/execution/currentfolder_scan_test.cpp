// The process's current folder belongs to the script: all threads share it,
// so no code of the libraries or of the simulator changes it. The one place
// that does is where a script asks for it: CIDEController::
// cdToCorvaneWorkspaceDir and CPath::cd, which it calls. This reads every
// source below src/ and duvalink/, as written and as compiled, and fails on
// a chdir, fchdir, std::filesystem::current_path with a folder, CPath::cd or
// cdToCorvaneWorkspaceDir anywhere else. Each spelling is a probe the scan
// must catch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../sim/sourcescan.h"
#include "../support/deadline.h"
#include "../support/objectscan.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace test {
namespace currentfolder_scan {
namespace {

namespace scan = testsupport::objectscan;
namespace fs = std::filesystem;

// The names that change the current folder wherever a source uses them
// (not as a member of something else): the calls, their raw system calls,
// and the system's own calls that do it on a script's request.
const std::set<std::string> CHANGING_NAMES = {"chdir", "fchdir", "SYS_chdir", "SYS_fchdir", "__NR_chdir",
                                              "__NR_fchdir"};

// The functions that may change it, by source and function: the script's
// request and the one call that carries it out.
struct SAllowed {
    const char *source;
    const char *function;
};
const SAllowed ALLOWED[] = {
    {"src/core/cpath.cpp", "cd"},
    {"src/controllers/cidecontroller.cpp", "cdToCorvaneWorkspaceDir"},
};

bool isAllowed(const std::string &source, const std::string &function)
{
    for (const SAllowed &entry : ALLOWED) {
        if (source == entry.source && function == entry.function) {
            return true;
        }
    }
    return false;
}

struct SChange {
    size_t m_line;
    std::string m_strWhat;
    std::string m_strFunction;
};

// Every change of the current folder in one source's code (comments and
// literals blanked out), with the function that holds it.
std::vector<SChange> changesIn(const std::string &code)
{
    const std::vector<sourcescan::Token> all = sourcescan::tokens(code);
    std::vector<SChange> found;
    auto text = [&all](size_t i) { return i < all.size() ? all[i].m_strText : std::string(); };
    for (size_t i = 0; i < all.size(); ++i) {
        const sourcescan::Token &token = all[i];
        if (!token.m_isName) {
            continue;
        }
        const std::string before = i > 0 ? text(i - 1) : std::string();
        const bool isMember = before == "." || before == "->";
        std::string what;
        if (CHANGING_NAMES.count(token.m_strText) != 0 && !isMember) {
            what = token.m_strText;
        } else if (token.m_strText == "current_path" && !isMember && !(text(i + 1) == "(" && text(i + 2) == ")")) {
            // Only its form without arguments reads the folder; the one
            // with an error code alone reads too, but is counted: nothing
            // here needs it.
            what = "current_path with an argument";
        } else if (token.m_strText == "cd" && before == "::" && i >= 2 && text(i - 2) == "CPath") {
            what = "CPath::cd";
        } else if (token.m_strText == "cd" && text(i + 1) == "(" && !isMember && before != "::" &&
                   !(i > 0 && all[i - 1].m_isName && !sourcescan::isExpressionWord(before))) {
            // Unqualified, as a member of CPath calls it.
            what = "cd";
        } else if (token.m_strText == "cdToCorvaneWorkspaceDir" &&
                   !(i > 0 && all[i - 1].m_isName && !sourcescan::isExpressionWord(before))) {
            // Not its declaration, whose type comes before it.
            what = "cdToCorvaneWorkspaceDir";
        }
        if (!what.empty()) {
            found.push_back({sourcescan::lineOf(code, token.m_offset), what,
                             sourcescan::functionAround(code, token.m_offset)});
        }
    }
    return found;
}

std::vector<std::string> describedChangesIn(const std::string &text)
{
    // A source's first line holds no function: the probe starts below one.
    std::vector<std::string> described;
    for (const SChange &change : changesIn(sourcescan::stripped("// probe\n" + text))) {
        described.push_back(std::to_string(change.m_line - 1) + ": " + change.m_strWhat + " in " +
                            change.m_strFunction);
    }
    return described;
}

// Each spelling of a change, and look-alikes that change nothing.
TEST(CurrentFolderScanTest, TheTextScanFindsEveryChangeAndNoLookAlike)
{
    const struct {
        const char *name;
        const char *code;
        std::vector<std::string> found;
    } cases[] = {
        {"chdir", "void f(const char *p)\n{\n    chdir(p);\n}", {"3: chdir in f"}},
        {"the global chdir", "int f(const std::string &p)\n{\n    return ::chdir(p.c_str());\n}",
         {"3: chdir in f"}},
        {"fchdir of a descriptor", "void f(int fd)\n{\n    if (::fchdir(fd) != 0) {\n    }\n}",
         {"3: fchdir in f"}},
        {"chdir through a pointer", "void f()\n{\n    int (*change)(const char *) = &chdir;\n}",
         {"3: chdir in f"}},
        {"a raw system call", "void f(const char *p)\n{\n    syscall(SYS_chdir, p);\n    syscall(__NR_fchdir, 3);\n}",
         {"3: SYS_chdir in f", "4: __NR_fchdir in f"}},
        {"std::filesystem's change", "void f(const fs::path &p)\n{\n    std::filesystem::current_path(p);\n}",
         {"3: current_path with an argument in f"}},
        {"an alias's change with an error code",
         "namespace disk = std::filesystem;\nvoid f(std::error_code &e)\n{\n    disk::current_path(\"/\", e);\n}",
         {"4: current_path with an argument in f"}},
        {"CPath::cd", "void f(const std::string &w)\n{\n    const std::string back = CPath::cd(w);\n}",
         {"3: CPath::cd in f"}},
        {"velm::CPath::cd over two lines", "void f(const std::string &w)\n{\n    velm::CPath ::\n        cd(w);\n}",
         {"4: CPath::cd in f"}},
        {"the IDE's change by a member",
         "void f(CIDEController &ide)\n{\n    ide.cdToCorvaneWorkspaceDir();\n}",
         {"3: cdToCorvaneWorkspaceDir in f"}},
        {"the IDE's change through a pointer",
         "void f(CCoverageController2SPtr &c)\n{\n    c->getIDEController().cdToCorvaneWorkspaceDir();\n}",
         {"3: cdToCorvaneWorkspaceDir in f"}},
        {"the IDE's change by its definition",
         "std::string CIDEController::cdToCorvaneWorkspaceDir()\n{\n    return CPath::cd(workspaceDir());\n}",
         {"1: cdToCorvaneWorkspaceDir in cdToCorvaneWorkspaceDir", "3: CPath::cd in cdToCorvaneWorkspaceDir"}},
        {"a read of the current folder", "std::string f()\n{\n    return fs::current_path().string();\n}", {}},
        {"names in comments and texts",
         "void f()\n{\n    // chdir(x); CPath::cd(y);\n    const char *t = \"cdToCorvaneWorkspaceDir()\";\n}", {}},
        {"an unqualified cd in a member of CPath",
         "std::string CPath::back(const std::string &w)\n{\n    return cd(w);\n}", {"3: cd in back"}},
        {"look-alikes", "void f()\n{\n    changeDir(1); mychdir(2); s.cd(3); m->chdir(4); x::cd(5); cdTo(6);\n}", {}},
        {"the declarations",
         "class CPath {\n    static std::string cd(const std::string &folder);\n};\n"
         "class CIDEController {\n    std::string cdToCorvaneWorkspaceDir();\n};",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, describedChangesIn(c.code));
    }
}

// Every source below src/ and duvalink/ as written changes the current
// folder only where a script asks for it, and each allowed place does.
TEST(CurrentFolderScanTest, NoSourceChangesTheCurrentFolderButOnTheScriptsRequest)
{
    std::set<std::string> used;
    size_t scanned = 0;
    for (const char *tree : {"src", "duvalink"}) {
        for (const sourcescan::SourceFile &source : sourcescan::sourcesBelow(std::string(VELM_SOURCE_DIR "/") + tree)) {
            ++scanned;
            const std::string path = std::string(tree) + "/" + source.m_strPath;
            for (const SChange &change : changesIn(source.m_strCode)) {
                if (isAllowed(path, change.m_strFunction)) {
                    used.insert(path);
                } else {
                    ADD_FAILURE() << path << ":" << change.m_line << ": " << change.m_strWhat << " in "
                                  << change.m_strFunction;
                }
            }
        }
    }
    EXPECT_GT(scanned, 100u);
    for (const SAllowed &entry : ALLOWED) {
        EXPECT_EQ(1u, used.count(entry.source)) << entry.source << " no longer changes the folder";
    }
}

const char KIND_CHANGE[] = "a change of the current folder";

// Whether a demangled name is the function's (any overload, any ABI tag).
bool isFunction(const std::string &name, const std::string &function)
{
    return name.compare(0, function.size(), function) == 0 && name.size() > function.size() &&
           (name[function.size()] == '(' || name[function.size()] == '[');
}

// What the compiler made of a change: the C library's calls, std::filesystem's
// current_path with a folder (not its reads, which take nothing or an error
// code alone), and the system's own two calls.
std::string changeKindOf(const std::string &symbol)
{
    if (symbol == "chdir" || symbol == "fchdir") {
        return KIND_CHANGE;
    }
    if (symbol.compare(0, 2, "_Z") != 0) {
        return std::string();
    }
    const std::string name = scan::demangled(symbol);
    if (isFunction(name, "velm::CPath::cd") || isFunction(name, "velm::CIDEController::cdToCorvaneWorkspaceDir")) {
        return KIND_CHANGE;
    }
    const size_t at = name.find("filesystem::current_path(");
    if (name.compare(0, 5, "std::") == 0 && at != std::string::npos &&
        name.find("path const&", at) != std::string::npos) {
        return KIND_CHANGE;
    }
    return std::string();
}

const char PROBE_PREAMBLE[] = R"(#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>
namespace velm {
class CPath { public: static std::string cd(const std::string &folder); };
class CIDEController { public: std::string cdToCorvaneWorkspaceDir(); };
}
)";

const std::vector<scan::SProbe> &probes()
{
    static const std::vector<scan::SProbe> all = {
        {"chdir", "int probe(const char *p) { return chdir(p); }", KIND_CHANGE},
        {"fchdir", "int probe(int fd) { return ::fchdir(fd); }", KIND_CHANGE},
        {"chdir through a pointer", "using Change = int (*)(const char *);\nChange probe() { return &::chdir; }",
         KIND_CHANGE},
        {"std::filesystem::current_path with a folder",
         "void probe(const std::string &p) { std::filesystem::current_path(p); }", KIND_CHANGE},
        {"current_path with a folder and an error code",
         "namespace disk = std::filesystem;\n"
         "bool probe(const std::string &p) { std::error_code e; disk::current_path(p, e); return !e; }",
         KIND_CHANGE},
        {"CPath::cd", "std::string probe(const std::string &w) { return velm::CPath::cd(w); }", KIND_CHANGE},
        {"cdToCorvaneWorkspaceDir", "void probe(velm::CIDEController &ide) { ide.cdToCorvaneWorkspaceDir(); }",
         KIND_CHANGE},
        {"a lambda", "void probe(const char *p) { auto go = [p] { chdir(p); }; go(); }", KIND_CHANGE},
        {"a read of the current folder", "std::string probe() { return std::filesystem::current_path().string(); }",
         nullptr},
        {"a read with an error code",
         "std::string probe() { std::error_code e; return std::filesystem::current_path(e).string(); }", nullptr},
        {"getcwd", "char *probe(char *b) { return getcwd(b, 10); }", nullptr},
    };
    return all;
}

// The scan reports each change as the libraries' compiler resolved it, in
// every variant, and nothing of a read.
TEST(CurrentFolderScanTest, TheObjectScanFindsEveryChange)
{
    testsupport::CDeadline deadline("the probes' compilation", std::chrono::seconds(600));
    testsupport::CScratchFolder folder;
    const auto found = scan::probeKinds(scan::setupOf(VELM_OBJECT_SCAN), folder.path(), PROBE_PREAMBLE, probes(),
                                        changeKindOf);
    for (size_t v = 0; v < found.size(); ++v) {
        for (size_t k = 0; k < probes().size(); ++k) {
            SCOPED_TRACE(std::string(probes()[k].m_pszWhat) + ", variant " + std::to_string(v));
            std::set<std::string> expected;
            if (probes()[k].m_pszKind != nullptr) {
                expected.insert(probes()[k].m_pszKind);
            }
            EXPECT_EQ(expected, found[v][k]);
        }
    }
}

// What the compiler made of every source below src/ and duvalink/ changes
// the current folder only where a script asks for it.
TEST(CurrentFolderScanTest, NoObjectChangesTheCurrentFolderButOnTheScriptsRequest)
{
    const std::string allowedFrom[] = {"velm::CPath::cd", "velm::CIDEController::cdToCorvaneWorkspaceDir"};
    for (const char *setupFile : {VELM_OBJECT_SCAN, VELM_SIM_OBJECT_SCAN}) {
        SCOPED_TRACE(setupFile);
        const scan::SSetup setup = scan::setupOf(setupFile);
        ASSERT_FALSE(setup.m_objects.empty());
        for (const scan::SFinding &finding : scan::findingsOf(setup, changeKindOf)) {
            const std::string source = fs::path(finding.m_strSource).lexically_relative(VELM_SOURCE_DIR).string();
            bool isAllowedHere = false;
            for (const std::string &from : allowedFrom) {
                isAllowedHere = isAllowedHere || isFunction(finding.m_strFrom, from);
            }
            if (!isAllowedHere) {
                ADD_FAILURE() << source << ": " << finding.m_strSymbol << " in " << finding.m_strFrom;
            }
        }
    }
}

}  // namespace
}  // namespace currentfolder_scan
}  // namespace test
}  // namespace velm
