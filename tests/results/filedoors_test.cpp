// The system reads and writes files through two doors only, CFileReader and
// CFileWriter. A scan of the sources, as written and as compiled, fails on
// any other way to a file by its name (and on a program started, a library
// loaded or a shared-memory object opened by name outside the one place
// that may), and every class that uses a door has a row here that runs it on a
// pipe with nobody at its other end: the shape that would make a call that
// opens by name wait for ever. The door's refusal must reach the class's
// caller as the class's own failure, and the pipe must stay a pipe. A class
// that starts to use a door without a row here fails the test.
//
// This test program links every library of the system, so the rows of all
// of them live here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/deadline.h"
#include "../support/objectscan.h"
#include "../support/otheruser.h"
#include "../support/scratchfolder.h"
#include "../support/simcontrol.h"
#include "../testspec/testrecords.h"
#include "analyzers/ccoveragedata2.h"
#include "analyzers/cprofilerbinaryparser.h"
#include "analyzers/ctracebinaryparser.h"
#include "analyzers/ctracedata.h"
#include "controllers/caddresscontroller.h"
#include "controllers/clinedescription.h"
#include "controllers/cremotefilecontroller.h"
#include "core/ccorvaneversion.h"
#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "core/cpath.h"
#include "core/cutil.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "results/ctestreportcontainer.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"
#include "yaml/cfilestream.h"
#include "yaml/cstringstream.h"
#include "yaml/emitterfactory.h"

namespace velm {
namespace {

using testrec::failureOf;
using testrec::SFailure;
using testsupport::CScratchFolder;
using testsupport::writeFile;

namespace fs = std::filesystem;

// The folder and the pipe of a row, and a connection to a simulated IDE for
// the classes that talk to one, made when a row first asks for it.
class CRowWorld {
public:
    // The name is only kept, nothing is created here. The caller makes the pipe beforehand, and
    // the test with planted links passes the name that goes through the link instead.
    explicit CRowWorld(const std::string &pipe) : m_pipe(pipe) {}

    const std::string &pipe() const { return m_pipe; }
    // Writes into the folder of this world, not the one the pipe is in. The same folder serves as
    // the host folder of the simulated IDE, so a file made here can also be read as a remote file
    // under its bare name.
    std::string file(const std::string &name, const std::string &text)
    {
        writeFile(m_folder.file(name), text);
        return m_folder.file(name);
    }
    // Most rows never talk to an IDE, so the simulator starts with the first call. Later calls in
    // the same row get the same connection.
    ConnectionMgrSPtr connection()
    {
        if (!m_connection) {
            m_sim.reset(new test::SimControl());
            // The instance has to exist first, as its process ID is needed twice: to point its
            // host folder at this world's folder, and to connect to this very instance.
            const test::SimControl::InstanceIds ide = m_sim->createInstance(m_folder.file("ws.xjrf").c_str(), "ide1");
            m_sim->setHostFolder(ide.processId, m_folder.path());
            m_connection = std::make_shared<ConnectionMgr>(m_sim->folder());
            m_connection->connect(ide.processId);
        }
        return m_connection;
    }

private:
    std::string m_pipe;
    // The order of these members matters at the end of a row. They are destroyed from the last to
    // the first: the reference to the connection goes first, then the simulator it talks to, and
    // last the folder that both have used.
    CScratchFolder m_folder;
    std::unique_ptr<test::SimControl> m_sim;
    ConnectionMgrSPtr m_connection;
};

// How a row ended: "kind: message" of the failure, or what a call that
// answers false gave.
std::string outcomeOf(const std::function<void()> &call)
{
    // For the system's own exceptions the kind is the name of the class, for one of the standard
    // library it is "std", as the row for core/cpath shows. Comparing kind and message together
    // makes sure that the caller sees the class's own failure and not one that came through from
    // below.
    const SFailure failure = failureOf(call);
    return failure.kind + ": " + failure.message;
}

// The user text must be spelled exactly as doorUsersInTheSources builds it, for instance
// "core/cutil: CFileReader", because EveryClassThatUsesADoorHasARow compares the two sets as plain
// strings.
struct SDoorUser {
    // The class's files (the folder under src/ and the name before any '_')
    // and the door it uses.
    const char *user;
    // Runs the class on the pipe: how it ended.
    std::function<std::string(CRowWorld &)> run;
    // How it must end; the pipe's name stands for "<pipe>".
    std::string outcome;
};

// The table is built once, at the first call, and only describes the calls; nothing runs until a
// test hands a world to a row. A class that uses both doors has two rows, one for reading and one
// for writing, so that each direction is tried on the pipe.
const std::vector<SDoorUser> &doorUsers()
{
    static const std::vector<SDoorUser> users = {
        {"analyzers/cfileinputsource: CFileReader",
         [](CRowWorld &w) { return outcomeOf([&] { CCoverageData2::createInstance(w.pipe(), true); }); },
         "IOException: Can't open XML file or parsing error!"},
        {"analyzers/cprofilerbinaryparser: CFileReader",
         [](CRowWorld &w) { return CProfilerBinaryParser().open(w.pipe()) ? "opened" : "refused"; }, "refused"},
        {"analyzers/ctracebinaryparser: CFileReader",
         [](CRowWorld &w) {
             // The parser is initialised without any trace data behind it. That is enough here, as
             // the call is expected to end at opening the file, before there is anything to store.
             return outcomeOf([&] {
                 CTraceBinaryParser parser;
                 parser.init(std::weak_ptr<CTraceData>(), std::make_shared<CTraceBinExportFormat>());
                 parser.open(w.pipe());
             });
         },
         "IOException: Can not open trace binary export file!"},
        {"controllers/caddresscontroller: CFileReader",
         [](CRowWorld &w) {
             // The line description marks the pipe as a file of the local host and asks for the
             // line that contains "int". To find that line the controller has to read the file
             // itself, which is what brings it to the reading door.
             return outcomeOf([&] {
                 CAddressController(w.connection())
                     .getSourceLocation(std::make_shared<CLineDescription>(
                                            CLineDescription::E_RESOURCE_FILE, w.pipe(), 0, true, 0,
                                            CLineDescription::E_SEARCH_ANY, CLineDescription::E_MATCH_PLAIN, "int",
                                            0, CLineDescription::ELocalHost),
                                        "");
             });
         },
         "IOException: Can not open file to locate line for test point!"},
        {"controllers/cremotefilecontroller: CFileReader",
         [](CRowWorld &w) {
             return outcomeOf([&] { CRemoteFileController(w.connection()).writeToRemote(w.pipe(), "copy.txt"); });
         },
         "IOException: Cannot open local file for reading in velm::CRemoteFileController::writeToRemote()."},
        {"controllers/cremotefilecontroller: CFileWriter",
         [](CRowWorld &w) {
             // The remote file must really exist. Otherwise the call could fail on the remote
             // side, and the row would not show what happens when the local file is refused.
             w.file("there.txt", "on the host");
             return outcomeOf([&] { CRemoteFileController(w.connection()).readFromRemote("there.txt", w.pipe()); });
         },
         "IOException: Cannot open local file for writing in velm::CRemoteFileController::readFromRemote()."},
        {"core/ccorvaneversion: CFileReader",
         [](CRowWorld &w) { return outcomeOf([&] { CCorvaneVersion::getFileVersion(w.pipe()); }); },
         "IllegalStateException: GetFileVersionInfoSize() failed! Check if the file exists and has version "
         "assigned!"},
        {"core/cduvalinkclient: CFileReader",
         [](CRowWorld &w) {
             // The library itself, then the IDE's version log that names its
             // folder: each a pipe.
             const fs::path folder = fs::path(w.pipe()).parent_path();
             // Both folders are made beside the pipe and not in the world's own folder.
             // EveryClassRefusesAPipeThroughItsDoor removes "library" and "appdata" by these names
             // after the row.
             const std::string library = (folder / "library").string();
             fs::create_directory(library);
             const std::string log = (folder / "appdata/Brenmor/Corvane").string();
             fs::create_directories(log);
             // If one of the pipes cannot be made, the row returns a text that matches no expected
             // outcome. A broken setup therefore shows as a failed row and cannot pass for a
             // refusal.
             if (::mkfifo((library + "/Duvalink.dll").c_str(), 0600) != 0 ||
                 ::mkfifo((log + "/CorvaneVersionLog.log").c_str(), 0600) != 0)
                 return std::string("no pipes");
             std::string outcome;
             {
                 // The first attempt is led to the library by DUVALINK_PATH. The inner scope ends
                 // that setting before the second attempt, which has to find its way without it.
                 test::ScopedEnv path("DUVALINK_PATH", library);
                 outcome = outcomeOf([] { ConnectionMgr(); });
             }
             // With the path variable out of the way the search goes on to the version log below
             // the application data folder, which is a pipe as well. Both attempts must fail with
             // the same message, so the outcome holds it twice, joined by " / ".
             test::ScopedEnv noPath("DUVALINK_PATH");
             test::ScopedEnv appData("VELMORA_APPDATA", (folder / "appdata").string());
             return outcome + " / " + outcomeOf([] { ConnectionMgr(); });
         },
         "IOException: Can not start Corvane or connect to it! / IOException: Can not start Corvane or connect to "
         "it!"},
        {"core/clogger: CFileWriter",
         [](CRowWorld &w) { return outcomeOf([&] { CLogger(w.pipe(), CLogger::PYTHON); }); },
         "IOException: Can not open log file: <pipe>"},
        {"core/cpath: CFileWriter",
         [](CRowWorld &w) { return outcomeOf([&] { CPath::createDir(w.pipe() + "/sub"); }); },
         "std: filesystem error: cannot create directories: Not a directory [<pipe>/sub]: "},
        {"core/cutil: CFileReader", [](CRowWorld &w) { return outcomeOf([&] { CUtil::fileCrc32(w.pipe()); }); },
         "IOException: Can't read file for CRC calculation!"},
        {"results/csourcecodefile: CFileReader",
         [](CRowWorld &w) { return outcomeOf([&] { CSourceCodeFile().load(w.pipe()); }); },
         "IOException: Can not open source code file!"},
        {"results/csourcecodefile: CFileWriter",
         [](CRowWorld &w) {
             // The source is loaded from an ordinary file with a small test in its comment, so
             // loading succeeds and only the save meets the pipe.
             CSourceCodeFile file;
             CTestBenchSPtr bench = file.load(w.file("a.c", "int a;\n/*# - id: a */\n"));
             return outcomeOf([&] { file.saveAs(w.pipe(), bench, true); });
         },
         "IOException: Can't write source file!"},
        {"results/ctestbench: CFileReader",
         [](CRowWorld &w) {
             // The emitter writes into a string, so the pipe is the only file this call can touch,
             // and the failure can only come from the reading side.
             IStreamSPtr text = std::make_shared<CStringStream>();
             return outcomeOf([&] { CTestBench::copyFileToEmitter(w.pipe(), EmitterFactory::createYamlEmitter(text), 0); });
         },
         "IOException: Can not open file!"},
        {"results/ctestbench: CFileWriter",
         [](CRowWorld &w) { return outcomeOf([&] { CTestBench().save(w.pipe()); }); },
         "SystemException: Can not open file for writing!"},
        {"testspec/ctestspecification: CFileWriter",
         [](CRowWorld &w) { return outcomeOf([&] { CTestSpecification().save(w.pipe()); }); },
         "SystemException: Can not open file to save test specification!"},
        {"yaml/cfilestream: CFileWriter",
         [](CRowWorld &w) { return outcomeOf([&] { CFileStream stream(w.pipe()); }); },
         "IOException: Can not open file for writing!"},
        {"yaml/cyamlparser: CFileReader",
         [](CRowWorld &w) { return outcomeOf([&] { CTestSpecification::load(w.pipe()); }); },
         "IOException: Can not open file with test specification!"},
    };
    return users;
}

// Reads the whole file in binary mode, so line feeds and offsets stay as they are on disk. A
// stream opened by name is no breach of the rule here, since the scan covers the folder src/ and
// not the tests.
std::string readSource(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with every comment and the inside of every string and character
// literal blanked, line breaks kept, so that only code is scanned.
std::string codeOnly(const std::string &text)
{
    // The result has the same length as the text, because characters are replaced by blanks and
    // none is removed. An offset in the code is therefore also one in the text, and counting line
    // feeds up to it gives the right line.
    std::string code = text;
    size_t at = 0;
    // The limit on the size lets callers pass std::string::npos as the end, which is what a line
    // comment on a last line without a line feed gives.
    auto blank = [&code](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    while (at < code.size()) {
        // The order of the branches matters. Each one jumps over the whole comment or literal, so
        // a "//" within a string starts no comment and a quote within a comment starts no string.
        // Raw strings come before ordinary ones, as they may contain quotes and backslashes that
        // mean nothing in them.
        if (code.compare(at, 2, "//") == 0) {
            const size_t end = code.find('\n', at);
            blank(at, end);
            // Goes on at the line feed itself, not behind it, so that the line break stays part of
            // the code.
            at = end == std::string::npos ? code.size() : end;
        } else if (code.compare(at, 2, "/*") == 0) {
            const size_t end = code.find("*/", at + 2);
            const size_t stop = end == std::string::npos ? code.size() : end + 2;
            blank(at, stop);
            at = stop;
        } else if (code[at] == 'R' && at + 1 < code.size() && code[at + 1] == '"') {
            const size_t open = code.find('(', at);
            // A raw string ends only at its own delimiter. For R"RE(...)RE" the part between the
            // quote and the parenthesis is RE, so the end to look for is )RE followed by a quote.
            // The opening R and both outer quotes are kept and everything between them is blanked.
            const std::string close = ")" + code.substr(at + 2, open - at - 2) + "\"";
            const size_t end = code.find(close, open);
            const size_t stop = end == std::string::npos ? code.size() : end + close.size();
            blank(at + 2, stop - 1);
            at = stop;
        } else if (code[at] == '"' || code[at] == '\'') {
            const char quote = code[at];
            size_t end = at + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. The line feed ends it in any case, which keeps a lone quote character from
            // blanking more than the rest of its own line.
            while (end < code.size() && code[end] != quote && code[end] != '\n')
                end += code[end] == '\\' ? 2 : 1;
            blank(at + 1, end);
            at = end + 1;
        } else {
            ++at;
        }
    }
    return code;
}

// The scan reads the sources twice. The compiled objects tell what each
// call resolved to, whatever its spelling (tests/support/objectscan.h); the
// text, statement by statement, sees what this build does not compile and
// the XML library's reads by name, which are calls through its interfaces
// that no object names.
namespace kinds = testsupport::objectscan;

// What counts as a way to a file by its name in the text, by kind.
struct SRawCall {
    // The kind, taken from the same constants that the object scan reports. One allow-list can
    // therefore serve both scans.
    const char *what;
    // A statement names one of these wherever the pattern matches it: the
    // pattern is tried only then, as most statements name none.
    std::vector<std::string> names;
    // Must go together with the names above: a word that the pattern could match but that is
    // missing there never gets as far as the pattern, and a call by that word goes unnoticed.
    std::regex pattern;
};

// The operations of std::filesystem that reach the file system.
const char FILESYSTEM_OPERATIONS[] =
    "absolute|canonical|weakly_canonical|copy|copy_file|copy_symlink|create_directory|create_directories|"
    "create_hard_link|create_symlink|create_directory_symlink|current_path|equivalent|exists|file_size|"
    "hard_link_count|is_block_file|is_character_file|is_directory|is_empty|is_fifo|is_other|is_regular_file|"
    "is_socket|is_symlink|last_write_time|permissions|read_symlink|remove|remove_all|rename|resize_file|space|"
    "status|symlink_status|temp_directory_path|directory_iterator|recursive_directory_iterator|directory_entry";

// Many of the patterns begin with the same guard, which refuses a word character, a dot, ">" or
// ":" right before the call. It rules out longer names that merely end in the word, calls through
// an object such as m_parser.open(...), and members such as DynamicLibrary::open. An optional "::"
// or "std::" behind the guard still lets the global function through.
const std::vector<SRawCall> &rawCalls()
{
    // Words that classes also use for their own methods need more evidence. A plain open counts
    // only with an O_ flag among its arguments, while ::open counts with any. A plain remove
    // counts only with a c_str() in the call, and link only when written as ::link. The object
    // scan catches what these limits leave out, as it goes by what a call resolved to.
    static const std::vector<SRawCall> calls = {
        {kinds::KIND_OPEN, {"fopen", "fopen64", "freopen"},
         std::regex(R"((^|[^\w.>])(std::)?(fopen|fopen64|freopen)\s*\()")},
        {kinds::KIND_STREAM,
         {"fstream", "ifstream", "ofstream", "basic_fstream", "basic_ifstream", "basic_ofstream", "filebuf",
          "basic_filebuf"},
         std::regex(R"(\b(basic_)?(i|o)?fstream\b|\b(basic_)?filebuf\b)")},
        {kinds::KIND_OPEN, {"open", "open64", "openat", "openat64", "creat"},
         std::regex(R"((^|[^\w.>:])(::)?(open|open64|openat|openat64|creat)\s*\([^;]*\bO_[A-Z]+)")},
        {kinds::KIND_OPEN,
         {"open", "open64", "openat", "openat64", "creat", "opendir", "scandir", "scandirat",
          "posix_spawn_file_actions_addopen"},
         std::regex(R"((^|[^\w.>:])::(open|open64|openat|openat64|creat)\s*\()"
                    R"(|(^|[^\w.>:])(::)?(creat|opendir|scandir|scandirat|posix_spawn_file_actions_addopen)\s*\()")},
        {kinds::KIND_TEMPORARY,
         {"tmpfile", "tmpfile64", "mkstemp", "mkostemp", "mkstemps", "mkostemps", "mkdtemp", "mktemp", "tmpnam",
          "tmpnam_r", "tempnam"},
         std::regex(R"((^|[^\w.>:])(std::|::)?(tmpfile|tmpfile64|mkstemp|mkostemp|mkstemps|mkostemps|mkdtemp|)"
                    R"(mktemp|tmpnam|tmpnam_r|tempnam)\s*\()")},
        {kinds::KIND_CHANGE,
         {"rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir", "mkdir", "mkdirat", "mkfifo", "mkfifoat",
          "mknod", "mknodat", "symlink", "symlinkat", "linkat", "link"},
         std::regex(R"((^|[^\w.>:])(std::|::)?(rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|)"
                    R"(mkfifo|mkfifoat|mknod|mknodat|symlink|symlinkat|linkat)\s*\(|(^|[^\w.>:])::link\s*\()")},
        {kinds::KIND_CHANGE, {"remove"},
         std::regex(R"((^|[^\w.>:])(std::|::)remove\s*\(|(^|[^\w.>:])remove\s*\([^;]*c_str\s*\(\))")},
        {kinds::KIND_ATTRIBUTES,
         {"chmod", "lchmod", "fchmodat", "chown", "lchown", "fchownat", "truncate", "utime", "utimes", "lutimes",
          "futimesat", "utimensat", "setxattr", "lsetxattr", "removexattr"},
         std::regex(R"((^|[^\w.>:])(::)?(chmod|lchmod|fchmodat|chown|lchown|fchownat|truncate|utime|utimes|)"
                    R"(lutimes|futimesat|utimensat|setxattr|lsetxattr|removexattr)\s*\()")},
        {kinds::KIND_LOOKUP,
         {"stat", "stat64", "lstat", "lstat64", "fstatat", "statx", "access", "faccessat", "euidaccess", "eaccess",
          "readlink", "readlinkat", "realpath", "canonicalize_file_name", "statfs", "statvfs", "chdir", "chroot",
          "nftw", "ftw", "glob", "name_to_handle_at", "inotify_add_watch"},
         std::regex(R"((^|[^\w.>:])(::)?(stat|stat64|lstat|lstat64|fstatat|statx|access|faccessat|euidaccess|)"
                    R"(eaccess|readlink|readlinkat|realpath|canonicalize_file_name|statfs|statvfs|chdir|chroot|nftw|)"
                    R"(ftw|glob|name_to_handle_at|inotify_add_watch)\s*\()")},
        {kinds::KIND_PROCESS,
         {"system", "popen", "posix_spawn", "posix_spawnp", "execv", "execve", "execvp", "execvpe", "execl", "execle",
          "execlp", "fexecve", "execveat"},
         std::regex(R"((^|[^\w.>:])(std::|::)?(system|popen|posix_spawn|posix_spawnp|execv|execve|execvp|)"
                    R"(execvpe|execl|execle|execlp|fexecve|execveat)\s*\()")},
        {kinds::KIND_LIBRARY, {"dlopen", "dlmopen"}, std::regex(R"((^|[^\w.>:])(::)?(dlopen|dlmopen)\s*\()")},
        {kinds::KIND_SHARED, {"shm_open", "shm_unlink", "sem_open", "sem_unlink", "mq_open", "mq_unlink"},
         std::regex(R"((^|[^\w.>:])(::)?(shm_open|shm_unlink|sem_open|sem_unlink|mq_open|mq_unlink)\s*\()")},
        {kinds::KIND_SYSCALL, {"syscall"}, std::regex(R"((^|[^\w.>:])(::)?syscall\s*\()")},
        {kinds::KIND_FILESYSTEM, {"fs", "filesystem"},
         std::regex(std::string(R"(\b(fs|filesystem)::()") + FILESYSTEM_OPERATIONS + R"()\b)")},
        {kinds::KIND_XML,
         {"LocalFileInputSource", "URLInputSource", "XMLURL", "BinFileInputStream", "LocalFileFormatTarget",
          "openFile", "parse", "parseFirst"},
         std::regex(R"(\b(LocalFileInputSource|URLInputSource|XMLURL|BinFileInputStream|LocalFileFormatTarget)\b)"
                    R"(|XMLPlatformUtils::openFile|parse(First)?\s*\(\s*[\w.>-]*(c_str|data)\s*\(\))")},
    };
    return calls;
}

// Splits the list of operations at its bars. The one constant then serves both as the alternatives
// of a pattern and as the words that make a statement a candidate, so the two cannot drift apart.
std::vector<std::string> operationNames()
{
    std::vector<std::string> names;
    std::stringstream all(FILESYSTEM_OPERATIONS);
    for (std::string name; std::getline(all, name, '|');)
        names.push_back(name);
    return names;
}

// The rows for std::filesystem under the names the code gives it: an alias
// ("namespace files = std::filesystem;"), or its functions brought in
// unqualified by a using-directive or -declaration.
std::vector<SRawCall> filesystemCallsOf(const std::string &code)
{
    // The fixed table knows only the spellings fs:: and filesystem::. The names a file gives the
    // library itself differ from file to file, so the rows for them are made anew for each text,
    // and a text that never mentions "filesystem" gets none.
    std::vector<SRawCall> calls;
    if (code.find("filesystem") == std::string::npos)
        return calls;
    const std::regex alias(R"(\bnamespace\s+(\w+)\s*=\s*(::)?std\s*::\s*(experimental\s*::\s*)?filesystem\s*;)");
    for (std::sregex_iterator it(code.begin(), code.end(), alias), end; it != end; ++it) {
        const std::string name = (*it)[1].str();
        // For "namespace files = std::filesystem;" this builds a pattern for files:: followed by
        // one of the operations. The alias is the candidate word. files::path matches nothing,
        // because a path is only a name and not among the operations.
        calls.push_back({kinds::KIND_FILESYSTEM, {name},
                         std::regex(R"((^|[^\w:])()" + name + R"()::()" + FILESYSTEM_OPERATIONS + R"()\b)")});
    }
    // A declaration for a single name, such as "using std::filesystem::path;", matches too and
    // switches on the unqualified names for the whole file. As words like copy or status are
    // common, the pattern for them asks for a parenthesis or a brace behind the word.
    const std::regex used(R"(\busing\s+(namespace\s+)?(::)?std\s*::\s*(experimental\s*::\s*)?filesystem\b)");
    if (std::regex_search(code, used))
        calls.push_back({kinds::KIND_FILESYSTEM, operationNames(),
                         std::regex(std::string(R"((^|[^\w.>:])()") + FILESYSTEM_OPERATIONS + R"()\s*[({])")});
    return calls;
}

// The file is written as inRepository gives it, relative to the root of the sources and with the
// folder src/ in front. Any other spelling would never match a finding.
struct SAllowed {
    const char *file;
    // The kinds it may use; none listed: every kind, the file is a door.
    std::vector<std::string> kinds;
    const char *reason;
};

// Files that may go to a file by name, and why.
const std::vector<SAllowed> &allowed()
{
    // An entry with kinds opens the way for just these. cprocess.cpp may start a program and open
    // a file, but a rename in it would still be reported. Kinds must not be listed in advance
    // either, since expectEveryEntryUsed fails on one that does not occur.
    static const std::vector<SAllowed> files = {
        {"src/core/cfilereader.cpp", {}, "the door that reads files"},
        {"src/core/cfilewriter.cpp", {}, "the door that writes files"},
        {"src/core/cpath.cpp", {}, "the door that makes folders and resolves names"},
        {"src/core/cevent.cpp", {kinds::KIND_SHARED},
         "a named event's shared-memory object: made exclusively with mode 0600, its name through the crossing; "
         "no file of the user's"},
        {"src/core/cprocess.cpp", {kinds::KIND_PROCESS, kinds::KIND_OPEN},
         "the one way to start a program (the IDE): its arguments through the crossing, its standard input the "
         "null device opened in the child"},
        {"src/platform/dynamiclibrary.cpp", {kinds::KIND_LIBRARY},
         "the one way to load the connection library: its path through the crossing"},
        {"src/core/cinterruptcheck.cpp", {kinds::KIND_SYSCALL}, "asks the kernel for the thread's id (SYS_gettid)"},
        {"src/platform/ownfiles.h", {kinds::KIND_OPEN, kinds::KIND_CHANGE, kinds::KIND_SHARED},
         "the one way to make a file, a folder or a shared-memory object, with a mode that lets no one but its "
         "owner write (tests/results/filemakers_test.cpp)"},
        {"src/platform/workspacename.h", {kinds::KIND_FILESYSTEM},
         "names a workspace by the rule that the SDK's check and the simulated IDE share: the current folder and "
         "the canonical form, for the doors that resolve names (CPath, the simulator's file names)"},
        {"src/platform/otherwriters.h", {kinds::KIND_OPEN},
         "reads the ACL of a folder that a door holds by an O_PATH descriptor through that descriptor's "
         "/proc/self/fd link, which the kernel follows to that very folder"},
    };
    return files;
}

// Answers null for a file that is not listed. The pointer leads into the static list, so it stays
// valid for the caller.
const SAllowed *allowedEntryOf(const std::string &file)
{
    for (const SAllowed &entry : allowed())
        if (entry.file == file)
            return &entry;
    return nullptr;
}

// A file without an entry may do nothing, one with an empty list of kinds may do everything, and
// any other only what it lists. Both scans ask here, so they cannot judge the same file
// differently.
bool isAllowed(const std::string &file, const std::string &kind)
{
    const SAllowed *entry = allowedEntryOf(file);
    return entry != nullptr &&
           (entry->kinds.empty() || std::find(entry->kinds.begin(), entry->kinds.end(), kind) != entry->kinds.end());
}

// Every raw call of the text, statement by statement: "line: kind", each
// once, by line.
std::vector<std::string> rawCallsIn(const std::string &text)
{
    const std::string code = codeOnly(text);
    // A copy of the shared table, because the rows for this text's own aliases are added to it.
    // Added to the table itself, they would also apply to every file scanned later.
    std::vector<SRawCall> calls = rawCalls();
    for (SRawCall &call : filesystemCallsOf(code))
        calls.push_back(std::move(call));
    std::set<std::pair<long, std::string>> found;
    for (size_t start = 0; start < code.size();) {
        // A statement runs up to the next semicolon or brace, regardless of line breaks. A call
        // spread over three lines is therefore matched as a whole, and the flags of one statement
        // cannot be taken for those of an open in another.
        size_t end = code.find_first_of(";{}", start);
        if (end == std::string::npos)
            end = code.size();
        const std::string statement = code.substr(start, end - start);
        // Collects the whole identifiers of the statement for the quick test below. Whole words
        // matter: "reopen" is not "open", and most statements are done after this step without a
        // single regular expression.
        std::set<std::string> names;
        for (size_t at = 0; at < statement.size();) {
            // The cast is needed because the character functions are undefined for negative
            // values, and a plain char may be negative for a byte outside ASCII.
            if (std::isalpha(static_cast<unsigned char>(statement[at])) || statement[at] == '_') {
                size_t after = at;
                while (after < statement.size() &&
                       (std::isalnum(static_cast<unsigned char>(statement[after])) || statement[after] == '_'))
                    ++after;
                names.insert(statement.substr(at, after - at));
                at = after;
            } else {
                ++at;
            }
        }
        for (const SRawCall &call : calls) {
            const bool isCandidate = std::any_of(call.names.begin(), call.names.end(),
                                                 [&](const std::string &name) { return names.count(name) != 0; });
            if (!isCandidate)
                continue;
            // A statement can hold more than one call of a kind, for instance one nested in the
            // arguments of another, so the search goes on behind each match.
            for (std::sregex_iterator it(statement.begin(), statement.end(), call.pattern), last; it != last; ++it) {
                // The call's line, not that of what the pattern matched before it.
                size_t at = start + static_cast<size_t>(it->position(0));
                // The guard of a pattern also takes in the character before the call, and that can
                // be the line feed of the line above. One step forward then leads to the name
                // itself; a match that already starts with the name or with "::" stays where it
                // is.
                if (!std::isalnum(static_cast<unsigned char>(code[at])) && code[at] != '_' && code[at] != ':')
                    ++at;
                // The number of line feeds before the call plus one is its line. Counting in the
                // blanked code is right because blanking keeps every line break.
                found.insert({std::count(code.begin(), code.begin() + static_cast<long>(at), '\n') + 1, call.what});
            }
        }
        // Steps over the separator. After the last statement this lies beyond the end of the text,
        // which ends the loop.
        start = end + 1;
    }
    std::vector<std::string> result;
    for (const auto &each : found)
        result.push_back(std::to_string(each.first) + ": " + each.second);
    return result;
}

// Collects the C and C++ files and headers of a folder and everything below it. The text scan, the
// check that each source was compiled and the search for door users all start from this list, so a
// new folder below src/ is covered without a change here.
std::vector<fs::path> sourcesUnder(const std::string &folder)
{
    std::vector<fs::path> sources;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(std::string(VELM_SOURCE_DIR) + "/" + folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".c"))
            sources.push_back(entry.path());
    }
    // The order in which a folder is walked is not specified. Sorting makes two runs report their
    // findings in the same order.
    std::sort(sources.begin(), sources.end());
    return sources;
}

// Works on the text of the path alone, without looking at the disk. The result, such as
// "src/core/cpath.cpp", is the form that the allow-list uses.
std::string inRepository(const fs::path &path)
{
    return path.lexically_relative(VELM_SOURCE_DIR).string();
}

// Each way to a file by its name is caught, and the calls of the system's
// own objects with the same names are not: the scan below finds what it
// looks for.
TEST(FileDoorsTest, TheScanCatchesEveryWayToAFileByName)
{
    struct SCase {
        const char *code;
        bool isRaw;
    };
    // The cases marked false are as important as the others. They use the same words for methods,
    // declarations, types, comments and strings, and a pattern loosened to catch one more call
    // soon reports one of them. A new pattern needs a case on both sides.
    const SCase cases[] = {
        {"FILE *f = std::fopen(name.c_str(), \"r\");", true},
        {"m_file = fopen(path, \"wb\");", true},
        {"std::ifstream in(name);", true},
        {"std::ofstream out;", true},
        {"std::fstream both(name, std::ios::in);", true},
        {"int fd = ::open(name.c_str(), O_RDONLY);", true},
        {"int fd = open(name,\n    O_WRONLY | O_CREAT, 0600);", true},
        {"int fd = ::open(name, flags);", true},
        {"int fd = creat(name, 0600);", true},
        {"std::rename(from.c_str(), to.c_str());", true},
        {"::renameat2(AT_FDCWD, a, AT_FDCWD, b, 0);", true},
        {"unlink(name.c_str());", true},
        {"std::remove(name.c_str());", true},
        {"remove(name.c_str());", true},
        {"::mkfifo(name.c_str(), 0600);", true},
        {"if (::stat(name.c_str(), &info) == 0)", true},
        {"access(name.c_str(), R_OK);", true},
        {"fs::remove(path);", true},
        {"std::filesystem::rename(a, b);", true},
        {"reader.parseFirst(fileName.c_str(), token);", true},
        {"xercesc::LocalFileInputSource source(name);", true},
        {"xercesc::XMLPlatformUtils::openFile(name);", true},
        {"::link(from, to);", true},
        {"void link(bool isSuppressPostLinkActions);", false},
        {"m_binaryParser.open(fileName);", false},
        {"bool DynamicLibrary::open(const std::string &path)", false},
        {"int open(int fd, int flags) { return 0; }", false},
        {"actions.open(STDIN_FILENO, O_RDONLY);", false},
        {"list->remove(k);", false},
        {"void remove(int index);", false},
        {"bool CRemoteFileController::remove(const std::string &remotePath)", false},
        {"struct stat info;", false},
        {"::fstat(fd, &info);", false},
        {"// std::fopen(name) in a comment", false},
        {"const char *text = \"std::fopen(name)\";", false},
        {"const char *pattern = R\"RE(::open(name, O_RDONLY))RE\";", false},
        {"CFileReader file(fileName);", false},
        {"int a = 0; int fd = ::open(name.c_str(), O_RDONLY);", true},
        {"check(); unlink(name.c_str());", true},
        {"posix_spawnp(&process, argv[0], nullptr, nullptr, argv.data(), environ);", true},
        {"std::system(command.c_str());", true},
        {"FILE *output = popen(command, \"r\");", true},
        {"execvp(argv[0], argv);", true},
        {"char *made = mkdtemp(&pattern[0]);", true},
        {"int fd = mkstemps(pattern, 4);", true},
        {"int fd = shm_open(name, O_RDWR | O_CREAT, 0600);", true},
        {"void *library = dlopen(path, RTLD_NOW);", true},
        {"::mkdirat(folder, name, 0700);", true},
        {"::fchmodat(folder, name, 0600, 0);", true},
        {"::linkat(folder, a, folder, b, 0);", true},
        {"::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW);", true},
        {"::readlinkat(folder, name, buffer, sizeof buffer);", true},
        {"syscall(SYS_openat, AT_FDCWD, name, O_RDONLY);", true},
        {"fs::create_directories(folder);", true},
        {"fs::create_hard_link(a, b);", true},
        {"std::filesystem::copy_symlink(a, b);", true},
        {"namespace files = std::filesystem;\nbool f(const files::path &p) { return files::exists(p); }", true},
        {"using namespace std::filesystem;\nvoid f(const path &p) { create_directories(p); }", true},
        {"for (const auto &entry : fs::directory_iterator(folder)) {}", true},
        {"xercesc::URLInputSource source(url);", true},
        {"const fs::path parent = fs::path(name).parent_path();", false},
        {"catch (const fs::filesystem_error &error) {}", false},
        {"CSystemTestController &CTestCase::systemTestController()", false},
        {"m_process.system(1); runner->execute(name);", false},
        {"namespace files = std::filesystem;\nfiles::path p = files::path(name) / \"x\";", false},
        {"int fd = ::shm_opened(name);", false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.code);
        // Only whether something is found is compared here. Which kind and which line a finding
        // names is checked in the next test.
        EXPECT_EQ(c.isRaw, !rawCallsIn(c.code).empty());
    }
}

// A call is told on its own line, also after another statement on the
// same line and at the start of a statement's second line.
TEST(FileDoorsTest, TheScanNamesTheLineOfEachCall)
{
    EXPECT_EQ((std::vector<std::string>{"1: " + std::string(kinds::KIND_OPEN),
                                        "3: " + std::string(kinds::KIND_PROCESS)}),
              rawCallsIn("check(); ::open(a, O_RDONLY);\nint b =\nstd::system(c);"));
}

// Each entry of the allow-list is used by the scan that saw used: a door
// for something, any other file for each kind it lists. An entry that
// allows what no longer happens goes from the list. A header has no object
// of its own: what its inline code does shows in the objects of the files
// that include it, so only the text's scan answers for it.
void expectEveryEntryUsed(const std::set<std::pair<std::string, std::string>> &used, const char *scan,
                          bool headersToo)
{
    for (const SAllowed &entry : allowed()) {
        if (!headersToo && fs::path(entry.file).extension() == ".h")
            continue;
        // For a door a single finding of any kind is enough, as its entry names no kinds that
        // could be checked one by one.
        if (entry.kinds.empty()) {
            EXPECT_TRUE(std::any_of(used.begin(), used.end(),
                                    [&](const auto &each) { return each.first == entry.file; }))
                << scan << ": " << entry.file << " is allowed to go to files but goes to none";
        }
        // Each listed kind must have been seen in that very file. The findings are in a set, so
        // the count is 1 for a kind however often the file uses it.
        for (const std::string &kind : entry.kinds)
            EXPECT_EQ(1u, used.count({entry.file, kind})) << scan << ": " << entry.file << " is allowed " << kind
                                                          << " but has none";
    }
}

// Outside the doors nothing in the system opens, makes, renames or removes
// a file by its name, looks a name up, starts a program, loads a library or
// opens a shared-memory object by name, but where the allow-list says why.
TEST(FileDoorsTest, NoSourceGoesToAFileAroundTheDoors)
{
    std::set<std::pair<std::string, std::string>> used;
    // Each finding has the form "line: kind", so the kind is what follows the first colon and
    // blank. What the allow-list does not cover becomes a failure that names the file and the
    // line, and the loop goes on, so that one run shows all of them.
    for (const fs::path &source : sourcesUnder("src")) {
        const std::string name = inRepository(source);
        for (const std::string &call : rawCallsIn(readSource(source))) {
            const std::string kind = call.substr(call.find(": ") + 2);
            // An allowed finding is not just dropped. It is remembered for the check at the end,
            // which fails on entries that no finding has needed.
            if (isAllowed(name, kind))
                used.insert({name, kind});
            else
                ADD_FAILURE() << name << ":" << call;
        }
    }
    expectEveryEntryUsed(used, "the text", true);
}

// Handed over together with the probes, so that each of them can be as short as one function. It
// has to include what any probe uses, and it declares environ for the one that calls posix_spawnp.
// A probe for a function from another header needs that header here.
const char PROBE_PREAMBLE[] = R"(#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
extern char **environ;
)";

// Each kind of call in the shapes that a reading of the text misses, and
// look-alikes that are no way to a file.
const std::vector<kinds::SProbe> &probes()
{
    // Each row gives a title, a piece of code and the one kind that the scan must report for it. A
    // null pointer as the kind marks a look-alike in which nothing may be found, such as the
    // algorithm remove or a class's own open. Several shapes here, like a pointer to open or a
    // call hidden in a macro, are ones that only the compiled code gives away.
    static const std::vector<kinds::SProbe> all = {
        {"two statements on a line",
         "int probe(const std::string &name) { int a = 1; int fd = ::open(name.c_str(), O_RDONLY); return a + fd; }",
         kinds::KIND_OPEN},
        {"a call over three lines",
         "int probe(const char *name, int more)\n{\n    return open(name,\n        more | O_WRONLY | O_CREAT,\n"
         "        0600);\n}",
         kinds::KIND_OPEN},
        {"open with its flags in a variable", "int probe(const char *name, int flags) { return ::open(name, flags); }",
         kinds::KIND_OPEN},
        {"an unqualified open in a file whose class has its own",
         "struct Documents { int open(int flags); };\nint Documents::open(int flags) { return flags; }\n"
         "int probe(const char *name) { return open(name, O_RDONLY); }",
         kinds::KIND_OPEN},
        {"a macro",
         "#define PROBE_READ(name) std::fopen(name, \"r\")\n"
         "std::FILE *probe(const char *name) { return PROBE_READ(name); }",
         kinds::KIND_OPEN},
        {"a pointer to the function",
         "using Opener = int (*)(const char *, int, ...);\nOpener probe() { return &::open; }",
         kinds::KIND_OPEN},
        {"creat", "int probe(const char *name) { return creat(name, 0600); }", kinds::KIND_OPEN},
        {"openat", "int probe(int folder, const char *name) { return ::openat(folder, name, O_RDONLY); }",
         kinds::KIND_OPEN},
        {"opendir", "DIR *probe(const char *name) { return opendir(name); }", kinds::KIND_OPEN},
        {"mkdtemp", "char *probe(std::string &pattern) { return mkdtemp(&pattern[0]); }", kinds::KIND_TEMPORARY},
        {"mkstemps", "int probe(char *pattern) { return mkstemps(pattern, 4); }", kinds::KIND_TEMPORARY},
        {"tmpfile", "std::FILE *probe() { return std::tmpfile(); }", kinds::KIND_TEMPORARY},
        {"renameat", "int probe(int folder, const char *a, const char *b) { return renameat(folder, a, folder, b); }",
         kinds::KIND_CHANGE},
        {"unlinkat", "int probe(int folder, const char *name) { return unlinkat(folder, name, 0); }",
         kinds::KIND_CHANGE},
        {"mkdirat", "int probe(int folder, const char *name) { return mkdirat(folder, name, 0700); }",
         kinds::KIND_CHANGE},
        {"linkat", "int probe(int folder, const char *a, const char *b) { return linkat(folder, a, folder, b, 0); }",
         kinds::KIND_CHANGE},
        {"symlink", "int probe(const char *a, const char *b) { return symlink(a, b); }", kinds::KIND_CHANGE},
        {"mkfifo", "int probe(const char *name) { return mkfifo(name, 0600); }", kinds::KIND_CHANGE},
        {"an unqualified remove in a file whose class has its own",
         "struct List { void remove(int index); };\nvoid probe(const char *name) { remove(name); }",
         kinds::KIND_CHANGE},
        {"a lambda", "void probe(const char *name) { auto drop = [&] { ::unlink(name); }; drop(); }",
         kinds::KIND_CHANGE},
        {"fchmodat", "int probe(int folder, const char *name) { return fchmodat(folder, name, 0600, 0); }",
         kinds::KIND_ATTRIBUTES},
        {"truncate", "int probe(const char *name) { return truncate(name, 0); }", kinds::KIND_ATTRIBUTES},
        {"utimensat", "int probe(int folder, const char *name) { return utimensat(folder, name, nullptr, 0); }",
         kinds::KIND_ATTRIBUTES},
        {"fstatat", "int probe(int folder, const char *name, struct stat *info) { return fstatat(folder, name, "
         "info, 0); }",
         kinds::KIND_LOOKUP},
        {"faccessat", "int probe(int folder, const char *name) { return faccessat(folder, name, R_OK, 0); }",
         kinds::KIND_LOOKUP},
        {"realpath", "bool probe(const char *name) { char resolved[4096]; return realpath(name, resolved) != "
         "nullptr; }",
         kinds::KIND_LOOKUP},
        {"readlinkat",
         "long probe(int folder, const char *name) { char target[64]; return readlinkat(folder, name, target, "
         "sizeof target); }",
         kinds::KIND_LOOKUP},
        {"posix_spawnp",
         "int probe(char **argv) { pid_t process; return posix_spawnp(&process, argv[0], nullptr, nullptr, argv, "
         "environ); }",
         kinds::KIND_PROCESS},
        {"execvp", "int probe(char **argv) { return execvp(argv[0], argv); }", kinds::KIND_PROCESS},
        {"std::system", "int probe(const std::string &command) { return std::system(command.c_str()); }",
         kinds::KIND_PROCESS},
        {"popen", "int probe(const char *command) { std::FILE *output = popen(command, \"r\"); return "
         "pclose(output); }",
         kinds::KIND_PROCESS},
        {"dlopen", "void *probe(const char *name) { return dlopen(name, RTLD_NOW); }", kinds::KIND_LIBRARY},
        {"shm_open", "int probe(const char *name) { return shm_open(name, O_RDWR | O_CREAT, 0600); }",
         kinds::KIND_SHARED},
        {"sem_open", "sem_t *probe(const char *name) { return sem_open(name, 0); }", kinds::KIND_SHARED},
        {"syscall", "long probe(const char *name) { return syscall(SYS_openat, AT_FDCWD, name, O_RDONLY); }",
         kinds::KIND_SYSCALL},
        {"an input stream", "bool probe(const std::string &name) { std::ifstream in(name); return in.good(); }",
         kinds::KIND_STREAM},
        {"an output stream opened later",
         "void probe(const std::string &name) { std::ofstream out; out.open(name); out << 1; }", kinds::KIND_STREAM},
        {"a stream made by the library's templates",
         "std::shared_ptr<std::fstream> probe(const std::string &name) { return "
         "std::make_shared<std::fstream>(name); }",
         kinds::KIND_STREAM},
        {"another alias of std::filesystem",
         "namespace files = std::filesystem;\nbool probe(const std::string &name) { return "
         "files::create_directories(name); }",
         kinds::KIND_FILESYSTEM},
        {"std::filesystem used unqualified",
         "using namespace std::filesystem;\nvoid probe(const path &a, const path &b) { create_hard_link(a, b); }",
         kinds::KIND_FILESYSTEM},
        {"copy_symlink",
         "void probe(const std::string &a, const std::string &b) { std::filesystem::copy_symlink(a, b); }",
         kinds::KIND_FILESYSTEM},
        {"a look-up of std::filesystem",
         "bool probe(const std::string &name) { return std::filesystem::exists(name); }",
         kinds::KIND_FILESYSTEM},
        {"a folder's listing",
         "int probe(const std::string &name)\n{\n    int n = 0;\n"
         "    for (const auto &entry : std::filesystem::directory_iterator(name))\n"
         "        n += entry.is_regular_file();\n    return n;\n}",
         kinds::KIND_FILESYSTEM},
        {"a file of the XML library",
         "xercesc::InputSource *probe(const XMLCh *name) { return new xercesc::LocalFileInputSource(name); }",
         kinds::KIND_XML},
        {"another class's open", "struct Door { bool open(const std::string &name); };\n"
                                 "bool probe(Door &door, const std::string &name) { return door.open(name); }",
         nullptr},
        {"the class's own open, unqualified",
         "struct Documents { int open(int flags); int reopen(); };\nint Documents::reopen() { return open(1); }",
         nullptr},
        {"the algorithm remove",
         "void probe(std::vector<int> &v) { v.erase(std::remove(v.begin(), v.end(), 1), v.end()); }", nullptr},
        {"calls on a descriptor",
         "int probe(int fd) { struct stat info; ::fchmod(fd, 0600); return ::fstat(fd, &info); }", nullptr},
        {"names of std::filesystem",
         "std::string probe(const std::string &name) { return std::filesystem::path(name).parent_path().string(); }",
         nullptr},
        {"an error of std::filesystem",
         "int probe(void (*f)()) { try { f(); } catch (const std::filesystem::filesystem_error &) { return 1; } "
         "return 0; }",
         nullptr},
        {"a string stream", "std::string probe(int n) { std::ostringstream text; text << n; return text.str(); }",
         nullptr},
    };
    return all;
}

// The scan reports each kind of call in each probe as the libraries'
// compiler resolved it, unoptimised and with the C library's checking
// variants too; and none in a look-alike.
TEST(FileDoorsTest, TheObjectScanReportsEveryKindOfCall)
{
    testsupport::CDeadline deadline("the probes' compilation", std::chrono::seconds(600));
    CScratchFolder folder;
    const kinds::SSetup setup = kinds::setupOf(VELM_OBJECT_SCAN);
    // The first index of the answer is the variant of the compilation, the second the probe, in
    // the order of the table.
    const auto found = kinds::probeKinds(setup, folder.path(), PROBE_PREAMBLE, probes());
    for (size_t v = 0; v < found.size(); ++v) {
        for (size_t k = 0; k < probes().size(); ++k) {
            SCOPED_TRACE(std::string(probes()[k].m_pszWhat) + ", variant " + std::to_string(v));
            // Stays empty for a look-alike, so anything found in one of those is a failure.
            std::set<std::string> expected;
            if (probes()[k].m_pszKind != nullptr)
                expected.insert(probes()[k].m_pszKind);
            // The sets must be equal. A kind that was missed fails, and so does a second kind
            // reported beside the right one.
            EXPECT_EQ(expected, found[v][k]);
        }
    }
}

// What the compiler made of every source below src/ goes to no file by name
// outside the doors, but where the allow-list says why.
TEST(FileDoorsTest, NoObjectGoesToAFileAroundTheDoors)
{
    const kinds::SSetup setup = kinds::setupOf(VELM_OBJECT_SCAN);
    std::set<std::string> compiled;
    for (const kinds::SObject &object : setup.m_objects) {
        // A finding is judged by the name of its source, so each object has to lead back to a file
        // that exists. Without that there would be nothing to look up in the allow-list.
        EXPECT_TRUE(fs::is_regular_file(object.m_strSource)) << object.m_strObject << " has no source we know of";
        compiled.insert(inRepository(object.m_strSource));
    }
    for (const fs::path &source : sourcesUnder("src")) {
        if (source.extension() != ".h") {
            // The check in the other direction: a source that is compiled into no library has no
            // object, and the scan would pass over it in silence. Headers are left out, as they
            // have no object of their own.
            EXPECT_EQ(1u, compiled.count(inRepository(source)))
                << inRepository(source) << " is compiled into no library";
        }
    }
    std::set<std::pair<std::string, std::string>> used;
    for (const kinds::SFinding &finding : kinds::findingsOf(setup)) {
        const std::string name = inRepository(finding.m_strSource);
        // Judged by the same rule as the text scan. The message gives the symbol and where it was
        // called from instead of a line, since that is what an object can tell.
        if (isAllowed(name, finding.m_strKind))
            used.insert({name, finding.m_strKind});
        else
            ADD_FAILURE() << name << ": " << finding.m_strKind << ": " << finding.m_strSymbol << " in "
                          << finding.m_strFrom;
    }
    expectEveryEntryUsed(used, "the objects", false);
}

// The classes that use a door: the folder under src/ and the name of their
// files up to any '_', with the door.
std::set<std::string> doorUsersInTheSources()
{
    // Works from the code with comments and strings blanked, so a class that merely mentions a
    // door in a comment is not counted as its user. A class whose code names both doors gives two
    // entries.
    std::set<std::string> users;
    const std::regex door(R"(\b(CFileReader|CFileWriter)\b)");
    for (const fs::path &source : sourcesUnder("src")) {
        // Folder creation (cpath) is a door of its own that goes through the
        // writing door, so it counts as one of the writer's users.
        if (source.stem() == "cfilereader" || source.stem() == "cfilewriter")
            continue;
        const std::string code = codeOnly(readSource(source));
        // Both door names begin with "CFile", so a file without these letters can be passed over
        // before the slower regular expression. Another class such as CFileStream gets past this
        // test but is then not matched.
        if (code.find("CFile") == std::string::npos)
            continue;
        const std::string stem = source.stem().string();
        // Files that belong to one class come together under one name. A source split into parts,
        // say results/ctestbench_a.cpp and results/ctestbench_b.cpp, gives "results/ctestbench"
        // for each, as do the header and the source. Without an underscore the whole stem is
        // taken.
        const std::string user = source.parent_path().filename().string() + "/" + stem.substr(0, stem.find('_'));
        for (std::sregex_iterator it(code.begin(), code.end(), door), end; it != end; ++it)
            users.insert(user + ": " + (*it)[1].str());
    }
    return users;
}

// The sets have to be equal, so this fails in both directions: for a class that begins to use a
// door without a row, and for a row whose class no longer uses it.
TEST(FileDoorsTest, EveryClassThatUsesADoorHasARow)
{
    std::set<std::string> rows;
    for (const SDoorUser &user : doorUsers())
        rows.insert(user.user);
    EXPECT_EQ(doorUsersInTheSources(), rows);
}

TEST(FileDoorsTest, EveryClassRefusesAPipeThroughItsDoor)
{
    testsupport::CDeadline deadline("the classes' calls on pipes", std::chrono::seconds(600));
    for (const SDoorUser &user : doorUsers()) {
        SCOPED_TRACE(user.user);
        // Each row gets a folder and a pipe of its own, so what one class leaves behind cannot
        // change how the next one ends.
        CScratchFolder folder;
        const std::string pipe = folder.file("pipe");
        ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
        std::string expected = user.outcome;
        // One replacement is enough, as no outcome in doorUsers contains "<pipe>" more than once.
        // The number 6 is the length of that mark.
        const size_t at = expected.find("<pipe>");
        if (at != std::string::npos)
            expected.replace(at, 6, pipe);
        {
            // The scope ends the world, with its connection and its simulator, before the pipe is
            // examined and the folders of the row are removed.
            CRowWorld world(pipe);
            EXPECT_EQ(expected, user.run(world));
        }
        struct stat info;
        // lstat looks at the name itself and does not follow a link. A class that replaced the
        // pipe by a regular file or a link, instead of refusing it, is found out here even if it
        // reported the right failure.
        ASSERT_EQ(0, ::lstat(pipe.c_str(), &info));
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        // Only the row for core/cduvalinkclient makes these two folders. For the other rows there
        // is nothing to remove, which remove_all accepts without an error.
        fs::remove_all(folder.path() + "/library");
        fs::remove_all(folder.path() + "/appdata");
    }
}

// ---- a link in the folder part of a name ----

struct SFolderLinkRow {
    // A class that writes through the writing door, as doorUsers names it.
    const char *user;
    // Runs the class on target, a name whose folder part is a link: how it
    // ended.
    std::function<std::string(CRowWorld &, const std::string &target)> run;
    // How it must end; "<target>" stands for the name, "<link>" for the
    // link.
    std::string outcome;
};

// The same writers as in doorUsers, but here the last part of the name is an ordinary file and the
// trouble lies in the folder before it. Where a class can save in two ways, the row runs both and
// joins the outcomes by " / ", so that neither way can be the one that follows the link.
const std::vector<SFolderLinkRow> &folderLinkRows()
{
    static const std::vector<SFolderLinkRow> rows = {
        {"controllers/cremotefilecontroller: CFileWriter",
         [](CRowWorld &w, const std::string &target) {
             w.file("there.txt", "on the host");
             return outcomeOf([&] { CRemoteFileController(w.connection()).readFromRemote("there.txt", target); });
         },
         "IOException: Cannot open local file for writing in velm::CRemoteFileController::readFromRemote()."},
        {"core/clogger: CFileWriter",
         [](CRowWorld &, const std::string &target) { return outcomeOf([&] { CLogger(target, CLogger::PYTHON); }); },
         "IOException: Can not open log file: <target>"},
        {"core/cpath: CFileWriter",
         [](CRowWorld &, const std::string &target) {
             // This class makes folders and not files, so the last part of the name is replaced:
             // "<link>/victim" becomes "<link>/made". The folder must not come into being on the
             // other side of the link.
             return outcomeOf([&] { CPath::createDir(target.substr(0, target.rfind('/')) + "/made"); });
         },
         "std: filesystem error: cannot create directories: Permission denied [<link>/made] [<link>]: "},
        {"results/csourcecodefile: CFileWriter",
         [](CRowWorld &w, const std::string &target) {
             CSourceCodeFile file;
             CTestBenchSPtr bench = file.load(w.file("a.c", "int a;\n/*# - id: a */\n"));
             return outcomeOf([&] { file.saveAs(target, bench, true); });
         },
         "IOException: Can't write source file!"},
        {"results/ctestbench: CFileWriter",
         [](CRowWorld &w, const std::string &target) {
             // The way through the report is tried in addition to the two plain saves. It has a
             // configuration of its own, with an ordinary file as the specification and only the
             // output file behind the link.
             auto config = std::make_shared<CTestReportConfig>();
             config->setYspecFileName(w.file("tests.yaml", "id: t\n"));
             config->setOutputFormat(CTestReportConfig::FMT_YAML);
             config->setFileName(target);
             // The report's folder is made first: the refusal names the link.
             const SFailure report =
                 failureOf([&] { CTestBench::saveYAML(std::make_shared<CTestReportContainer>(), config); });
             std::string link;
             // Picks the two items of the failure's data that tell a user what is wrong, and
             // appends them to the message in the form " (link=..., owner=...)". If the failure
             // carried neither, the text would stay empty and the comparison with the expected
             // outcome would fail.
             for (const std::string &item : report.data)
                 if (item.compare(0, 5, "link=") == 0 || item.compare(0, 6, "owner=") == 0)
                     link += (link.empty() ? " (" : ", ") + item;
             if (!link.empty())
                 link += ")";
             // Three outcomes in one text: the plain save, the save with its second argument set,
             // and the report. All of them must be refused, though the report fails earlier, at
             // making its folder.
             return outcomeOf([&] { CTestBench().save(target); }) + " / " +
                    outcomeOf([&] { CTestBench().save(target, true); }) + " / " + report.kind + ": " +
                    report.message + link;
         },
         "SystemException: Can not open file for writing! / SystemException: Can not open file for writing! / "
         "IOException: Can not create directory! (link=<link>, owner=nobody (uid 65534))"},
        {"testspec/ctestspecification: CFileWriter",
         [](CRowWorld &, const std::string &target) {
             // Saves with and without the second argument, and both must end in the same refusal.
             return outcomeOf([&] { CTestSpecification().save(target); }) + " / " +
                    outcomeOf([&] { CTestSpecification().save(target, true); });
         },
         "SystemException: Can not open file to save test specification! / SystemException: Can not open file to "
         "save test specification!"},
        {"yaml/cfilestream: CFileWriter",
         [](CRowWorld &, const std::string &target) {
             return outcomeOf([&] { CFileStream stream(target); }) + " / " +
                    outcomeOf([&] { CFileStream stream(target, true); });
         },
         "IOException: Can not open file for writing! / IOException: Can not open file for writing!"},
    };
    return rows;
}

// Keeps this table complete in the same way as the one for pipes, but only for the classes that
// write. A class that starts to use the writing door needs a row in both tables.
TEST(FileDoorsTest, EveryClassThatWritesHasAFolderLinkRow)
{
    std::set<std::string> writers;
    for (const std::string &user : doorUsersInTheSources())
        if (user.find(": CFileWriter") != std::string::npos)
            writers.insert(user);
    std::set<std::string> rows;
    for (const SFolderLinkRow &row : folderLinkRows())
        rows.insert(row.user);
    EXPECT_EQ(writers, rows);
}

// Gives the type and the permissions of the name itself, not of what a link leads to. The answer 0
// for a name that cannot be looked up equals no real file's mode, so a victim that has vanished
// fails the comparison as well.
mode_t linkedModeOf(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The folders in which the user nobody plants a link to a private folder of
// this process: a sticky one that everyone may write, where the kernel's
// rule holds, a folder of nobody's own (0755), and one that everyone may
// write without the sticky bit. Each is made at folder; false when it could
// not be.
struct SPlantRow {
    const char *name;
    std::function<bool(const std::string &folder)> make;
};

// The last row sets the mode again after mkdir because the process's umask takes bits away from
// the mode given there: with a umask of 022 a folder asked for with 0777 would get 0755, and
// nobody could plant nothing in it.
const SPlantRow PLANT_ROWS[] = {
    {"a sticky folder that everyone may write", testsupport::makeSharedFolder},
    {"a folder of the other user's own",
     [](const std::string &folder) {
         // The folder is made by this process and then given away, which only root may do. With
         // 0755 its new owner alone, apart from root, can add names to it.
         return ::mkdir(folder.c_str(), 0755) == 0 &&
                ::chown(folder.c_str(), testsupport::NOBODY_ID, testsupport::NOBODY_ID) == 0;
     }},
    {"a folder that everyone may write, not sticky",
     [](const std::string &folder) { return ::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 0777) == 0; }},
};

// Every writer refuses a name whose folder part goes through the planted
// link, wherever it was planted, and the file of that name in the private
// folder stays as it was. The writers follow such a link only by hand: the
// kernel's own rule may be off, and holds in sticky folders only.
TEST(FileDoorsTest, EveryWriterRefusesALinkThatAnotherUserPlantedInTheFolderPart)
{
    // Without root's rights neither the folders nor the link can be given to another user, so
    // there is nothing to test and the run is marked as skipped, not as passed.
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can plant a link as another user";
    testsupport::CDeadline deadline("the writers' calls through a planted link", std::chrono::seconds(600));
    for (const SPlantRow &plant : PLANT_ROWS) {
        SCOPED_TRACE(plant.name);
        for (const SFolderLinkRow &row : folderLinkRows()) {
            SCOPED_TRACE(row.user);
            // Every pair of a planted folder and a writer starts from a new tree, 3 times 7 runs
            // in all. A file changed by one writer would otherwise be blamed on the next.
            CScratchFolder top;
            const std::string privateFolder = top.file("private");
            // The folder is closed to the user nobody, but this process can enter it. A writer
            // that followed the link would therefore get through to the victim, which is what
            // makes the refusal worth testing.
            ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
            const std::string victim = privateFolder + "/victim";
            writeFile(victim, "victim's own\n");
            // Sets the exact mode whatever the umask is, because the mode is compared at the end.
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
            const std::string shared = top.file("shared");
            ASSERT_TRUE(plant.make(shared));
            // The order counts: the shared folder has to be there before the link can be planted
            // in it. From then on shared/d/victim is another name for private/victim.
            ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "d", privateFolder));
            const std::string link = shared + "/d";
            const std::string target = link + "/victim";

            std::string outcome;
            {
                // The scope ends the connection and the simulator before the folders are examined,
                // so nothing is still at work on them.
                CRowWorld world(target);
                outcome = row.run(world, target);
            }
            std::string expected = row.outcome;
            const std::pair<std::string, std::string> standsFor[] = {{"<target>", target}, {"<link>", link}};
            // Every occurrence is replaced, since the outcome for core/cpath contains the link
            // twice. The search goes on behind the text just put in, so that text is never
            // searched itself and the loop comes to an end.
            for (const auto &stands : standsFor) {
                for (size_t at = expected.find(stands.first); at != std::string::npos;
                     at = expected.find(stands.first, at + stands.second.size()))
                    expected.replace(at, stands.first.size(), stands.second);
            }
            EXPECT_EQ(expected, outcome);
            // A correct failure message alone is not enough. The victim must have its content,
            // type and mode as before, and neither folder may hold a new name, which also catches
            // a writer that left a temporary file or a folder behind before it refused.
            EXPECT_EQ("victim's own\n", testsupport::readFile(victim));
            EXPECT_EQ(mode_t(S_IFREG | 0600), linkedModeOf(victim));
            EXPECT_EQ(std::vector<std::string>{"victim"}, CScratchFolder::namesIn(privateFolder));
            EXPECT_EQ(std::vector<std::string>{"d"}, CScratchFolder::namesIn(shared));
            // Taken down from the inside out, because rmdir removes only an empty folder: the
            // victim has to go before the private folder it is in.
            testsupport::removeSharedFolder(shared, "d");
            std::remove(victim.c_str());
            ::rmdir(privateFolder.c_str());
        }
    }
}

} // namespace
} // namespace velm
