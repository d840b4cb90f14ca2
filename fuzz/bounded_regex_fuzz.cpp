// Compiles any pattern and matches it against any text, as the filters do
// with what users type: nothing may crash, hang or exhaust the stack, every
// refusal is one of the family's own, and the three ways of matching agree.
// The first two input bytes give the pattern's length (little-endian); the
// pattern follows, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cboundedregex.h"
#include "core/iexception.h"

using velm::CBoundedRegex;

namespace {

[[noreturn]] void fail(const char *what, const std::string &pattern, const std::string &text)
{
    std::fprintf(stderr, "bounded regex: %s\n--- pattern\n%s\n--- text\n%s\n---\n", what, pattern.c_str(),
                 text.c_str());
    std::abort();
}

bool isOwnRefusal(const std::string &message)
{
    return message == CBoundedRegex::MSG_INVALID || message == CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF ||
           message == CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD || message == CBoundedRegex::MSG_MATCHER_GAVE_UP;
}

// Runs one way of matching; false when it refused the text.
template <class Match>
bool tryMatch(const CBoundedRegex &regex, const std::string &text, Match match, bool &result)
{
    try {
        result = match();
        return true;
    } catch (const velm::IllegalArgumentException &e) {
        if (!isOwnRefusal(e.getDescription())) {
            fail("refused with another message", regex.getPattern(), text);
        }
        const bool isTooLong = e.getDescription() == CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF ||
                               e.getDescription() == CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD;
        // Even the heaviest pattern runs on texts this short.
        if (isTooLong && text.size() <= CBoundedRegex::MAX_BACKTRACKING_WORK / CBoundedRegex::MAX_PATTERN_WEIGHT) {
            fail("a short text refused", regex.getPattern(), text);
        }
        if (e.getDescription() == CBoundedRegex::MSG_INVALID && regex.getError().empty()) {
            fail("a usable pattern called invalid", regex.getPattern(), text);
        }
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const size_t length = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string pattern(reinterpret_cast<const char *>(data + 2), length);
    const std::string text(reinterpret_cast<const char *>(data + 2 + length), size - 2 - length);
    const CBoundedRegex regex(pattern);
    if (regex.getError() == CBoundedRegex::MSG_TOO_COMPLEX && pattern.size() < 4) {
        fail("a tiny pattern called too complex", pattern, text);
    }
    bool whole = false;
    bool wholeWithGroups = false;
    bool part = false;
    std::vector<std::string> groups;
    const bool isWholeRun = tryMatch(regex, text, [&] { return regex.matchesWhole(text); }, whole);
    const bool isGroupsRun =
        tryMatch(regex, text, [&] { return regex.matchesWhole(text, groups); }, wholeWithGroups);
    const bool isPartRun = tryMatch(regex, text, [&] { return regex.matchesPart(text); }, part);
    if (!regex.getError().empty() && (isWholeRun || isGroupsRun || isPartRun)) {
        fail("an unusable pattern matched", pattern, text);
    }
    if (isWholeRun && isGroupsRun) {
        if (whole != wholeWithGroups) {
            fail("whole matches disagree", pattern, text);
        }
        if (wholeWithGroups && (groups.empty() || groups[0] != text)) {
            fail("group 0 is not the whole text", pattern, text);
        }
    }
    if (isWholeRun && isPartRun && whole && !part) {
        fail("a whole match is not a partial one", pattern, text);
    }
    return 0;
}
