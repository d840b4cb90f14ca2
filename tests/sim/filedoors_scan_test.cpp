// The simulator reaches files only through its doors (duvalink/sim/files/):
// this reads every source below duvalink/, as written and as compiled, and
// fails on a call of the system's file functions anywhere else, on a file
// stream, on a name handed to the system as a C string, on a program
// started, a library loaded or a shared-memory object opened by name. A new
// raw call fails it, until it goes through a door or joins the allow-list
// below with its reason. The compiled objects tell what a call resolved to
// (tests/support/objectscan.h): an unqualified open or remove in a file that
// declares its own is the system's or the file's as the compiler decided.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/deadline.h"
#include "../support/objectscan.h"
#include "../support/scratchfolder.h"
#include "sourcescan.h"

namespace velm {
namespace test {
namespace filedoors_scan {
namespace {

using sourcescan::Call;

namespace kinds = testsupport::objectscan;

// The system's functions that open, make, rename, remove or look up a file
// by its name (the name handed over as a C string), or run a program by it;
// with those the object scan knows (fileFunctions()).
const std::set<std::string> FILE_FUNCTIONS = {
    "open", "open64", "openat", "openat2", "creat", "fopen", "fopen64", "freopen", "opendir", "scandir", "stat",
    "stat64", "lstat", "lstat64", "fstatat", "statx", "statfs", "statvfs", "access", "faccessat", "euidaccess",
    "eaccess", "realpath", "canonicalize_file_name", "readlink", "readlinkat", "rename", "renameat",
    "renameat2", "remove", "unlink", "unlinkat", "rmdir", "mkdir", "mkdirat", "mkfifo", "mkfifoat", "mknod",
    "mknodat", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmodat", "chown", "lchown", "fchownat",
    "truncate", "truncate64", "utime", "utimes", "utimensat", "lutimes", "chdir", "chroot", "mkstemp",
    "mkostemp", "mkdtemp", "mktemp", "tmpnam", "tempnam", "tmpfile", "dlopen", "execv", "execve", "execvp",
    "execl", "execlp", "execle", "posix_spawn", "posix_spawnp", "system", "popen", "nftw", "ftw", "setxattr",
    "getxattr", "removexattr", "inotify_add_watch",
};

std::set<std::string> fileFunctions()
{
    std::set<std::string> names = kinds::cFunctionNames();
    names.insert(FILE_FUNCTIONS.begin(), FILE_FUNCTIONS.end());
    return names;
}

// The standard library's ways to files, wherever they are named.
const std::set<std::string> FILE_TYPES = {"ifstream", "ofstream", "fstream", "filebuf", "basic_ifstream",
                                          "basic_ofstream", "basic_fstream", "basic_filebuf", "filesystem"};

// Where the system's file functions may be called, and why.
const std::map<std::string, std::string> ALLOWED = {
    {"sim/files/", "the doors themselves: reading, writing and looking up names"},
};

bool isAllowed(const std::string &path)
{
    for (const auto &entry : ALLOWED) {
        if (path.compare(0, entry.first.size(), entry.first) == 0) {
            return true;
        }
    }
    return false;
}

// Every raw file access in one source's code: "name at line n".
std::vector<std::string> rawAccesses(const std::string &code)
{
    std::vector<std::string> found;
    static const std::set<std::string> functions = fileFunctions();
    for (const Call &call : sourcescan::systemCalls(code, functions)) {
        found.push_back(call.m_strName + " at line " + std::to_string(call.m_line));
    }
    for (const sourcescan::Token &token : sourcescan::tokens(code)) {
        if (token.m_isName && FILE_TYPES.count(token.m_strText) != 0) {
            found.push_back(token.m_strText + " at line " + std::to_string(sourcescan::lineOf(code, token.m_offset)));
        }
    }
    return found;
}

// The scan itself over the shapes a raw access and its look-alikes take.
TEST(FileDoorsScanTest, TheScanFindsEveryRawAccessAndNoLookAlike)
{
    const struct {
        const char *m_pszName;
        const char *m_pszCode;
        std::vector<std::string> m_found;
    } cases[] = {
        {"a POSIX open", "int f = ::open(path.c_str(), O_RDONLY);", {"open at line 1"}},
        {"an unqualified open", "int f = open(name, O_RDONLY);", {"open at line 1"}},
        {"fopen in a condition", "if (FILE *f = std::fopen(p, \"ab\")) {}", {"fopen at line 1"}},
        {"a stream", "#include <fstream>\nstd::ifstream in(path);", {"fstream at line 1", "ifstream at line 2"}},
        {"std::filesystem", "std::filesystem::remove(p);", {"filesystem at line 1"}},
        {"a removal of a file", "std::remove(path.c_str());", {"remove at line 1"}},
        {"a status by name", "struct stat s;\nif (::stat(p.c_str(), &s) != 0) {}", {"stat at line 2"}},
        {"a rename", "return rename(from, to) == 0;", {"rename at line 1"}},
        {"a global name after return", "return ::realpath(p.c_str(), buffer);", {"realpath at line 1"}},
        {"a shared-memory object", "int f = shm_open(name, O_RDWR | O_CREAT, 0600);", {"shm_open at line 1"}},
        {"a temporary with a suffix", "int f = mkstemps(pattern, 4);", {"mkstemps at line 1"}},
        {"a raw system call", "long f = syscall(SYS_openat, AT_FDCWD, name, O_RDONLY);", {"syscall at line 1"}},
        {"the algorithm remove", "v.erase(std::remove(v.begin(), v.end(), x), v.end());", {}},
        {"a member's open", "document.open(1); writer->open(2);", {}},
        {"a class's own open", "HRESULT Documents::open(DWORD flags)\n{\n    return open(flags);\n}", {}},
        {"a declared open and its calls", "void open(int depth);\nvoid f() { open(1); }", {}},
        {"a status record", "struct stat status;", {}},
        {"names in comments and texts", "// fopen(x)\n/* ::open(y) */ const char *t = \"remove(z)\";", {}},
        {"a name inside a longer one", "setStatus(p); reopen(q); openFile(r);", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_found, rawAccesses(sourcescan::stripped(c.m_pszCode)));
    }
}

TEST(FileDoorsScanTest, NoSourceOfTheSimulatorReachesAFileOutsideTheDoors)
{
    const std::vector<sourcescan::SourceFile> sources = sourcescan::sourcesBelow(VELM_SOURCE_DIR "/duvalink");
    ASSERT_FALSE(sources.empty());
    bool hasDoors = false;
    for (const sourcescan::SourceFile &source : sources) {
        if (isAllowed(source.m_strPath)) {
            hasDoors = true;
            continue;
        }
        SCOPED_TRACE(source.m_strPath);
        EXPECT_EQ(std::vector<std::string>(), rawAccesses(source.m_strCode));
    }
    EXPECT_TRUE(hasDoors);
}

const char PROBE_PREAMBLE[] = R"(#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
)";

// The simulator's shapes: its classes have members named as the system's
// functions, and its files call both.
const std::vector<kinds::SProbe> &probes()
{
    static const std::vector<kinds::SProbe> all = {
        {"an unqualified open in a file whose class has its own",
         "struct Documents { long open(unsigned long flags); };\n"
         "long Documents::open(unsigned long flags) { return static_cast<long>(flags); }\n"
         "int probe(const std::string &name) { return open(name.c_str(), O_RDONLY); }",
         kinds::KIND_OPEN},
        {"an unqualified remove in a file whose class has its own",
         "struct Breakpoints { void remove(int index); };\nvoid Breakpoints::remove(int) {}\n"
         "void probe(const std::string &name) { remove(name.c_str()); }",
         kinds::KIND_CHANGE},
        {"the system's open from a member of a class with its own",
         "struct Documents { long open(unsigned long flags); long load(const char *name); };\n"
         "long Documents::load(const char *name) { return ::open(name, O_RDONLY); }",
         kinds::KIND_OPEN},
        {"the system's remove from a member of a class with its own",
         "struct Breakpoints { void remove(int index); void drop(const char *name); };\n"
         "void Breakpoints::drop(const char *name) { std::remove(name); }",
         kinds::KIND_CHANGE},
        {"a stream", "void probe(const std::string &name) { std::ofstream out(name); out << 1; }",
         kinds::KIND_STREAM},
        {"an alias of std::filesystem",
         "namespace disk = std::filesystem;\nbool probe(const std::string &name) { return disk::remove(name); }",
         kinds::KIND_FILESYSTEM},
        {"the class's own open, unqualified",
         "struct Documents { long open(unsigned long flags); long reopen(); };\n"
         "long Documents::reopen() { return open(1); }",
         nullptr},
        {"the class's own remove, unqualified",
         "struct Breakpoints { void remove(int index); void clear(); };\nvoid Breakpoints::clear() { remove(0); }",
         nullptr},
        {"the algorithm remove",
         "void probe(std::vector<int> &v) { v.erase(std::remove(v.begin(), v.end(), 1), v.end()); }", nullptr},
    };
    return all;
}

// The scan reports each probe's call as the simulator's compiler resolved
// it, in every variant, and nothing of a look-alike.
TEST(FileDoorsScanTest, TheObjectScanTellsTheSystemsCallsFromTheSimulatorsOwn)
{
    testsupport::CDeadline deadline("the probes' compilation", std::chrono::seconds(600));
    testsupport::CScratchFolder folder;
    const auto found =
        kinds::probeKinds(kinds::setupOf(VELM_OBJECT_SCAN), folder.path(), PROBE_PREAMBLE, probes());
    for (size_t v = 0; v < found.size(); ++v) {
        for (size_t k = 0; k < probes().size(); ++k) {
            SCOPED_TRACE(std::string(probes()[k].m_pszWhat) + ", variant " + std::to_string(v));
            std::set<std::string> expected;
            if (probes()[k].m_pszKind != nullptr)
                expected.insert(probes()[k].m_pszKind);
            EXPECT_EQ(expected, found[v][k]);
        }
    }
}

// What the compiler made of every source below duvalink/ reaches no file by
// name outside the doors.
TEST(FileDoorsScanTest, NoObjectOfTheSimulatorReachesAFileOutsideTheDoors)
{
    const std::string root = VELM_SOURCE_DIR "/duvalink/";
    const kinds::SSetup setup = kinds::setupOf(VELM_OBJECT_SCAN);
    std::set<std::string> compiled;
    for (const kinds::SObject &object : setup.m_objects) {
        EXPECT_EQ(0u, object.m_strSource.compare(0, root.size(), root)) << object.m_strObject;
        compiled.insert(object.m_strSource.substr(std::min(root.size(), object.m_strSource.size())));
    }
    for (const sourcescan::SourceFile &source : sourcescan::sourcesBelow(root)) {
        const std::string extension = std::filesystem::path(source.m_strPath).extension().string();
        if (extension != ".h" && extension != ".hpp") {
            EXPECT_EQ(1u, compiled.count(source.m_strPath)) << source.m_strPath << " is compiled into no library";
        }
    }
    bool hasDoors = false;
    for (const kinds::SFinding &finding : kinds::findingsOf(setup)) {
        const std::string path = finding.m_strSource.substr(std::min(root.size(), finding.m_strSource.size()));
        if (isAllowed(path)) {
            hasDoors = true;
            continue;
        }
        ADD_FAILURE() << path << ": " << finding.m_strKind << ": " << finding.m_strSymbol << " in "
                      << finding.m_strFrom;
    }
    EXPECT_TRUE(hasDoors);
}

}  // namespace
}  // namespace filedoors_scan
}  // namespace test
}  // namespace velm
