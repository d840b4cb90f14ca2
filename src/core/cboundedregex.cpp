#include "core/cboundedregex.h"

// GCC 12 reports false maybe-uninitialized warnings inside <regex>.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/iexception.h"

namespace velm {

const char *const CBoundedRegex::MSG_INVALID = "Invalid regular expression!";
const char *const CBoundedRegex::MSG_TOO_COMPLEX =
    "Regular expression is too complex! Use fewer or smaller repetitions.";
const char *const CBoundedRegex::MSG_TEXT_TOO_LONG_BACKREF =
    "Text is too long for a regular expression with back-references!";
const char *const CBoundedRegex::MSG_TEXT_TOO_LONG_LOOKAHEAD =
    "Text is too long for a regular expression with look-aheads!";
const char *const CBoundedRegex::MSG_MATCHER_GAVE_UP =
    "Regular expression is too complex for the text!";

const size_t CBoundedRegex::MAX_PATTERN_WEIGHT;
const size_t CBoundedRegex::MAX_BACKTRACKING_TEXT;
const size_t CBoundedRegex::MAX_BACKTRACKING_WORK;

namespace {

// Every estimate stops here: it only has to tell "too large".
const size_t WEIGHT_CAP = CBoundedRegex::MAX_PATTERN_WEIGHT + 1;

size_t addCapped(size_t a, size_t b)
{
    return std::min(a + b, WEIGHT_CAP);
}

size_t multiplyCapped(size_t a, size_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > WEIGHT_CAP / b ? WEIGHT_CAP : std::min(a * b, WEIGHT_CAP);
}

struct SPatternShape {
    size_t weight = 0;
    bool hasLookAheads = false;
    // A repetition of something that itself repeats ("(a*)*", "a**"): the
    // backtracking matcher tries exponentially many ways through it, even
    // on a short text.
    bool hasNestedRepetitions = false;
    // A repetition without upper bound ("*", "+", "{2,}"): one try of a match
    // may run along the whole text. Without one, a try reads at most about
    // the pattern's weight of characters.
    bool hasOpenRepetitions = false;
    // Such a repetition inside a look-ahead, which runs along the text from
    // every place it is tried at.
    bool hasOpenLookAheadBody = false;
};

// Reads the digits at pos; false when there are none.
bool readCount(const std::string &pattern, size_t &pos, size_t &count)
{
    const size_t start = pos;
    count = 0;
    while (pos < pattern.size() && pattern[pos] >= '0' && pattern[pos] <= '9') {
        count = std::min(count * 10 + static_cast<size_t>(pattern[pos] - '0'), WEIGHT_CAP);
        ++pos;
    }
    return pos > start;
}

// An upper estimate of the size of the pattern's automaton. Only patterns
// that compile are measured, so a rough reading of the syntax is enough.
SPatternShape shapeOf(const std::string &pattern)
{
    SPatternShape shape;
    // The weight of each open group's content so far; the first is the
    // pattern's top level.
    std::vector<size_t> open{0};
    // Whether each open group's content so far repeats something.
    std::vector<bool> openRepeats{false};
    // How many of the open groups are look-aheads.
    std::vector<bool> openIsLookAhead{false};
    size_t openLookAheads = 0;
    // The weight of the last atom, which a following repetition multiplies.
    size_t atom = 0;
    // Whether the last atom is a group that repeats something inside.
    bool atomRepeats = false;
    // The last token was a repetition, and whether its lazy mark was seen.
    bool afterRepetition = false;
    bool isLazyMarked = false;
    auto repeat = [&] {
        if (afterRepetition || atomRepeats)
            shape.hasNestedRepetitions = true;
        openRepeats.back() = true;
        afterRepetition = true;
        isLazyMarked = false;
    };
    auto repeatOpen = [&] {
        shape.hasOpenRepetitions = true;
        if (openLookAheads > 0)
            shape.hasOpenLookAheadBody = true;
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const bool wasAfterRepetition = afterRepetition;
        afterRepetition = false;
        if (c == '\\') {
            ++i;
            atom = 1;
            atomRepeats = false;
        } else if (c == '[') {
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^')
                ++j;
            while (j < pattern.size() && pattern[j] != ']')
                j += pattern[j] == '\\' ? 2 : 1;
            i = j;
            atom = 1;
            atomRepeats = false;
        } else if (c == '(') {
            const bool isLookAhead = pattern.compare(i, 3, "(?=") == 0 || pattern.compare(i, 3, "(?!") == 0;
            if (isLookAhead) {
                shape.hasLookAheads = true;
                ++openLookAheads;
            }
            open.push_back(0);
            openRepeats.push_back(false);
            openIsLookAhead.push_back(isLookAhead);
            // The "?" of "(?:", "(?=" and "(?!" repeats nothing.
            if (pattern.compare(i, 2, "(?") == 0 && i + 2 < pattern.size()) {
                open.back() = 2;
                i += 2;
            }
            atom = 0;
            atomRepeats = false;
            continue;
        } else if (c == ')') {
            if (open.size() > 1) {
                if (openIsLookAhead.back())
                    --openLookAheads;
                openIsLookAhead.pop_back();
                atom = addCapped(open.back(), 2);
                open.pop_back();
                open.back() = addCapped(open.back(), atom);
                atomRepeats = openRepeats.back();
                openRepeats.pop_back();
                openRepeats.back() = openRepeats.back() || atomRepeats;
            }
            continue;
        } else if (c == '{') {
            size_t j = i + 1;
            size_t least = 0;
            size_t most = 0;
            bool isOpen = false;
            if (readCount(pattern, j, least)) {
                most = least;
                if (j < pattern.size() && pattern[j] == ',') {
                    ++j;
                    if (!readCount(pattern, j, most)) {
                        most = addCapped(least, 1);
                        isOpen = true;
                    }
                }
                if (j < pattern.size() && pattern[j] == '}') {
                    // The automaton holds one copy of the atom per count;
                    // the one already counted stands for the first. A lower
                    // count above the upper one is copied before it is
                    // refused.
                    const size_t copies = std::max<size_t>(std::max(least, most), 1);
                    open.back() = addCapped(open.back(), multiplyCapped(atom, copies - 1));
                    atom = multiplyCapped(atom, copies);
                    afterRepetition = wasAfterRepetition;
                    repeat();
                    if (isOpen)
                        repeatOpen();
                    i = j;
                    continue;
                }
            }
            atom = 1;
            atomRepeats = false;
        } else if (c == '*' || c == '+' || c == '?') {
            open.back() = addCapped(open.back(), 1);
            if (c == '?' && wasAfterRepetition && !isLazyMarked) {
                afterRepetition = true;
                isLazyMarked = true;
            } else {
                afterRepetition = wasAfterRepetition;
                repeat();
                if (c != '?')
                    repeatOpen();
            }
            continue;
        } else if (c == '|') {
            atom = 0;
            atomRepeats = false;
            open.back() = addCapped(open.back(), 1);
            continue;
        } else {
            atom = 1;
            atomRepeats = false;
        }
        open.back() = addCapped(open.back(), 1);
    }
    for (size_t weight : open)
        shape.weight = addCapped(shape.weight, weight);
    return shape;
}

// Why a number in the pattern is refused before the regex library reads it
// into a long without checking for overflow, or empty: a back-reference's
// with more digits than any group count a pattern within the weight bound
// can reach, a repetition count's with far more than the weight bound lets
// through (whether or not its brace is closed).
std::string overlongNumberError(const std::string &pattern)
{
    const size_t MAX_REFERENCE_DIGITS = 4;
    const size_t MAX_COUNT_DIGITS = 9;
    auto digitsAt = [&pattern](size_t at) {
        size_t end = at;
        while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9')
            ++end;
        return end - at;
    };
    bool isInClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] != '0' && digitsAt(i + 1) > MAX_REFERENCE_DIGITS)
                return std::regex_error(std::regex_constants::error_backref).what();
            ++i;
        } else if (isInClass) {
            isInClass = c != ']';
        } else if (c == '[') {
            isInClass = true;
            if (i + 1 < pattern.size() && pattern[i + 1] == '^')
                ++i;
        } else if (c == '{') {
            const size_t least = digitsAt(i + 1);
            const size_t comma = i + 1 + least;
            if (least > MAX_COUNT_DIGITS ||
                (comma < pattern.size() && pattern[comma] == ',' && digitsAt(comma + 1) > MAX_COUNT_DIGITS))
                return std::regex_error(std::regex_constants::error_badbrace).what();
        }
    }
    return std::string();
}

// Texts that a part of may match: the pattern between two runs of anything.
std::string partPattern(const std::string &pattern)
{
    return "[\\s\\S]*(?:" + pattern + ")[\\s\\S]*";
}

// Compiled patterns by their text; one that cannot be used is kept with its
// reason, so that it fails exactly where it would fail when compiled anew.
class RegexCache {
public:
    CBoundedRegexSPtr get(const std::string &pattern)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_entries.find(pattern);
            if (found != m_entries.end())
                return found->second;
        }
        auto regex = std::make_shared<const CBoundedRegex>(pattern);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Patterns are few; a flood of distinct ones must not grow without
        // bound.
        if (m_entries.size() >= MAX_ENTRIES)
            m_entries.clear();
        m_entries.emplace(pattern, regex);
        return regex;
    }

private:
    static constexpr size_t MAX_ENTRIES = 4096;
    std::mutex m_mutex;
    std::unordered_map<std::string, CBoundedRegexSPtr> m_entries;
};

RegexCache &regexCache()
{
    static RegexCache cache;
    return cache;
}

}  // namespace

struct CBoundedRegex::SCompiled {
    // The breadth-first matcher, whose stack does not grow with the text;
    // empty for patterns that only the backtracking matcher runs.
    std::shared_ptr<const std::regex> linear;
    std::shared_ptr<const std::regex> linearPart;
    std::shared_ptr<const std::regex> backtracking;
    // For look-aheads whose own text is bounded: the breadth-first form of a
    // part match, for texts too long for the backtracking matcher's stack.
    std::shared_ptr<const std::regex> longTextPart;
};

CBoundedRegex::CBoundedRegex(const std::string &pattern)
    : m_strPattern(pattern), m_weight(0), m_hasBackReferences(false), m_hasLookAheads(false),
      m_hasOpenRepetitions(false)
{
    // Measured before compiling: the compiler too recurses with the nesting.
    const SPatternShape shape = shapeOf(pattern);
    m_weight = shape.weight;
    m_hasLookAheads = shape.hasLookAheads;
    m_hasOpenRepetitions = shape.hasOpenRepetitions;
    if (m_weight > MAX_PATTERN_WEIGHT) {
        m_strError = MSG_TOO_COMPLEX;
        return;
    }
    m_strError = overlongNumberError(pattern);
    if (!m_strError.empty())
        return;
    auto compiled = std::make_shared<SCompiled>();
    try {
        std::regex plain(pattern, std::regex::ECMAScript);
        try {
            auto linear = std::make_shared<const std::regex>(
                pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
            // Look-aheads run a matcher of their own at every position: the
            // backtracking one is many times faster at that.
            if (!m_hasLookAheads) {
                compiled->linear = linear;
                compiled->linearPart = std::make_shared<const std::regex>(
                    partPattern(pattern),
                    std::regex::ECMAScript | std::regex_constants::__polynomial);
            } else if (shape.hasOpenRepetitions && !shape.hasOpenLookAheadBody) {
                // Its look-aheads then read a bounded stretch from each
                // place, so that the search stays linear in the text.
                compiled->longTextPart = std::make_shared<const std::regex>(
                    partPattern(pattern),
                    std::regex::ECMAScript | std::regex_constants::__polynomial);
            }
        } catch (const std::regex_error &) {
            // The breadth-first form refuses back-references only.
            m_hasBackReferences = true;
        }
        if (!compiled->linear) {
            if (shape.hasNestedRepetitions) {
                m_strError = MSG_TOO_COMPLEX;
                return;
            }
            compiled->backtracking = std::make_shared<const std::regex>(std::move(plain));
        }
        m_compiled = compiled;
    } catch (const std::regex_error &e) {
        m_strError = e.what();
    }
}

CBoundedRegexSPtr CBoundedRegex::get(const std::string &pattern)
{
    return regexCache().get(pattern);
}

bool CBoundedRegex::matchesWhole(const std::string &text) const
{
    return run(text, true, nullptr);
}

bool CBoundedRegex::matchesWhole(const std::string &text, std::vector<std::string> &groups) const
{
    return run(text, true, &groups);
}

bool CBoundedRegex::matchesPart(const std::string &text) const
{
    return run(text, false, nullptr);
}

size_t CBoundedRegex::maxBacktrackingLength() const
{
    return std::min(MAX_BACKTRACKING_TEXT, MAX_BACKTRACKING_WORK / std::max<size_t>(m_weight, 1));
}

void CBoundedRegex::checkBacktrackingText(const std::string &text) const
{
    const size_t maxLength = maxBacktrackingLength();
    if (text.size() <= maxLength)
        return;
    throw VELM_EXC(IllegalArgumentException,
                   m_hasBackReferences ? MSG_TEXT_TOO_LONG_BACKREF : MSG_TEXT_TOO_LONG_LOOKAHEAD)
        .addData("regEx", m_strPattern)
        .addData("textLength", static_cast<uint64_t>(text.size()))
        .addData("maxLength", static_cast<uint64_t>(maxLength));
}

bool CBoundedRegex::run(const std::string &text, bool isWhole,
                        std::vector<std::string> *groups) const
{
    if (!m_compiled)
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID)
            .addData("regEx", m_strPattern)
            .addData("exception", m_strError);
    const std::regex *matcher = m_compiled->linear.get();
    if (!matcher) {
        matcher = m_compiled->backtracking.get();
        if (!isWhole && m_compiled->longTextPart && text.size() > maxBacktrackingLength()) {
            matcher = m_compiled->longTextPart.get();
            isWhole = true;
        } else if (isWhole || m_hasOpenRepetitions) {
            // Without open repetitions each try of a search reads a bounded
            // stretch of the text, however long the text is.
            checkBacktrackingText(text);
        }
    } else if (!isWhole) {
        matcher = m_compiled->linearPart.get();
        isWhole = true;
    }
    try {
        std::smatch match;
        const bool isMatch = isWhole ? std::regex_match(text, match, *matcher)
                                     : std::regex_search(text, match, *matcher);
        if (isMatch && groups) {
            groups->clear();
            for (size_t k = 0; k < match.size(); ++k)
                groups->push_back(match[k].str());
        }
        return isMatch;
    } catch (const std::regex_error &e) {
        throw VELM_EXC(IllegalArgumentException, MSG_MATCHER_GAVE_UP)
            .addData("regEx", m_strPattern)
            .addData("textLength", static_cast<uint64_t>(text.size()))
            .addData("exception", e.what());
    }
}

}  // namespace velm
