// The system reads and writes files through two doors only, CFileReader and
// CFileWriter. A scan of the sources fails on any other way to a file by its
// name, and every class that uses a door has a row here that runs it on a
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
    explicit CRowWorld(const std::string &pipe) : m_pipe(pipe) {}

    const std::string &pipe() const { return m_pipe; }
    std::string file(const std::string &name, const std::string &text)
    {
        writeFile(m_folder.file(name), text);
        return m_folder.file(name);
    }
    ConnectionMgrSPtr connection()
    {
        if (!m_connection) {
            m_sim.reset(new test::SimControl());
            const test::SimControl::InstanceIds ide = m_sim->createInstance(m_folder.file("ws.xjrf").c_str(), "ide1");
            m_sim->setHostFolder(ide.processId, m_folder.path());
            m_connection = std::make_shared<ConnectionMgr>(m_sim->folder());
            m_connection->connect(ide.processId);
        }
        return m_connection;
    }

private:
    std::string m_pipe;
    CScratchFolder m_folder;
    std::unique_ptr<test::SimControl> m_sim;
    ConnectionMgrSPtr m_connection;
};

// How a row ended: "kind: message" of the failure, or what a call that
// answers false gave.
std::string outcomeOf(const std::function<void()> &call)
{
    const SFailure failure = failureOf(call);
    return failure.kind + ": " + failure.message;
}

struct SDoorUser {
    // The class's files (the folder under src/ and the name before any '_')
    // and the door it uses.
    const char *user;
    // Runs the class on the pipe: how it ended.
    std::function<std::string(CRowWorld &)> run;
    // How it must end; the pipe's name stands for "<pipe>".
    std::string outcome;
};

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
             return outcomeOf([&] {
                 CTraceBinaryParser parser;
                 parser.init(std::weak_ptr<CTraceData>(), std::make_shared<CTraceBinExportFormat>());
                 parser.open(w.pipe());
             });
         },
         "IOException: Can not open trace binary export file!"},
        {"controllers/caddresscontroller: CFileReader",
         [](CRowWorld &w) {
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
             const std::string library = (folder / "library").string();
             fs::create_directory(library);
             const std::string log = (folder / "appdata/Brenmor/Corvane").string();
             fs::create_directories(log);
             if (::mkfifo((library + "/Duvalink.dll").c_str(), 0600) != 0 ||
                 ::mkfifo((log + "/CorvaneVersionLog.log").c_str(), 0600) != 0)
                 return std::string("no pipes");
             std::string outcome;
             {
                 test::ScopedEnv path("DUVALINK_PATH", library);
                 outcome = outcomeOf([] { ConnectionMgr(); });
             }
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
             CSourceCodeFile file;
             CTestBenchSPtr bench = file.load(w.file("a.c", "int a;\n/*# - id: a */\n"));
             return outcomeOf([&] { file.saveAs(w.pipe(), bench, true); });
         },
         "IOException: Can't write source file!"},
        {"results/ctestbench: CFileReader",
         [](CRowWorld &w) {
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
    std::string code = text;
    size_t at = 0;
    auto blank = [&code](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    while (at < code.size()) {
        if (code.compare(at, 2, "//") == 0) {
            const size_t end = code.find('\n', at);
            blank(at, end);
            at = end == std::string::npos ? code.size() : end;
        } else if (code.compare(at, 2, "/*") == 0) {
            const size_t end = code.find("*/", at + 2);
            const size_t stop = end == std::string::npos ? code.size() : end + 2;
            blank(at, stop);
            at = stop;
        } else if (code[at] == 'R' && at + 1 < code.size() && code[at + 1] == '"') {
            const size_t open = code.find('(', at);
            const std::string close = ")" + code.substr(at + 2, open - at - 2) + "\"";
            const size_t end = code.find(close, open);
            const size_t stop = end == std::string::npos ? code.size() : end + close.size();
            blank(at + 2, stop - 1);
            at = stop;
        } else if (code[at] == '"' || code[at] == '\'') {
            const char quote = code[at];
            size_t end = at + 1;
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

// What counts as a way to a file by its name, each with what it catches.
struct SRawCall {
    const char *what;
    // A statement holds one of these words wherever the pattern matches it:
    // the pattern is tried only then, as most statements hold none.
    std::vector<std::string> words;
    std::regex pattern;
};

const std::vector<SRawCall> &rawCalls()
{
    static const std::vector<SRawCall> calls = {
        {"a C stream opened by name", {"open", "tmp", "mkstemp", "mkostemp", "mktemp"}, std::regex(R"((^|[^\w.>])(std::)?(fopen|freopen|tmpfile|mkstemp|mkostemp|mktemp|tmpnam)\s*\()")},
        {"a C++ file stream", {"fstream", "filebuf"}, std::regex(R"(\b(basic_)?(i|o)?fstream\b|\bfilebuf\b)")},
        {"an open or create by name", {"open", "creat"}, std::regex(R"((^|[^\w.>:])(::)?(open|open64|openat|creat)\s*\([^;]*\bO_[A-Z]+)")},
        {"an open of the system by name", {"open", "creat"},
         std::regex(R"((^|[^\w.>:])::(open|open64|openat|creat)\s*\(|(^|[^\w.>:])creat\s*\()")},
        {"a rename or removal by name", {"rename", "unlink", "rmdir", "mkfifo", "mknod", "truncate", "link"},
         std::regex(R"((^|[^\w.>:])(std::|::)?(rename|renameat|renameat2|unlink|unlinkat|rmdir|mkfifo|mknod|truncate|symlink)\s*\(|(^|[^\w.>:])::link\s*\()")},
        {"a removal of a file by name", {"remove"},
         std::regex(R"((^|[^\w.>:])(std::|::)remove\s*\(|(^|[^\w.>:])remove\s*\([^;]*c_str\s*\(\))")},
        {"a name handed to the system as a C string",
         {"stat", "access", "opendir", "chmod", "chown", "readlink", "utime", "realpath", "chdir", "mkdir"},
         std::regex(R"((^|[^\w.>:])(::)?(stat|lstat|stat64|fstatat|access|faccessat|opendir|chmod|chown|lchown|readlink|utime|utimes|utimensat|statfs|realpath|chdir|mkdir)\s*\()")},
        {"a file operation of the standard library", {"fs::", "filesystem::"},
         std::regex(R"(\b(fs|filesystem)::(remove|remove_all|rename|copy|copy_file|resize_file|permissions|create_symlink)\b)")},
        {"a file opened by the XML library", {"InputSource", "XMLURL", "openFile", "parse"},
         std::regex(R"(\b(LocalFileInputSource|URLInputSource|XMLURL)\b|XMLPlatformUtils::openFile|parse(First)?\s*\(\s*[\w.>-]*c_str\s*\(\))")},
    };
    return calls;
}

// Files that may open by name, and why.
const std::map<std::string, std::string> &allowed()
{
    static const std::map<std::string, std::string> files = {
        {"src/core/cfilereader.cpp", "the door that reads files"},
        {"src/core/cfilewriter.cpp", "the door that writes files"},
    };
    return files;
}

// Every raw call of the text: "line: what".
std::vector<std::string> rawCallsIn(const std::string &text)
{
    std::vector<std::string> found;
    const std::string code = codeOnly(text);
    size_t lineStart = 0;
    int lineNumber = 1;
    while (lineStart <= code.size()) {
        size_t lineEnd = code.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = code.size();
        // A call may go on over the next lines, up to its end.
        const size_t statementEnd = code.find(';', lineStart);
        const std::string line = code.substr(lineStart, lineEnd - lineStart);
        const std::string statement =
            code.substr(lineStart, (statementEnd == std::string::npos ? code.size() : statementEnd) - lineStart);
        for (const SRawCall &call : rawCalls()) {
            const bool isCandidate = std::any_of(call.words.begin(), call.words.end(), [&](const std::string &word) {
                return line.find(word) != std::string::npos;
            });
            std::smatch match;
            if (isCandidate && std::regex_search(statement, match, call.pattern) &&
                static_cast<size_t>(match.position(0)) < line.size())
                found.push_back(std::to_string(lineNumber) + ": " + call.what);
        }
        lineStart = lineEnd + 1;
        ++lineNumber;
    }
    return found;
}

std::vector<fs::path> sourcesUnder(const std::string &folder)
{
    std::vector<fs::path> sources;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(std::string(VELM_SOURCE_DIR) + "/" + folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".c"))
            sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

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
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.isRaw, !rawCallsIn(c.code).empty());
    }
}

// Outside the doors nothing in the system opens, makes, renames or removes
// a file by its name, nor hands a name to the system as a C string.
TEST(FileDoorsTest, NoSourceGoesToAFileAroundTheDoors)
{
    std::set<std::string> allowedSeen;
    for (const fs::path &source : sourcesUnder("src")) {
        const std::string name = inRepository(source);
        const std::vector<std::string> calls = rawCallsIn(readSource(source));
        if (allowed().count(name) != 0) {
            EXPECT_FALSE(calls.empty()) << name << " is allowed to open files but opens none";
            allowedSeen.insert(name);
            continue;
        }
        for (const std::string &call : calls)
            ADD_FAILURE() << name << ":" << call;
    }
    EXPECT_EQ(allowed().size(), allowedSeen.size());
}

// The classes that use a door: the folder under src/ and the name of their
// files up to any '_', with the door.
std::set<std::string> doorUsersInTheSources()
{
    std::set<std::string> users;
    const std::regex door(R"(\b(CFileReader|CFileWriter)\b)");
    for (const fs::path &source : sourcesUnder("src")) {
        const std::string name = inRepository(source);
        if (allowed().count(name) != 0 || source.stem() == "cfilereader" || source.stem() == "cfilewriter")
            continue;
        const std::string code = codeOnly(readSource(source));
        const std::string stem = source.stem().string();
        const std::string user = source.parent_path().filename().string() + "/" + stem.substr(0, stem.find('_'));
        for (std::sregex_iterator it(code.begin(), code.end(), door), end; it != end; ++it)
            users.insert(user + ": " + (*it)[1].str());
    }
    return users;
}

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
        CScratchFolder folder;
        const std::string pipe = folder.file("pipe");
        ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
        std::string expected = user.outcome;
        const size_t at = expected.find("<pipe>");
        if (at != std::string::npos)
            expected.replace(at, 6, pipe);
        {
            CRowWorld world(pipe);
            EXPECT_EQ(expected, user.run(world));
        }
        struct stat info;
        ASSERT_EQ(0, ::lstat(pipe.c_str(), &info));
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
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
             auto config = std::make_shared<CTestReportConfig>();
             config->setYspecFileName(w.file("tests.yaml", "id: t\n"));
             config->setOutputFormat(CTestReportConfig::FMT_YAML);
             config->setFileName(target);
             // The report's folder is made first: the refusal names the link.
             const SFailure report =
                 failureOf([&] { CTestBench::saveYAML(std::make_shared<CTestReportContainer>(), config); });
             std::string link;
             for (const std::string &item : report.data)
                 if (item.compare(0, 5, "link=") == 0)
                     link = " (" + item + ")";
             return outcomeOf([&] { CTestBench().save(target); }) + " / " +
                    outcomeOf([&] { CTestBench().save(target, true); }) + " / " + report.kind + ": " +
                    report.message + link;
         },
         "SystemException: Can not open file for writing! / SystemException: Can not open file for writing! / "
         "IOException: Can not create directory! (link=<link>)"},
        {"testspec/ctestspecification: CFileWriter",
         [](CRowWorld &, const std::string &target) {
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

mode_t linkedModeOf(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// In a sticky folder that everyone may write, the user nobody plants a link
// to a private folder of this process: every writer refuses a name whose
// folder part goes through it, as the kernel's rule for such links says,
// and the file of that name in the private folder stays as it was. The
// writers follow such a link only by hand: the kernel's own rule may be off.
TEST(FileDoorsTest, EveryWriterRefusesALinkThatAnotherUserPlantedInTheFolderPart)
{
    if (!testsupport::canActAsAnotherUser())
        GTEST_SKIP() << "only root can plant a link as another user";
    testsupport::CDeadline deadline("the writers' calls through a planted link", std::chrono::seconds(600));
    for (const SFolderLinkRow &row : folderLinkRows()) {
        SCOPED_TRACE(row.user);
        CScratchFolder top;
        const std::string privateFolder = top.file("private");
        ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
        const std::string victim = privateFolder + "/victim";
        writeFile(victim, "victim's own\n");
        ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
        const std::string shared = top.file("shared");
        ASSERT_TRUE(testsupport::makeSharedFolder(shared));
        ASSERT_TRUE(testsupport::plantLinkAsNobody(shared, "d", privateFolder));
        const std::string link = shared + "/d";
        const std::string target = link + "/victim";

        std::string outcome;
        {
            CRowWorld world(target);
            outcome = row.run(world, target);
        }
        std::string expected = row.outcome;
        const std::pair<std::string, std::string> standsFor[] = {{"<target>", target}, {"<link>", link}};
        for (const auto &stands : standsFor) {
            for (size_t at = expected.find(stands.first); at != std::string::npos;
                 at = expected.find(stands.first, at + stands.second.size()))
                expected.replace(at, stands.first.size(), stands.second);
        }
        EXPECT_EQ(expected, outcome);
        EXPECT_EQ("victim's own\n", testsupport::readFile(victim));
        EXPECT_EQ(mode_t(S_IFREG | 0600), linkedModeOf(victim));
        EXPECT_EQ(std::vector<std::string>{"victim"}, CScratchFolder::namesIn(privateFolder));
        EXPECT_EQ(std::vector<std::string>{"d"}, CScratchFolder::namesIn(shared));
        testsupport::removeSharedFolder(shared, "d");
        std::remove(victim.c_str());
        ::rmdir(privateFolder.c_str());
    }
}

} // namespace
} // namespace velm
