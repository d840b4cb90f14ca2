/*
 * Checks the platform layer against the real system: path forms, environment variables, the clock,
 * error texts and shared libraries. The path tests run tables through pure text functions and
 * touch no files. The two environment tests change the same process-wide variable, so each unsets
 * it before it starts and again at its end.
 */
#include <gtest/gtest.h>

#include "platform/dynamiclibrary.h"
#include "platform/platform.h"

using namespace velm::platform;

TEST(Platform, AbsolutePathForms)
{
    // A drive needs a letter, a colon and a separator: "C:work" lacks the last and "1:\x" the
    // first. One leading slash is enough, but one leading backslash is not.
    struct Case {
        const char *path;
        bool absolute;
    } cases[] = {
        {"/usr/lib", true},   {"C:\\work", true},  {"c:/work", true},
        {"\\\\server\\share", true}, {"//server/share", true},
        {"\\work", false},    {"work/a.txt", false}, {"C:work", false},
        {"", false},          {"1:\\x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.absolute, isAbsolutePath(c.path));
    }
}

TEST(Platform, SeparatorsOfBothKinds)
{
    // Counted from 0, the backslash before d is at 5; a search for one kind alone would give 3 for
    // the slash.
    EXPECT_EQ(5u, lastSeparator("a\\b/c\\d"));
    EXPECT_EQ(std::string::npos, lastSeparator("name.txt"));
    EXPECT_EQ("C:/a/b/c.txt", toNativePath("C:\\a\\b/c.txt"));
}

// A name is found as the file system finds it while the folder is current.
TEST(Platform, ANameInAFolderIsFoundAsWithTheFolderCurrent)
{
    // A name that starts with either separator replaces the folder, although isAbsolutePath
    // refuses "\work". ".." is kept as text, and a separator ending the folder is not doubled.
    struct Case {
        const char *folder;
        const char *name;
        const char *path;
    } cases[] = {
        {"/ws", "cov.xml", "/ws/cov.xml"},
        {"/ws/", "cov.xml", "/ws/cov.xml"},
        {"/ws", "sub\\cov.xml", "/ws/sub/cov.xml"},
        {"/ws", "../up/cov.xml", "/ws/../up/cov.xml"},
        {"C:\\work\\ws\\", "cov.xml", "C:/work/ws/cov.xml"},
        {"/ws", "/tmp/cov.xml", "/tmp/cov.xml"},
        {"/ws", "\\tmp\\cov.xml", "/tmp/cov.xml"},
        {"/ws", "\\\\server\\share\\cov.xml", "//server/share/cov.xml"},
        // A drive letter is no root here: the name stays below the folder.
        {"/ws", "C:\\cov.xml", "/ws/C:/cov.xml"},
        {"ws", "cov.xml", "ws/cov.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        EXPECT_EQ(c.path, pathInFolder(c.folder, c.name));
    }
}

TEST(Platform, EnvironmentSetAndUnset)
{
    const std::string name = "VELM_PLATFORM_TEST_VAR";
    std::string value;
    unsetEnv(name);
    EXPECT_FALSE(getEnv(name, value));
    // A variable set to nothing still exists. The two-argument getEnv tells this by its result;
    // the other form gives "" for both.
    setEnv(name, "");
    EXPECT_TRUE(getEnv(name, value));
    EXPECT_EQ("", value);
    setEnv(name, "x y");
    EXPECT_EQ("x y", getEnv(name));
    unsetEnv(name);
    EXPECT_EQ("", getEnv(name));
}

TEST(Platform, TickCounterIsMonotonicAndSleepWaits)
{
    const uint64_t before = monotonicMs();
    sleepMs(20);
    const uint64_t after = monotonicMs();
    // There is no upper bound, since a busy machine may wake the test late.
    EXPECT_GE(after - before, 20u);
    // The tick counter is the same clock, truncated to 32 bits.
    EXPECT_LE(static_cast<DWORD>(after), getTickCount() + 0u);
}

TEST(Platform, ErrnoTextIsTheSystemsText)
{
    EXPECT_EQ("No such file or directory", errnoText(2));
}

TEST(Platform, LibraryThatIsNotThereReportsTheLoaderText)
{
    DynamicLibrary library;
    // After a failed open the object can still be asked: it is not open, names the path in its
    // error and finds no symbol.
    EXPECT_FALSE(library.open("/nonexistent/Duvalink.dll"));
    EXPECT_FALSE(library.isOpen());
    EXPECT_NE(std::string::npos, library.lastError().find("/nonexistent/Duvalink.dll"));
    EXPECT_EQ(nullptr, library.symbol("Duvalink_CreateObject"));
}

TEST(Platform, LibraryExportsAreFoundByName)
{
    DynamicLibrary library;
    // A bare name leaves the search to the system's loader.
    ASSERT_TRUE(library.open("libm.so.6")) << library.lastError();
    EXPECT_NE(nullptr, library.symbol("cos"));
    EXPECT_EQ(nullptr, library.symbol("no_such_export_here"));
    library.close();
    EXPECT_FALSE(library.isOpen());
}

// A NUL would end the text where the system takes it, and the call would act
// on its first part: such a text is never handed over.
TEST(Platform, TextsHoldingANulNeverReachTheSystem)
{
    using namespace std::string_literals;
    const std::string name = "VELM_PLATFORM_TEST_VAR";
    unsetEnv(name);
    // A known value, so that a call acting on the cut name would show.
    EXPECT_TRUE(setEnv(name, "kept"));
    std::string value;
    // The s suffix keeps the NUL, which a plain literal would drop. Cut at its NUL, each of the
    // first two names is the variable itself.
    for (const std::string &nulName : {name + "\0"s, name + "\0X"s, "\0"s + name}) {
        SCOPED_TRACE(nulName.size());
        EXPECT_FALSE(getEnv(nulName, value));
        EXPECT_FALSE(setEnv(nulName, "other"));
        unsetEnv(nulName);
        EXPECT_EQ("kept", getEnv(name));
    }
    for (const std::string &nulValue : {"other\0"s, "\0other"s, "oth\0er"s}) {
        EXPECT_FALSE(setEnv(name, nulValue));
        EXPECT_EQ("kept", getEnv(name));
    }
    // The system splits an entry at its first "=", so this name would set A to "B=x".
    EXPECT_FALSE(setEnv("A=B", "x"));
    unsetEnv(name);

    // Cut at the NUL, both paths name a library that the loader does find, so an unchecked open
    // would succeed.
    for (const std::string &path : {"libm.so.6\0"s, "libm.so.6\0.other"s}) {
        DynamicLibrary library;
        EXPECT_FALSE(library.open(path));
        EXPECT_FALSE(library.isOpen());
        EXPECT_EQ("A path must not hold a NUL character!", library.lastError());
    }
    EXPECT_TRUE(holdsNul("\0"s));
    EXPECT_FALSE(holdsNul("libm.so.6"));
}
