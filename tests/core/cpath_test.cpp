/*
 * Exercises CPath in two groups. The string helpers run on tables of inputs and touch no disk,
 * while the helpers that read or change folders run under a fixture that makes a fresh temporary
 * folder and enters it, so relative names in those tests resolve there. Windows spellings with
 * backslashes and drive letters are tested next to POSIX calls such as mkdtemp, mkfifo and
 * symlink, so both kinds of path must work on a POSIX host.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/exceptioncheck.h"
#include "../support/otheruser.h"
#include "core/cpath.h"
#include "core/iexception.h"

using velm::CPath;

// Either slash separates, and the folder loses its closing separator unless it is the root, which
// comes back as a backslash even for "/a.txt". The extension follows the last dot of the file name
// alone: "d/a.b.c" gives "a.b" and "c", while the dot in "d.x\f" belongs to the folder and yields
// no extension.
TEST(CPath, SplitPath)
{
    struct Case {
        const char *path, *folder, *fileName, *baseName, *extension;
    } cases[] = {
        {"a.txt", "", "a.txt", "a", "txt"},
        {"\\a.txt", "\\", "a.txt", "a", "txt"},
        {"/a.txt", "\\", "a.txt", "a", "txt"},
        {"C:\\dir\\sub/name", "C:\\dir\\sub", "name", "name", ""},
        {"d/a.b.c", "d", "a.b.c", "a.b", "c"},
        {"d.x\\f", "d.x", "f", "f", ""},
        {"dir\\", "dir", "", "", ""},
        {".profile", "", ".profile", "", "profile"},
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Starting from "x" makes an output that splitPath leaves untouched fail wherever the
        // table expects an empty string.
        std::string folder = "x", fileName = "x", baseName = "x", extension = "x";
        CPath::splitPath(c.path, folder, fileName, baseName, extension);
        EXPECT_EQ(c.folder, folder);
        EXPECT_EQ(c.fileName, fileName);
        EXPECT_EQ(c.baseName, baseName);
        EXPECT_EQ(c.extension, extension);
    }
}

// The text goes before the last dot of the string, and at the end when there is no dot or the only
// one is the first character. Unlike splitPath, a dot in the folder part counts too: "d.x\f" with
// "-1" becomes "d-1.x\f".
TEST(CPath, InsertBeforeExtension)
{
    struct Case {
        const char *fileName, *text, *result;
    } cases[] = {
        {"report.xml", "-stat", "report-stat.xml"},
        {".profile", "x", ".profilex"},
        {"d.x\\f", "-1", "d-1.x\\f"},
        {"noext", "_2", "noext_2"},
        {"a.b.c", "+", "a.b+.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(c.result, CPath::insertBeforeExtension(c.fileName, c.text));
    }
}

// A drive letter makes a path absolute only with a separator after the colon, so "C:work" is
// relative. One leading backslash is relative as well, whereas one leading slash or two
// backslashes are absolute.
TEST(CPath, IsRelative)
{
    struct Case {
        const char *path;
        bool isRelative;
    } cases[] = {
        {"C:\\work", false}, {"c:/work", false}, {"\\work", true},    {"C:work", true},
        {"work\\a", true},   {"/usr/lib", false}, {"\\\\srv\\share", false}, {"", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.isRelative, CPath::isRelative(c.path));
    }
}

TEST(CPath, FileUrl)
{
    EXPECT_EQ("file://C:/a b/r.html", CPath::toFileURL("C:\\a b\\r.html"));
    EXPECT_EQ("file:///tmp/r.html", CPath::toFileURL("/tmp/r.html"));
}

class CPathFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velm_cpath_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        // Symbolic links are resolved here because the tests compare whole strings with the
        // current folder as the system reports it.
        m_folder = std::filesystem::canonical(pattern).generic_string();
        m_strOldCurrent = std::filesystem::current_path().generic_string();
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        // The old folder is restored first, so the process is not left standing in a deleted
        // folder, where the next current_path() call would fail.
        std::filesystem::current_path(m_strOldCurrent);
        std::filesystem::remove_all(m_folder);
    }

    std::string m_folder;
    std::string m_strOldCurrent;
};

TEST_F(CPathFiles, CdReturnsThePreviousFolder)
{
    std::filesystem::create_directory(m_folder + "/sub");
    EXPECT_EQ(m_folder, CPath::getCurrentDir());
    EXPECT_EQ(m_folder, CPath::cd("sub"));
    EXPECT_EQ(m_folder + "/sub", CPath::getCurrentDir());
    EXPECT_EQ(m_folder + "/sub", CPath::cd(m_folder));
    EXPECT_EQ(m_folder, CPath::getCurrentDir());
    // A failed change throws and leaves the current folder as it was.
    EXPECT_THROW(CPath::cd(m_folder + "/missing"), std::filesystem::filesystem_error);
    EXPECT_EQ(m_folder, CPath::getCurrentDir());
}

TEST_F(CPathFiles, AbsoluteAndCanonicalForms)
{
    EXPECT_EQ("/base/dir/a/b.c", CPath::getAbsolutePath("a\\b.c", "/base/dir"));
    EXPECT_EQ("/abs/x.c", CPath::getAbsolutePath("/abs/x.c", "/base"));
    EXPECT_EQ("C:/abs/x.c", CPath::getAbsolutePath("C:\\abs\\x.c", "/base"));
    // A relative base is itself resolved against the current folder; "rel" need not exist.
    EXPECT_EQ(m_folder + "/rel/a.c", CPath::getAbsolutePath("a.c", "rel"));

    EXPECT_EQ(m_folder + "/b/c.txt", CPath::canonicalFromCurrentDir("a/../b/./c.txt"));
    EXPECT_EQ(m_folder + "/b/c.txt", CPath::canonicalFromCurrentDir("a\\..\\b\\.\\c.txt"));
    // getCanonicalPath drops the last component and returns the folder: "x/y/../file.txt" loses
    // "y/.." and then the file name, leaving "x".
    EXPECT_EQ(m_folder, CPath::getCanonicalPath("file.txt"));
    EXPECT_EQ(m_folder + "/x", CPath::getCanonicalPath("x/y/../file.txt"));
    EXPECT_EQ(m_folder + "/x", CPath::getCanonicalPath(m_folder + "/x/file.txt"));
}

// The reference is a file, so the climb starts at its folder: from "a/x/y" two steps up reach "a",
// then "b/c/f.txt" follows. Case matters, so "Reports" and "reports" are different folders.
TEST_F(CPathFiles, RelativePaths)
{
    struct Case {
        const char *path, *reference, *relative;
    } cases[] = {
        {"reports/r.xml", "reports/index.html", "r.xml"},
        {"data/f.yaml", "reports/index.html", "../data/f.yaml"},
        {"a/b/c/f.txt", "a/x/y/ref.txt", "../../b/c/f.txt"},
        {"a\\f.txt", "a\\b\\ref.txt", "../f.txt"},
        {"Reports/r.xml", "reports/index.html", "../Reports/r.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.relative, CPath::getRelativePath(c.path, c.reference));
    }
}

TEST_F(CPathFiles, ExistsAndCreateDir)
{
    EXPECT_FALSE(CPath::exists("n1"));
    CPath::createDir("n1\\n2/n3");
    EXPECT_TRUE(CPath::exists("n1/n2/n3"));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder + "/n1/n2/n3"));
    // Asking for a folder that already exists is no error.
    CPath::createDir("n1/n2/n3");
    CPath::createDir("t1/t2/");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder + "/t1/t2"));

    std::ofstream(m_folder + "/file") << "x";
    EXPECT_TRUE(CPath::exists("file"));
    // A file in the parent part gives filesystem_error, whereas a file at the last part gives
    // velm::IOException, as the next test shows.
    EXPECT_THROW(CPath::createDir("file/sub"), std::filesystem::filesystem_error);
}

// A name held by something that is no folder makes nothing: the caller is
// told so, not left to write into a folder that is not there.
TEST_F(CPathFiles, CreateDirOverAFileIsRefused)
{
    std::ofstream(m_folder + "/file") << "x";
    // The target is relative to the link's own folder, so it reaches the file just written.
    ASSERT_EQ(0, ::symlink("file", (m_folder + "/link").c_str()));
    ASSERT_EQ(0, ::mkfifo((m_folder + "/fifo").c_str(), 0600));
    ASSERT_EQ(0, ::mkdir((m_folder + "/d").c_str(), 0700));
    std::ofstream(m_folder + "/d/file") << "x";
    for (const char *name : {"file", "link", "fifo", "d/file", "d/../file"}) {
        SCOPED_TRACE(name);
        velm::testsupport::catchFrom([&] { CPath::createDir(name); },
                                     [&](const velm::IException &e) {
                                         EXPECT_NE(nullptr, dynamic_cast<const velm::IOException *>(&e));
                                         EXPECT_EQ(CPath::MSG_CREATE_DIR_FAILED, e.getDescription());
                                         // The error carries the name exactly as passed, so
                                         // "d/../file" is not shortened.
                                         EXPECT_EQ(name, velm::testsupport::dataItem(e, "dir"));
                                     });
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder + "/file"));
}

// Folders are made through the folder above each, as the writing door
// reaches a file: a link in a sticky folder that everyone may write that
// another user planted is not followed, wherever it stands in the name, and
// nothing is made behind it; one's own link is followed. A failure names
// the folder, the refused link and the system's error.
TEST_F(CPathFiles, CreateDirFollowsALinkOnlyUnderTheKernelsRule)
{
    struct Case {
        const char *name;
        bool isPlantedByNobody;
        const char *folder;  // below the test's folder
        // The error's code and its second path below the test's folder;
        // 0 when the folder is made, in private/.
        int error;
        // Empty when the error is expected to carry no second path.
        const char *refused;
        const char *made;
    };
    const Case cases[] = {
        {"another user's link in the folder part", true, "shared/d/new/sub", EACCES, "shared/d", nullptr},
        {"another user's link as the last part", true, "shared/d", EACCES, "shared/d", nullptr},
        {"one's own link", false, "shared/d/new/sub", 0, "", "private/new/sub"},
        {"a loop of links", false, "loop/new", ELOOP, "", nullptr},
        {"a file in the folder part", false, "private/file/new", ENOTDIR, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only this case is skipped, before anything is created, so the remaining ones still run
        // and there is nothing to clean up.
        if (c.isPlantedByNobody && !velm::testsupport::canActAsAnotherUser()) {
            std::printf("skipped without root: %s\n", c.name);
            continue;
        }
        const std::string privateFolder = m_folder + "/private";
        ASSERT_EQ(0, ::mkdir(privateFolder.c_str(), 0700));
        std::ofstream(privateFolder + "/file") << "x";
        const std::string shared = m_folder + "/shared";
        ASSERT_TRUE(velm::testsupport::makeSharedFolder(shared));
        if (c.isPlantedByNobody) {
            ASSERT_TRUE(velm::testsupport::plantLinkAsNobody(shared, "d", privateFolder));
        } else {
            ASSERT_EQ(0, ::symlink(privateFolder.c_str(), (shared + "/d").c_str()));
        }
        // The link points to itself, so resolving it can only end in ELOOP.
        ASSERT_EQ(0, ::symlink("loop", (m_folder + "/loop").c_str()));

        const std::string folder = m_folder + "/" + c.folder;
        try {
            CPath::createDir(folder);
            // Reached only when createDir did not throw, so a case that expects an error fails
            // here.
            EXPECT_EQ(0, c.error);
        } catch (const std::filesystem::filesystem_error &e) {
            EXPECT_EQ(c.error, e.code().value()) << e.what();
            EXPECT_EQ(folder, e.path1().generic_string());
            EXPECT_EQ(c.refused[0] == '\0' ? std::string() : m_folder + "/" + c.refused, e.path2().generic_string());
            EXPECT_NE(std::string::npos, std::string(e.what()).find(CPath::MSG_CREATE_DIRECTORIES)) << e.what();
        }
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(privateFolder))
            names.push_back(entry.path().lexically_relative(m_folder).generic_string());
        // Directory iteration has no fixed order, so the names are sorted before the comparison.
        std::sort(names.begin(), names.end());
        // The file written during setup is the baseline; any further name shows that a folder was
        // made behind the link.
        std::vector<std::string> expected = {"private/file"};
        if (c.made != nullptr)
            expected = {"private/file", "private/new", c.made};
        EXPECT_EQ(expected, names);
        std::filesystem::remove_all(privateFolder);
        // remove_all deletes a link itself and does not follow it. Each case starts again from
        // empty names, since mkdir and symlink fail on existing ones.
        std::filesystem::remove_all(shared);
        std::filesystem::remove(m_folder + "/loop");
    }
}
