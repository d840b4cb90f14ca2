// The simulator reaches files only through its doors (duvalink/sim/files/):
// this reads every source below duvalink/ and fails on a call of the
// system's file functions anywhere else, on a file stream and on a name
// handed to the system as a C string. A new raw call fails it, until it goes
// through a door or joins the allow-list below with its reason.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace velm {
namespace test {
namespace filedoors_scan {
namespace {

using sourcescan::Call;

// The system's functions that open, make, rename, remove or look up a file
// by its name (the name handed over as a C string), or run a program by it.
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
    for (const Call &call : sourcescan::systemCalls(code, FILE_FUNCTIONS)) {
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

}  // namespace
}  // namespace filedoors_scan
}  // namespace test
}  // namespace velm
