/*
 * Tests how CUtil joins and splits qualified symbol names such as "main.c#"counter,,app.elf, made
 * of a module, a symbol with an optional signature, and a download file after two commas.
 * getQualifiedName builds the text and parseQualifiedFuncName takes it apart into four output
 * strings. The tests fill those strings with old values first, so a part that was not written
 * shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cutil.h"
#include "core/iexception.h"

using velm::CUtil;

TEST(CUtilQualifiedNames, PatternsAreTheDocumentedTexts)
{
    EXPECT_EQ(144u, CUtil::g_qualifiedFuncNamePattern.size());
    EXPECT_EQ(144u, CUtil::g_qualifiedVarNamePattern.size());
    // In this opening piece the third parenthesis encloses the module without its quotes and hash,
    // which is why MODULE_GRP_IDX is 3. A group added before it would shift the indexes.
    EXPECT_EQ(0u, CUtil::g_qualifiedFuncNamePattern.find(R"RE(("?(([-\w+=()^%$@!~`'\[\]{};,\.\/\\:<>]+)"?#)?)RE"));
    // A variable has no signature, but the empty groups still take up numbers in the pattern.
    EXPECT_NE(std::string::npos, CUtil::g_qualifiedVarNamePattern.find(R"RE(([-\w:~<> \[\]\.\*\(\)]+)(())?)RE"));
    EXPECT_EQ(3, CUtil::MODULE_GRP_IDX);
    EXPECT_EQ(7, CUtil::SYM_NAME_GRP_IDX);
    EXPECT_EQ(8, CUtil::SIGNATURE_GRP_IDX);
    EXPECT_EQ(11, CUtil::DOWNLOAD_FILE_GRP_IDX);
}

TEST(CUtilQualifiedNames, Building)
{
    struct Case {
        const char *module;
        const char *symbol;
        const char *downloadFile;
        const char *qualified;
    } cases[] = {
        {"", "counter", "", "counter"},
        {"", "counter", "app.elf", "counter,,app.elf"},
        {"src\\main.c", "counter", "", "\"main.c#\"counter"},
        {"src/lib/util.c", "f", "boot.elf", "\"util.c#\"f,,boot.elf"},
        {"main.c", "counter", "", "\"main.c#\"counter"},
        {"other.c", "\"main.c#\"counter", "", "\"main.c#\"counter"},
        {"other.c", "\"main.c#\"counter", "x.elf", "\"main.c#\"counter,,x.elf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qualified);
        // Folders are cut from the module at either kind of slash. A symbol that already carries a
        // module keeps it, so "other.c" is ignored there. An empty module or download file leaves
        // out its separator too.
        EXPECT_EQ(c.qualified, CUtil::getQualifiedName(c.module, c.symbol, c.downloadFile));
    }
}

TEST(CUtilQualifiedNames, Splitting)
{
    struct Case {
        const char *qualified;
        const char *module;
        const char *symbol;
        const char *signature;
        const char *downloadFile;
    } cases[] = {
        {"main", "", "main", "", ""},
        {"main(int)", "", "main", "(int)", ""},
        {"\"main.c#\"counter,,app.elf", "main.c", "counter", "", "app.elf"},
        {"main.c#counter", "main.c", "counter", "", ""},
        {"\"src\\main.c\"#init(void),,boot.elf", "src\\main.c", "init", "(void)", "boot.elf"},
        {"\"m.c#f(int)##local\"", "m.c", "local", "", ""},
        {"ns::Cls::operator=(const Cls&)", "", "ns::Cls::operator=", "(const Cls&)", ""},
        {"arr[3]", "", "arr[3]", "", ""},
        {"f,,dl-1.0(x).elf", "", "f", "", "dl-1.0(x).elf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qualified);
        std::string module = "stale", symbol = "stale", signature = "stale", downloadFile = "stale";
        // The closing quote may stand before the hash or after it, or at the end of the name. In
        // "m.c#f(int)##local" the function between the hashes is dropped, and parentheses after
        // the two commas belong to the file name.
        CUtil::parseQualifiedFuncName(c.qualified, module, symbol, signature, downloadFile);
        EXPECT_EQ(c.module, module);
        EXPECT_EQ(c.symbol, symbol);
        EXPECT_EQ(c.signature, signature);
        EXPECT_EQ(c.downloadFile, downloadFile);
    }
}

TEST(CUtilQualifiedNames, BuildThenSplitGivesThePartsBack)
{
    // Only the file name of the module survives the round trip, because building removes the
    // folders; splitting alone would keep them.
    std::string qualified = CUtil::getQualifiedName("C:\\proj\\src\\adc.c", "readChannel", "app.elf");
    std::string module, symbol, signature, downloadFile;
    CUtil::parseQualifiedFuncName(qualified, module, symbol, signature, downloadFile);
    EXPECT_EQ("adc.c", module);
    EXPECT_EQ("readChannel", symbol);
    EXPECT_EQ("", signature);
    EXPECT_EQ("app.elf", downloadFile);
}

TEST(CUtilQualifiedNames, EmptyNameGivesEmptyParts)
{
    std::string module = "m", symbol = "s", signature = "g", downloadFile = "d";
    // Empty text is accepted and clears all parts, while a lone line end is refused in the next
    // test.
    CUtil::parseQualifiedFuncName("", module, symbol, signature, downloadFile);
    EXPECT_EQ("", module);
    EXPECT_EQ("", symbol);
    EXPECT_EQ("", signature);
    EXPECT_EQ("", downloadFile);
}

TEST(CUtilQualifiedNames, InvalidNamesThrowAndLeaveThePartsCleared)
{
    const std::string tooLong = "\"main.c#\"" + std::string(100000, 'a');
    for (const std::string &name : {std::string("count?er"), std::string("a,,b?"), std::string("f(x)y(z"), std::string("\"util.c#\"helper##x"), std::string("f,,a b.elf"),
                                    std::string("\n"), tooLong}) {
        SCOPED_TRACE(name.substr(0, 40));
        std::string module = "m", symbol = "s", signature = "g", downloadFile = "d";
        try {
            CUtil::parseQualifiedFuncName(name, module, symbol, signature, downloadFile);
            FAIL() << "no exception";
        } catch (const velm::IllegalArgumentException &e) {
            EXPECT_EQ("Invalid format of qualified symbol name!", e.getDescription());
            // The data section carries the name in full, even the one of more than 100000
            // characters.
            EXPECT_NE(std::string::npos, e.getData().find("__qualifiedName__: " + name));
        }
        // The parts are cleared even when parsing fails, so a caller that catches the exception
        // cannot go on with old values.
        EXPECT_EQ("", module);
        EXPECT_EQ("", symbol);
        EXPECT_EQ("", signature);
        EXPECT_EQ("", downloadFile);
    }
}

TEST(CUtilQualifiedNames, NamesUpToTheLengthLimitParse)
{
    const std::string prefix = "\"big.cpp#\"tmpl(";
    const std::string suffix = "),,a.elf";
    // The prefix has 15 characters and the suffix 8, which leaves 2025 for the filling. The
    // signature includes its two parentheses and so has 2027.
    const std::string longest = prefix + std::string(2048 - prefix.size() - suffix.size(), 'T') + suffix;
    ASSERT_EQ(2048u, longest.size());
    std::string module, symbol, signature, downloadFile;
    CUtil::parseQualifiedFuncName(longest, module, symbol, signature, downloadFile);
    EXPECT_EQ("big.cpp", module);
    EXPECT_EQ("tmpl", symbol);
    EXPECT_EQ(2048 - prefix.size() - suffix.size() + 2, signature.size());
    EXPECT_EQ("a.elf", downloadFile);

    // One more character makes 2049, the first length that is refused, although the form of the
    // name is still valid.
    const std::string oneMore = prefix + "T" + longest.substr(prefix.size());
    EXPECT_THROW(CUtil::parseQualifiedFuncName(oneMore, module, symbol, signature, downloadFile),
                 velm::IllegalArgumentException);
}
