// The reading frame of exported XML files: the text conversion, the error
// collector and the parse context's first parse, parse-next and closing.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "analyzers/saxerrorhandler.h"
#include "analyzers/saxparsecontext.h"
#include "analyzers/xml2str.h"
#include "core/iexception.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

// Checks the reading of exported XML from the smallest helper up to a whole file. The first tests
// hand UTF-16 literals to the text, number and name helpers. The next ones feed the error
// collector with reports built by report() or with warnings of its own, and compare the text it
// gathers. The last ones let a parse context run over files, where the collector's text comes back
// as exception data. These texts are what a context reports with, so the expected description and
// method name of a failed parse are found here.
const CSAXParseContext::SReaderTexts TEXTS = {"Can't parse test XML document!", "test::parseFirst",
                                              "test::parseNext", "Test export elements are nested too deep!"};

class SaxFrame : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because Xerces must be set up before its
    // parsers and exceptions are used.
    static void SetUpTestSuite() { CSAXParseContext::initializeLibrary("test"); }
};

// A library report with the given message at line 3, column 4.
xercesc::SAXParseException report(const char16_t *message)
{
    // The two ids do not appear in the expected messages, which show only text, line and column.
    return xercesc::SAXParseException(message, u"pub", u"sys", 3, 4);
}

size_t countOf(const std::string &text, const std::string &what)
{
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST_F(SaxFrame, Xml2StrGivesUtf8WhateverTheLocale)
{
    struct SCase {
        std::u16string text;
        std::string utf8;
    };
    const std::vector<SCase> cases = {
        {u"", ""},
        {u"main.c", "main.c"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac 5", "\xe2\x82\xac 5"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, u'\xd83d') + u"x", "\xef\xbf\xbdx"}, // high surrogate alone
        {std::u16string(1, u'\xde00'), "\xef\xbf\xbd"},        // low surrogate alone
    };
    // Copied into a string, since the next setlocale call may overwrite the text this pointer
    // refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The "C" locale promises no characters beyond ASCII, so a conversion that went through the
    // locale would fail on the cases above.
    std::setlocale(LC_ALL, "C");
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(c.utf8, xml2str(c.text.c_str()));
        // Text already present shows that the function appends and does not replace.
        std::string appended = "<";
        appendXml2str(appended, c.text.data(), c.text.size());
        EXPECT_EQ("<" + c.utf8, appended);
    }
    // The locale belongs to the whole process and would otherwise stay changed for later tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ("", xml2str(nullptr));
}

TEST_F(SaxFrame, ElementTextGathersEveryPieceBeforeItIsConverted)
{
    CXmlText text;
    // A SAX parser may deliver one element's text in several calls, cut anywhere. Here d83d and
    // de00 arrive separately and must join to U+1F600, f0 9f 98 80 in UTF-8.
    const std::u16string pieces[] = {u"a\u00e9", std::u16string(1, u'\xd83d'), std::u16string(1, u'\xde00'), u"z"};
    for (const std::u16string &piece : pieces)
        text.append(piece.data(), piece.size());
    // The pair split over two pieces is one character, not two halves.
    EXPECT_EQ("a\xc3\xa9\xf0\x9f\x98\x80z", text.str());
    // The longer old content would leave a visible tail if copyTo did not replace all of it.
    std::string out = "old text, longer than the new one";
    text.copyTo(out);
    EXPECT_EQ("a\xc3\xa9\xf0\x9f\x98\x80z", out);
    text.clear();
    EXPECT_TRUE(text.empty());
    text.append(u"7", 1);
    EXPECT_EQ("7", text.str());
}

TEST_F(SaxFrame, NumbersAreReadStraightFromTheTextInTheirPlainFormsOnly)
{
    struct SCase {
        std::u16string text;
        bool isDecimal;
        bool isHex;
        uint64_t value;
    };
    // The limits count digits, not size: 0x000000001 is only 1 but has nine digits and is refused,
    // and the 19-digit number is refused although it would fit in 64 bits.
    const std::vector<SCase> cases = {
        {u"0", true, false, 0},
        {u"007", true, false, 7},
        {u"999999999999999999", true, false, 999999999999999999ull}, // 18 digits, the most
        {u"1000000000000000000", false, false, 0},
        {u"", false, false, 0},
        {u"+7", false, false, 0},
        {u"-7", false, false, 0},
        {u" 7", false, false, 0},
        {u"\uff17", false, false, 0}, // a full-width seven
        {u"0x0", false, true, 0},
        {u"0xdeadBEEF", false, true, 0xDEADBEEFull},
        {u"0x00000001", false, true, 1}, // eight digits, the most
        {u"0x000000001", false, false, 0},
        {u"0x", false, false, 0},
        {u"0X1", false, false, 0},
        {u"0xg", false, false, 0},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(xml2str(c.text.c_str()));
        // No case expects 12345, so a reader that returns true without storing a result is
        // noticed. After a refusal the value is not checked.
        uint64_t value = 12345;
        EXPECT_EQ(c.isDecimal, readDecimalDigits(c.text.data(), c.text.size(), value));
        if (c.isDecimal) {
            EXPECT_EQ(c.value, value);
        }
        value = 12345;
        EXPECT_EQ(c.isHex, readHex32(c.text.data(), c.text.size(), value));
        if (c.isHex) {
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST_F(SaxFrame, NameTableFindsWholeNamesOnly)
{
    // Names alike in length, first and last letter share a slot's place.
    const CXmlNameTable table({{"axb", 1}, {"ayb", 2}, {"a", 3}, {"name", 4}, {"nme", 5}}, 0);
    struct SCase {
        const char16_t *name;
        int id;
    };
    // "azb" matches "axb" in length, first and last letter, so only comparing the whole name
    // rejects it. U+0161 has the low byte 0x61, the letter a, so cutting characters to bytes would
    // turn that name into "axb".
    const SCase cases[] = {
        {u"axb", 1}, {u"ayb", 2}, {u"a", 3}, {u"name", 4}, {u"nme", 5},
        {u"azb", 0}, {u"ab", 0}, {u"axbb", 0}, {u"", 0}, {u"A", 0}, {u"nam", 0}, {u"names", 0},
        {u"n\u00e1me", 0}, {u"\u0161xb", 0}, {nullptr, 0},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name ? xml2str(c.name) : "null");
        EXPECT_EQ(c.id, table.find(c.name));
    }
    EXPECT_STREQ("ayb", table.nameOf(2));
    // 0 is the id given to the table for unknown names, so it has no name of its own; 6 and -1 lie
    // outside the ids in use.
    EXPECT_EQ(nullptr, table.nameOf(0));
    EXPECT_EQ(nullptr, table.nameOf(6));
    EXPECT_EQ(nullptr, table.nameOf(-1));
}

TEST_F(SaxFrame, WarningsAreCountedAndTheFirst99Recorded)
{
    SAXErrorHandler handler;
    EXPECT_FALSE(handler.hasWarnings());
    for (int i = 0; i < 150; ++i)
        handler.warning(report(u"odd"));
    EXPECT_EQ(150, handler.getWarningCount());
    EXPECT_TRUE(handler.hasWarnings());
    EXPECT_FALSE(handler.sawErrors());
    const std::string messages = handler.getMessages();
    EXPECT_EQ(99u, countOf(messages, "Warning: "));
    EXPECT_EQ(0u, messages.find("Warning: odd  / Line: 3   Col: 4\n"));
    // Past the limit a warning still raises the count, from 150 to 151, but its text is dropped,
    // whichever of the two ways it came in.
    handler.addWarning("mine", 7);
    EXPECT_EQ(151, handler.getWarningCount());
    EXPECT_EQ(std::string::npos, handler.getMessages().find("mine"));
}

TEST_F(SaxFrame, ContentWarningsShareTheCountAndHaveNoColumn)
{
    SAXErrorHandler handler;
    handler.addWarning("Unknown node", 12);
    handler.warning(report(u"lib"));
    EXPECT_EQ(2, handler.getWarningCount());
    // Messages stand in order of arrival. Library reports have two spaces before the slash and a
    // column, content warnings one space and no column.
    EXPECT_EQ("Warning: Unknown node / Line: 12\nWarning: lib  / Line: 3   Col: 4\n",
              handler.getMessages());
}

TEST_F(SaxFrame, ErrorsSetTheFlagThatResetClearsAlone)
{
    SAXErrorHandler handler;
    handler.error(report(u"bad"));
    EXPECT_TRUE(handler.sawErrors());
    EXPECT_FALSE(handler.hasWarnings());
    // Only the flag is cleared: the text of "bad" is still in the messages compared at the end.
    handler.resetErrors();
    EXPECT_FALSE(handler.sawErrors());
    handler.fatalError(report(u"worse"));
    EXPECT_TRUE(handler.sawErrors());
    EXPECT_EQ("Error: bad  / Line: 3   Col: 4\nFatal error: worse  / Line: 3   Col: 4\n",
              handler.getMessages());
}

TEST_F(SaxFrame, AFileThatCannotBeOpenedNamesOnlyTheFile)
{
    CSAXParseContext context(TEXTS);
    try {
        context.parseFirst("/nonexistent/cov.xml", std::make_shared<xercesc::DefaultHandler>(),
                           [] { return false; });
        FAIL() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't open XML file or parsing error!", e.getDescription());
        // The whole data text is compared, so an added error entry would fail the test.
        EXPECT_EQ("  __data__:\n    __fileName__: /nonexistent/cov.xml\n", e.getData());
        EXPECT_STREQ("test::parseFirst", e.getMethod());
    }
}

TEST_F(SaxFrame, ClosingTwiceAndParsingAfterClosingDoNothing)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("a.xml");
    writeFile(file, "<a><b/><b/><b/></a>");
    CSAXParseContext context(TEXTS);
    int calls = 0;
    // The callback decides when to pause: returning true the first time it is asked leaves the
    // rest of the document for parseNext.
    context.parseFirst(file, std::make_shared<xercesc::DefaultHandler>(), [&] { return ++calls > 0; });
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(context.isMoreToParse());
    EXPECT_TRUE(context.parseNext([] { return true; }));
    context.close();
    EXPECT_FALSE(context.isMoreToParse());
    EXPECT_EQ(nullptr, context.getErrorHandler());
    context.close();
    // Starting again from 0 shows that a closed context does not even ask the callback.
    calls = 0;
    EXPECT_FALSE(context.parseNext([&] { return ++calls > 0; }));
    EXPECT_EQ(0, calls);
    CSAXParseContext neverOpened(TEXTS);
    neverOpened.close();
    EXPECT_FALSE(neverOpened.parseNext([] { return true; }));
}

TEST_F(SaxFrame, ErrorsFailTheParseWithTheReadersMessage)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("bad.xml");
    // The wrong end tag is on the second line, which is the line the error must name.
    writeFile(file, "<a>\n<b></c>\n</a>\n");
    CSAXParseContext context(TEXTS);
    try {
        // Returning false never pauses the parse, so it runs on into the error.
        context.parseFirst(file, std::make_shared<xercesc::DefaultHandler>(), [] { return false; });
        FAIL() << "nothing thrown";
    } catch (const IOException &e) {
        EXPECT_EQ("Can't parse test XML document!", e.getDescription());
        EXPECT_EQ(0u, e.getData().find("  __data__:\n    __fileName__: " + file + "\n    __error__: Fatal error: "));
        // The column is left open; only the line is fixed.
        EXPECT_NE(std::string::npos, e.getData().find("  / Line: 2   Col: "));
    }
}

} // namespace
