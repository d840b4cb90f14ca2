// The utilities of CYAMLUtil that fill records; they live with the records
// because the YAML layer does not know them.
#include "yaml/cyamlutil.h"

#include <ctime>

#include "core/iexception.h"
#include "testspec/climitedscalarvalidator.h"
#include "testspec/ctestbase.h"
#include "testspec/ctestbasereceivers.h"
#include "yaml/cyamlreceivers.h"

namespace velm {

namespace {

// isAllowedCharForTestId asks CLimitedScalarValidator instead of this list, so a change here does
// not reach it.
const std::string SYMBOLS_ALLOWED_IN_TEST_ID = ".-_/";

// Plain range tests do not depend on the locale, and bytes of a multi-byte UTF-8 character fail
// them.
bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters of test IDs, base IDs and tags.
void validateLimited(const std::string &text, const std::string &description)
{
    CLimitedScalarValidator().validate(text, description);
}

// Uses local time, not UTC; localtime_r fills a struct of this call, so threads share nothing. A
// text that does not fit the buffer makes strftime return 0, which gives an empty string.
std::string formatNow(const char *format)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[80];
    size_t size = std::strftime(buffer, sizeof(buffer), format, &local);
    return std::string(buffer, size);
}

CYAMLSequenceSPtr parseSequence(const std::string &text)
{
    CYAMLSequenceSPtr sequence = std::make_shared<CYAMLSequence>();
    CYAMLUtil::parseYAMLString(
        std::make_shared<CYAMLSequenceReceiver>(ITestParserEventReceiverSPtr(), sequence), text);
    return sequence;
}

} // namespace

std::string CYAMLUtil::getCurrentISODate()
{
    return formatNow("%Y-%m-%d");
}

std::string CYAMLUtil::getCurrentISOTime()
{
    return formatNow("%H:%M:%S");
}

std::string CYAMLUtil::getSymbolsAllowedTestId()
{
    return SYMBOLS_ALLOWED_IN_TEST_ID;
}

bool CYAMLUtil::isAllowedCharForTestId(char c)
{
    return CLimitedScalarValidator::isAllowedChar(c);
}

// An empty result means accepted, also for an empty ID. The scan ends at the first forbidden
// character: "a b*" reports the space, not the asterisk.
std::string CYAMLUtil::verifyTestId(const std::string &testId, const std::string &description)
{
    for (char c : testId) {
        if (isAsciiLetterOrDigit(c) || SYMBOLS_ALLOWED_IN_TEST_ID.find(c) != std::string::npos)
            continue;
        return "Only subset of all characters is allowed: letters, numbers, and symbols: _-./:\n"
               "  description: " + description + "  invalidString: " + testId +
               "  forbiddenChar: '" + c + "'";
    }
    return std::string();
}

// Different texts can end up equal: "a/b" and "a b" both give "a_b", since a slash is replaced
// here although verifyTestId accepts it.
std::string CYAMLUtil::replaceInvalidChars(std::string text)
{
    for (char &c : text) {
        if (!isAsciiLetterOrDigit(c) && c != '_' && c != '.' && c != '-')
            c = '_';
    }
    return text;
}

// The separator depends on the text so far, not on the position: {"", "a", "", "b"} with '-' gives
// "a--b".
std::string CYAMLUtil::join(const StrVector &elements, char separator)
{
    std::string out;
    for (const std::string &element : elements) {
        if (!out.empty())
            out += separator;
        out += replaceInvalidChars(element);
    }
    return out;
}

// Goes by position, so empty texts keep their place: {"", "a"} gives ", a".
std::string CYAMLUtil::strVector2Str(const StrVector &texts)
{
    std::string out;
    for (size_t k = 0; k < texts.size(); ++k)
        out += (k == 0 ? "" : ", ") + texts[k];
    return out;
}

// Entries of the map that keys does not name are left out; the output follows the order of keys.
std::string CYAMLUtil::strStrMap2OrderedStr(const StrStrMap &map, const StrVector &keys, bool flow)
{
    StrVector values;
    for (const std::string &key : keys) {
        auto found = map.find(key);
        if (found == map.end())
            throw VELM_EXC(IllegalArgumentException,
                           "Mapping does not have all keys present in 'keys' parameter.")
                .addData("keyNotInMapping", key);
        values.push_back(found->second);
    }
    return strVectorVector2Str(keys, values, flow);
}

// Keys a, b with values 1, 2 give {a: 1, b: 2} in flow form, else one line per pair; no keys give
// {} or an empty string.
std::string CYAMLUtil::strVectorVector2Str(const StrVector &keys, const StrVector &values, bool flow)
{
    if (keys.size() != values.size())
        throw VELM_EXC(IllegalArgumentException, "Sizes of keys and values vactors do not match!")
            .addData("keysSize", static_cast<uint64_t>(keys.size()))
            .addData("valuesSize", static_cast<uint64_t>(values.size()));
    std::string out = flow ? "{" : "";
    for (size_t k = 0; k < keys.size(); ++k) {
        if (flow && k > 0)
            out += ", ";
        out += keys[k] + ": " + values[k];
        if (!flow)
            out += "\n";
    }
    return flow ? out + "}" : out;
}

// Brackets make the parser count the items: a, b gives two and raises, the same text in quotes
// gives one. The empty text leaves first, because [] would raise as an empty scalar, as blanks do.
void CYAMLUtil::verifyScalar(const std::string &scalar)
{
    if (scalar.empty())
        return;
    CYAMLSequenceSPtr items = parseSequence("[" + scalar + "]");
    if (items->size() == 0)
        VELM_THROW(ParserException, "Empty scalars are not allowed!");
    if (items->size() > 1)
        throw VELM_EXC(ParserException,
                       "Scalar consists of multiple items. Use quotes to make it a single scalar!")
            .addData("scalar", scalar);
}

// Unlike in verifyScalar, blanks alone pass. The validator gets the parsed value, so quotes around
// the scalar are not tested as characters.
void CYAMLUtil::verifyLimitedScalar(const std::string &scalar, const std::string &description)
{
    if (scalar.empty())
        return;
    CYAMLSequenceSPtr items = parseSequence("[" + scalar + "]");
    if (items->size() == 0)
        return;
    if (items->size() > 1)
        throw VELM_EXC(ParserException, "Scalar consists of multiple items. Remove commas!")
            .addData("scalar", scalar);
    validateLimited(items->at(0).getValue(), description);
}

// The text brings its own list syntax, as no brackets are added; the items are dropped, since only
// an exception of the parse matters.
void CYAMLUtil::verifyList(const std::string &list)
{
    parseSequence(list);
}

void CYAMLUtil::verifyListOfLimitedScalars(const std::string &list, const std::string &description)
{
    CYAMLSequenceSPtr items = parseSequence(list);
    for (int k = 0; k < items->size(); ++k)
        validateLimited(items->at(k).getValue(), description);
}

void CYAMLUtil::verifyMap(const std::string &map)
{
    CYAMLMapSPtr parsed = std::make_shared<CYAMLMap>();
    parseYAMLString(std::make_shared<CYAMLMapReceiver>(ITestParserEventReceiverSPtr(), parsed), map);
}

void CYAMLUtil::parseTestBase(const std::string &yaml, CTestBaseSPtr testBase)
{
    CTestBase::requireRecord(testBase, "testBase");
    parseYAMLString(std::make_shared<CTestBaseReceiver>(ITestParserEventReceiverSPtr(), testBase),
                    yaml);
}

void CYAMLUtil::parseTestBaseList(const std::string &yaml, CTestBaseSPtr &testBase, int section)
{
    CTestBase::requireRecord(testBase, "testBase");
    // The section is emptied before the parse, so the receiver starts without the old items;
    // nothing here puts them back if the parse raises.
    testBase->setSectionValue(section, CTestObjectSPtr());
    parseYAMLString(std::make_shared<CTestBaseListReceiver>(ITestParserEventReceiverSPtr(),
                                                            testBase, section),
                    yaml);
}

void CYAMLUtil::strVector2Sequence(CTestBaseSPtr &testBase, int section, const StrVector &texts)
{
    CTestBase::requireRecord(testBase, "testBase");
    CYAMLSequence &sequence = testBase->getYAMLObj(section, false)->getSequence();
    // Emptied first, because the texts are set at index -1 and not at their own positions, so they
    // would not overwrite old items.
    sequence.resize(0);
    for (const std::string &text : texts)
        sequence.setValue(-1, text);
}

} // namespace velm
