// An ECMAScript regular expression that may meet any text a user gives:
// matching never recurses as deep as the text is long, patterns too large to
// walk safely are refused, and whatever cannot run raises
// IllegalArgumentException instead of exhausting the stack.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velm {

class CBoundedRegex;
typedef std::shared_ptr<const CBoundedRegex> CBoundedRegexSPtr;

class CBoundedRegex {
public:
    static const char *const MSG_INVALID;
    static const char *const MSG_TOO_COMPLEX;
    static const char *const MSG_TEXT_TOO_LONG_BACKREF;
    static const char *const MSG_TEXT_TOO_LONG_LOOKAHEAD;
    static const char *const MSG_MATCHER_GAVE_UP;

    // The largest estimated size of a pattern's automaton (one unit per
    // character, a counted repetition multiplying what it repeats). Walking
    // the automaton recurses along its epsilon moves, so this bounds the
    // stack whatever the text.
    static const size_t MAX_PATTERN_WEIGHT = 2000;
    // Back-references and look-aheads need the backtracking matcher, whose
    // depth grows with the stretch of text one try reads times the pattern.
    // Such patterns match whole texts up to this length, and up to
    // MAX_BACKTRACKING_WORK / pattern weight. A search in a part of a text
    // takes any length when the pattern has no repetition without upper
    // bound ("*", "+", "{n,}"), or when it has look-aheads whose own text has
    // none (a breadth-first matcher takes texts beyond the bound); else the
    // bound holds for it too.
    static const size_t MAX_BACKTRACKING_TEXT = 256;
    static const size_t MAX_BACKTRACKING_WORK = 4096;

    // Compiles the pattern. One that does not compile or is too large is
    // kept with the reason (getError); every match with it raises
    // IllegalArgumentException MSG_INVALID with the data items "regEx" and
    // "exception" (the reason), so callers may raise their own first.
    explicit CBoundedRegex(const std::string &pattern);

    // The compiled pattern, shared from a process-wide cache: compiling costs
    // far more than matching, and the same few patterns meet many texts.
    static CBoundedRegexSPtr get(const std::string &pattern);

    const std::string &getPattern() const { return m_strPattern; }
    // Empty when the pattern can be used, otherwise why not.
    const std::string &getError() const { return m_strError; }

    // True when the pattern matches the whole text.
    bool matchesWhole(const std::string &text) const;
    // The same, filling groups with the text of every group (group 0 the
    // whole match, an unmatched group empty) when it matches.
    bool matchesWhole(const std::string &text, std::vector<std::string> &groups) const;
    // True when the pattern matches some part of the text.
    bool matchesPart(const std::string &text) const;
    // The longest text that the backtracking matcher takes for this pattern.
    size_t maxBacktrackingLength() const;

private:
    struct SCompiled;

    bool run(const std::string &text, bool isWhole, std::vector<std::string> *groups) const;
    void checkBacktrackingText(const std::string &text) const;

    std::string m_strPattern;
    std::string m_strError;
    size_t m_weight;
    bool m_hasBackReferences;
    bool m_hasLookAheads;
    bool m_hasOpenRepetitions;
    std::shared_ptr<const SCompiled> m_compiled;
};

}  // namespace velm
