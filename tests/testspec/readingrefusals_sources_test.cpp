// Reads the sources of src/ and fails on a way around the check that a save
// of a test file makes before anything is written (refuseUnloadable), which
// asks every record what its parsingEnd would refuse:
//   - a parsingEnd refuses only through its class's refuse functions: no
//     throw in parsingEnd itself or in what it calls of its class, its
//     bases below the record framework (CTestBase, CTestTreeNode,
//     CTestObject) and the free functions of its file, unless inside a
//     function whose name starts with "refuse";
//   - every refuse function that a parsingEnd reaches is reached by the
//     class's refuseAsWritten too (its own or a base's), which the check
//     asks;
//   - a save that writes a test file through CFileWriter calls
//     refuseUnloadable before it makes the writer, or writes its records
//     through writeRefusingUnloadable, which asks them as they are written
//     beside the target, and calls refuseUnloadable for a device (isDirect)
//     before anything is written.
// Member functions defined in a class's header are out of sight. What is
// allowed besides is listed below with its reason; an entry that matches
// nothing fails too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace readingrefusals_sources_test {
namespace {

// One exemption from the rule that a parsingEnd reaches no throw outside a refuse function. It
// holds for the named function whichever parsingEnd reaches it, and it covers that function's own
// throws, not those of what it calls.
struct Allowed {
    // Compared as a whole with the text that refusalsReached builds, so a free function would have
    // to be written as "file: name" instead.
    const char *function; // "Class::name" that throws
    const char *reason;
};

const Allowed ALLOWED[] = {
    {"CTestSpecification::cast", "convertExpectToAssert casts the record itself, which never fails"},
};

// The walk up the bases stops at these classes, so a call that would resolve to one of their
// members is not followed, and a refuseAsWritten defined there does not count as a class's own.
const std::set<std::string> FRAMEWORK = {"CTestBase", "CTestTreeNode", "CTestObject"};

// One definition found in a .cpp file. Overloads share owner and name and differ in their body,
// which is why the tables below hold vectors.
struct SFunction {
    std::string owner; // the class, empty for a free function
    std::string name;
    std::string file;
    // From the opening to the closing brace, taken from blanked text, so a word found here is code
    // and not part of a comment or literal.
    std::string body;
};

// What the scan knows of all files together. It has to be filled completely before a rule is
// checked, because a class's base may be defined in a file that is read later.
struct SSources {
    std::map<std::string, std::vector<SFunction>> members; // "Class::name"
    // Kept apart by file, since functions in unnamed namespaces may carry the same name in several
    // files and a call must find the one beside it.
    std::map<std::string, std::map<std::string, std::vector<SFunction>>> freeFunctions; // file, name
    // From a class to its first public base; further bases are not recorded.
    std::map<std::string, std::string> baseOf;
};

// The text with comments, preprocessor lines and the insides of string and
// character literals blanked, line ends kept.
std::string blanked(const std::string &text)
{
    // Characters are overwritten and never removed, so words on both sides of a comment stay apart
    // and the line structure needed for the directives below survives.
    std::string out = text;
    size_t k = 0;
    // Comments and literals are handled in one pass because each can contain the other's opening
    // mark: a // inside quotes starts no comment, and a quote inside a comment starts no literal.
    while (k < out.size()) {
        if (out.compare(k, 2, "//") == 0) {
            while (k < out.size() && out[k] != '\n')
                out[k++] = ' ';
        } else if (out.compare(k, 2, "/*") == 0) {
            const size_t end = out.find("*/", k + 2);
            // A comment that is never closed runs to the end of the text.
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; k < stop; ++k)
                if (out[k] != '\n')
                    out[k] = ' ';
        } else if (out[k] == '"' || out[k] == '\'') {
            // The quotes themselves stay, so log("VELM_THROW") keeps its shape as a call and loses
            // just the word inside.
            const char quote = out[k++];
            while (k < out.size() && out[k] != quote) {
                // A backslash is blanked together with the character after it, so an escaped
                // quote, as in "a\"b", does not end the literal early.
                if (out[k] == '\\' && k + 1 < out.size())
                    out[k++] = ' ';
                out[k++] = ' ';
            }
            // Steps over the closing quote. After an unclosed literal k passes the end, which the
            // loop condition handles.
            ++k;
        } else {
            ++k;
        }
    }
    // Preprocessor lines, continued ones included.
    bool isDirective = false;
    bool isLineStart = true;
    for (k = 0; k < out.size(); ++k) {
        const char c = out[k];
        if (c == '\n') {
            // A directive goes on to the next line when its last character is a backslash. That is
            // why the blanking below spares backslashes: without them the second line of a
            // continued #define would be read as code, braces and throws included.
            isDirective = isDirective && k > 0 && out[k - 1] == '\\';
            isLineStart = true;
            continue;
        }
        // A # opens a directive only as the first visible character of its line.
        if (isLineStart && c == '#')
            isDirective = true;
        if (!std::isspace(static_cast<unsigned char>(c)))
            isLineStart = false;
        if (isDirective && c != '\\')
            out[k] = ' ';
    }
    return out;
}

bool isWordChar(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold for bytes outside ASCII.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Expects open to be the index of a '{' in blanked text, since a brace in a literal would be
// counted too. For "{a{b}c}" and 0 the depth goes 1, 2, 1, 0 and the result is 6. Without a match
// the result is the text's size.
size_t matchingBrace(const std::string &text, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < text.size(); ++k) {
        if (text[k] == '{')
            ++depth;
        else if (text[k] == '}' && --depth == 0)
            return k;
    }
    return text.size();
}

// Skips whatever is no word character first, so line breaks before a header do no harm. Gives an
// empty string when there is no word at all.
std::string firstWord(const std::string &text)
{
    size_t start = 0;
    while (start < text.size() && !isWordChar(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    return text.substr(start, end - start);
}

// Function definitions outside classes and functions; namespace blocks are
// looked into, other blocks (classes, tables) skipped.
void readDefinitions(const std::string &file, const std::string &text, SSources &sources)
{
    // Start of the text that belongs to the next '{'. It moves on after each ';', each '}' and
    // each block, so a header never includes an earlier declaration.
    size_t headerStart = 0;
    size_t k = 0;
    while (k < text.size()) {
        const char c = text[k];
        if (c == ';' || c == '}') {
            headerStart = ++k;
            continue;
        }
        if (c != '{') {
            ++k;
            continue;
        }
        const std::string header = text.substr(headerStart, k - headerStart);
        const std::string first = firstWord(header);
        // Only the brace is stepped over, so the definitions inside are met by the same loop. The
        // block's own '}' arrives later at the branch for ';' and '}' above.
        if (first == "namespace" || first == "extern") {
            headerStart = ++k;
            continue;
        }
        const size_t close = matchingBrace(text, k);
        const size_t paren = header.find('(');
        // A '=' before the first '(' marks an initializer and not a function. Without any '=' find
        // gives npos, which is greater than every position, so the test passes.
        const bool isFunction = paren != std::string::npos && first != "class" && first != "struct" &&
                                first != "enum" && first != "union" && header.find('=') > paren;
        if (isFunction) {
            // The name is read backwards from the first '('. In "void CProbe::parsingEnd()" the
            // '(' is at 23 and the name starts at 13; the "::" at 11 makes it a member, and the
            // owner is the word from 5 to 10, CProbe.
            size_t nameEnd = paren;
            while (nameEnd > 0 && std::isspace(static_cast<unsigned char>(header[nameEnd - 1])))
                --nameEnd;
            size_t nameStart = nameEnd;
            while (nameStart > 0 && isWordChar(header[nameStart - 1]))
                --nameStart;
            SFunction function;
            function.name = header.substr(nameStart, nameEnd - nameStart);
            function.file = file;
            function.body = text.substr(k, close - k + 1);
            if (nameStart >= 2 && header.compare(nameStart - 2, 2, "::") == 0) {
                size_t ownerStart = nameStart - 2;
                // Takes just the qualifier next to the name, so a namespace written before the
                // class does not become part of the key.
                while (ownerStart > 0 && isWordChar(header[ownerStart - 1]))
                    --ownerStart;
                function.owner = header.substr(ownerStart, nameStart - 2 - ownerStart);
                sources.members[function.owner + "::" + function.name].push_back(function);
            } else if (!function.name.empty()) {
                // The name is empty where no word character stands before the '(', as in
                // operator<(, and such a function is left out.
                sources.freeFunctions[file][function.name].push_back(function);
            }
        }
        // Jumps past the whole block, so nothing inside a function or class body is taken for a
        // definition of its own.
        k = close + 1;
        headerStart = k;
    }
}

void readBases(const std::string &text, SSources &sources)
{
    const std::string key = "class ";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // The key must start a word; otherwise the end of a longer word would count as the
        // keyword.
        if (at > 0 && isWordChar(text[at - 1]))
            continue;
        // A ';' before any '{' ends a forward declaration, whose text has no base list and is
        // dropped below. If neither follows, no later match can have one either, so the search
        // ends.
        const size_t end = text.find_first_of(";{", at);
        if (end == std::string::npos)
            break;
        const std::string head = text.substr(at + key.size(), end - at - key.size());
        const size_t colon = head.find(':');
        // Looks for "public " behind the colon. Without a colon the search starts at the end of
        // the text and finds nothing. For "class CProbe : public CBase {" the entry becomes CProbe
        // to CBase.
        const size_t publicAt = head.find("public ", colon == std::string::npos ? head.size() : colon);
        if (colon == std::string::npos || publicAt == std::string::npos)
            continue;
        sources.baseOf[firstWord(head)] = firstWord(head.substr(publicAt + 7));
    }
}

// The class and its bases below the framework, nearest first.
std::vector<std::string> chainOf(const SSources &sources, std::string owner)
{
    std::vector<std::string> chain;
    // The limit of 50 ends the walk should the recorded bases form a circle, which can happen
    // because classes are known by their bare names. With CProbe over CBase over CTestBase the
    // result is CProbe, CBase; a framework class gives an empty chain.
    while (!owner.empty() && FRAMEWORK.count(owner) == 0 && chain.size() < 50) {
        chain.push_back(owner);
        auto base = sources.baseOf.find(owner);
        owner = base == sources.baseOf.end() ? std::string() : base->second;
    }
    return chain;
}

// Matches whole words, so "throw" is not found in "throwing". A hit inside a longer word does not
// end the search, as the word may still stand alone further on.
bool hasWord(const std::string &body, const std::string &word)
{
    for (size_t at = body.find(word); at != std::string::npos; at = body.find(word, at + 1)) {
        const bool before = at == 0 || !isWordChar(body[at - 1]);
        const bool after = at + word.size() >= body.size() || !isWordChar(body[at + word.size()]);
        if (before && after)
            return true;
    }
    return false;
}

// Any of these words is enough, whether or not the statement can be reached when the program runs.
bool throws(const std::string &body)
{
    return hasWord(body, "throw") || hasWord(body, "VELM_THROW") || hasWord(body, "VELM_EXC");
}

// The functions that a body calls on its own record (or as free functions
// of its file), resolved in the chain.
std::vector<SFunction> callsOf(const SSources &sources, const SFunction &caller,
                               const std::vector<std::string> &chain)
{
    std::vector<SFunction> called;
    const std::string &body = caller.body;
    for (size_t k = 0; k < body.size(); ++k) {
        // Looks at the first character of each word and passes over the rest, so a call is not
        // found again from the middle of its name.
        if (!isWordChar(body[k]) || (k > 0 && isWordChar(body[k - 1])))
            continue;
        size_t end = k;
        while (end < body.size() && isWordChar(body[end]))
            ++end;
        size_t next = end;
        while (next < body.size() && std::isspace(static_cast<unsigned char>(body[next])))
            ++next;
        // Any word before a '(' is treated as a call. Keywords such as if and macros pass this
        // test too, but add nothing because no definition of that name is found.
        if (next >= body.size() || body[next] != '(')
            continue;
        const std::string name = body.substr(k, end - k);
        size_t before = k;
        while (before > 0 && std::isspace(static_cast<unsigned char>(body[before - 1])))
            --before;
        // A call through '.' or "->" is taken as one on another object, like other->fail() in the
        // probes, and is not followed.
        if (before > 0 && (body[before - 1] == '.' || (before > 1 && body.compare(before - 2, 2, "->") == 0)))
            continue;
        // Without a qualifier the whole chain is searched, nearest class first, so an override is
        // found before the member it replaces.
        std::vector<std::string> owners = chain;
        if (before > 1 && body.compare(before - 2, 2, "::") == 0) {
            size_t qualifierStart = before - 2;
            while (qualifierStart > 0 && isWordChar(body[qualifierStart - 1]))
                --qualifierStart;
            const std::string qualifier = body.substr(qualifierStart, before - 2 - qualifierStart);
            // A qualified call keeps at most the class it names: CBase::check(2) is looked up in
            // CBase alone, even if CProbe has a check too. A qualifier outside the chain leaves
            // nothing to search.
            owners.clear();
            for (const std::string &owner : chain)
                if (owner == qualifier)
                    owners.push_back(owner);
        }
        bool isFound = false;
        for (const std::string &owner : owners) {
            auto member = sources.members.find(owner + "::" + name);
            if (member != sources.members.end()) {
                // Arguments are not examined, so all overloads of the name count as called. The
                // first class that has the name ends the search, as name hiding does in C++.
                called.insert(called.end(), member->second.begin(), member->second.end());
                isFound = true;
                break;
            }
        }
        // A name found as a member is done, and a call whose qualifier narrowed the search is not
        // looked for among the free functions.
        if (isFound || owners.size() != chain.size())
            continue;
        // The caller's file and not that of parsingEnd: a base's member defined elsewhere sees the
        // free functions of its own file.
        auto file = sources.freeFunctions.find(caller.file);
        if (file == sources.freeFunctions.end())
            continue;
        auto function = file->second.find(name);
        if (function != file->second.end())
            called.insert(called.end(), function->second.begin(), function->second.end());
    }
    return called;
}

// The refuse functions reached from the roots (a root itself is looked
// into, even refuseAsWritten); throws met on the way outside them are
// reported.
std::set<std::string> refusalsReached(const SSources &sources, const std::vector<SFunction> &roots,
                                      const std::vector<std::string> &chain,
                                      std::set<std::string> &throwing)
{
    std::set<std::string> refusals;
    // Definitions already looked into, which ends the walk when functions call each other in a
    // circle.
    std::set<std::string> seen;
    std::deque<std::pair<SFunction, bool>> pending;
    for (const SFunction &root : roots)
        pending.emplace_back(root, true);
    while (!pending.empty()) {
        // Copied, because pop_front destroys the element that a reference would point to.
        const SFunction function = pending.front().first;
        const bool isRoot = pending.front().second;
        pending.pop_front();
        const std::string id = function.file + ":" + function.owner + "::" + function.name;
        // The body is part of the key so that overloads, equal in file, owner and name, are each
        // looked into.
        if (!seen.insert(id + function.body).second)
            continue;
        // A refuse function is noted by name and not entered, so its throws are accepted. Roots
        // are exempt, since refuseAsWritten itself starts with "refuse" and would otherwise be
        // noted in place of the functions it calls.
        if (!isRoot && function.name.compare(0, 6, "refuse") == 0) {
            refusals.insert(function.name);
            continue;
        }
        if (throws(function.body))
            throwing.insert((function.owner.empty() ? function.file + ": " : function.owner + "::") +
                            function.name);
        // The chain stays that of the starting class, even for calls made in a base's member, so a
        // virtual function called there resolves to the derived class's override.
        for (const SFunction &called : callsOf(sources, function, chain))
            pending.emplace_back(called, false);
    }
    return refusals;
}

// The violations of the rules in the sources given (file name, text).
std::vector<std::string> violations(const std::map<std::string, std::string> &files,
                                    std::set<std::string> *allowedUsed = nullptr)
{
    SSources sources;
    for (const auto &file : files) {
        const std::string text = blanked(file.second);
        readBases(text, sources);
        // Bases are read from every file, definitions from .cpp files alone. The size test keeps
        // the subtraction from wrapping around for very short names.
        if (file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".cpp") == 0)
            readDefinitions(file.first, text, sources);
    }
    std::vector<std::string> found;
    for (const auto &member : sources.members) {
        // There is always a first definition, as a key comes into being together with its first
        // entry. All definitions under a key share owner and name.
        const SFunction &definition = member.second.front();
        if (definition.name == "save") {
            // Each overload is judged for itself, so a check in one does not excuse another.
            for (const SFunction &save : member.second) {
                // Positions in the body stand for the order of execution. A name that is missing
                // gives npos, greater than every position, which the comparisons below rely on.
                const size_t writer = save.body.find("CFileWriter");
                const size_t check = save.body.find("refuseUnloadable()");
                const size_t asked = save.body.find("writeRefusingUnloadable(");
                const size_t direct = save.body.find("isDirect()");
                // A device's check comes before the first text written.
                const size_t written = std::min(asked, save.body.find("write()"));
                // The second accepted form needs isDirect(), then refuseUnloadable(), then the
                // first write, in that order. With write() placed before refuseUnloadable() in the
                // device branch, check < written fails and the save is reported.
                const bool isAskedAsWritten = asked != std::string::npos && direct != std::string::npos &&
                                              check != std::string::npos && direct < check && check < written;
                // A save that does not mention CFileWriter is not judged here.
                if (writer != std::string::npos && (check == std::string::npos || check > writer) &&
                    !isAskedAsWritten)
                    found.push_back(member.first + " writes without refuseUnloadable before");
            }
        }
        if (definition.name != "parsingEnd")
            continue;
        const std::vector<std::string> chain = chainOf(sources, definition.owner);
        std::set<std::string> throwing;
        const std::set<std::string> refusals = refusalsReached(sources, member.second, chain, throwing);
        for (const std::string &function : throwing) {
            bool isAllowed = false;
            for (const Allowed &allowed : ALLOWED) {
                if (function == allowed.function) {
                    isAllowed = true;
                    if (allowedUsed != nullptr)
                        allowedUsed->insert(allowed.function);
                }
            }
            if (!isAllowed)
                found.push_back(member.first + " reaches a throw outside a refuse function: " + function);
        }
        // Without any refusal there is nothing that a refuseAsWritten would have to repeat, so the
        // class needs none.
        if (refusals.empty())
            continue;
        // The nearest definition in the chain, the one a virtual call would run. If there is none
        // the list stays empty, nothing counts as asked, and every refusal is reported.
        std::vector<SFunction> hook;
        for (const std::string &owner : chain) {
            auto defined = sources.members.find(owner + "::refuseAsWritten");
            if (defined != sources.members.end()) {
                hook = defined->second;
                break;
            }
        }
        // Receives the throws met from refuseAsWritten, which break no rule here and are dropped.
        std::set<std::string> unused;
        const std::set<std::string> asked = refusalsReached(sources, hook, chain, unused);
        // Compared by name alone. If parsingEnd reaches refuseOld and refuseNew and the hook calls
        // refuseOld, one message about refuseNew results.
        for (const std::string &refusal : refusals)
            if (asked.count(refusal) == 0)
                found.push_back(member.first + " refuses through " + refusal +
                                ", which refuseAsWritten does not call");
    }
    return found;
}

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives the probes a chain of CProbe and CBase that ends at the framework, so rules about a base's
// members can be tried as well.
const char PROBE_HEADER[] = "class CBase : public CTestBase {};\nclass CProbe : public CBase {};\n";
// As a source file starts, before its definitions.
const char PROBE_START[] = "#define PROBE_DEFINE \\\n    void CProbe::parsingEnd() { throw 1; }\n"
                           "#include \"probe.h\"\n\nnamespace velm {\n";

} // namespace

TEST(ReadingRefusalsSources, ParsingEndsRefuseOnlyThroughWhatTheSaveAsks)
{
    // Keyed by the path relative to the source root, which also names a free function's file in
    // the messages and keeps them the same wherever the tree lies.
    std::map<std::string, std::string> files;
    const fs::path root(VELM_SOURCE_DIR);
    for (const auto &entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
            files[fs::relative(entry.path(), root).string()] = readText(entry.path());
    }
    std::set<std::string> allowedUsed;
    const std::vector<std::string> found = violations(files, &allowedUsed);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
    // A stale entry would silently excuse a throw added later to a function of that name.
    for (const Allowed &allowed : ALLOWED)
        EXPECT_EQ(1u, allowedUsed.count(allowed.function)) << "matches nothing: " << allowed.function;
}

// The scan itself, on a probe of each kind of way around.
TEST(ReadingRefusalsSources, TheScanFindsEveryWayAround)
{
    // Each source is placed inside the namespace that PROBE_START opens. That start also holds a
    // #define with a throwing parsingEnd, so every probe checks in passing that directives are
    // blanked.
    struct {
        const char *what;
        const char *source;
        // The one message expected. The whole result is compared, so an additional message fails
        // the probe too.
        const char *found; // nullptr: nothing
    } const probes[] = {
        {"a throw in parsingEnd",
         "void CProbe::parsingEnd()\n{\n    if (x)\n        VELM_THROW(IllegalStateException, \"no\");\n}\n",
         "CProbe::parsingEnd reaches a throw outside a refuse function: CProbe::parsingEnd"},
        {"a throw in a member that parsingEnd calls",
         "void CProbe::convert()\n{\n    throw VELM_EXC(IOException, \"no\");\n}\n"
         "void CProbe::parsingEnd()\n{\n    convert();\n}\n",
         "CProbe::parsingEnd reaches a throw outside a refuse function: CProbe::convert"},
        {"a throw in a base's member",
         "void CBase::check(int a)\n{\n    if (a)\n        throw 1;\n}\n"
         "void CProbe::parsingEnd()\n{\n    CBase::check(2);\n}\n",
         "CProbe::parsingEnd reaches a throw outside a refuse function: CBase::check"},
        {"a throw in a free function of the file",
         "namespace {\nvoid verify(int a)\n{\n    VELM_THROW(IllegalArgumentException, \"no\");\n}\n}\n"
         "void CProbe::parsingEnd()\n{\n    verify(1);\n}\n",
         "CProbe::parsingEnd reaches a throw outside a refuse function: probe.cpp: verify"},
        {"a refuse function that the save's check does not call",
         "void CProbe::refuseOld()\n{\n    VELM_THROW(IllegalStateException, \"no\");\n}\n"
         "void CProbe::refuseNew()\n{\n    VELM_THROW(IllegalStateException, \"no\");\n}\n"
         "void CProbe::refuseAsWritten()\n{\n    refuseOld();\n}\n"
         "void CProbe::parsingEnd()\n{\n    refuseOld();\n    refuseNew();\n}\n",
         "CProbe::parsingEnd refuses through refuseNew, which refuseAsWritten does not call"},
        {"a refuse function without any check for the save",
         "void CProbe::refuseOld()\n{\n    VELM_THROW(IllegalStateException, \"no\");\n}\n"
         "void CProbe::parsingEnd()\n{\n    refuseOld();\n}\n",
         "CProbe::parsingEnd refuses through refuseOld, which refuseAsWritten does not call"},
        {"a save that writes before the check",
         "void CProbe::save(const std::string &name)\n{\n    CFileWriter file(name, \"x\");\n"
         "    refuseUnloadable();\n}\n",
         "CProbe::save writes without refuseUnloadable before"},
        {"a save that asks its records as they are written, but not before a device takes them",
         "void CProbe::save(const std::string &name)\n{\n    CFileWriter file(name, \"x\");\n"
         "    writeRefusingUnloadable(write);\n}\n",
         "CProbe::save writes without refuseUnloadable before"},
        {"a save that writes to a device before it asks",
         "void CProbe::save(const std::string &name)\n{\n    CFileWriter file(name, \"x\");\n"
         "    const auto write = [&] { serialize(emitter); };\n    if (file.isDirect()) {\n"
         "        write();\n        refuseUnloadable();\n    } else {\n"
         "        writeRefusingUnloadable(write);\n    }\n}\n",
         "CProbe::save writes without refuseUnloadable before"},
        {"a save that asks its records as they are written, a device before",
         "void CProbe::save(const std::string &name)\n{\n    CFileWriter file(name, \"x\");\n"
         "    const auto write = [&] { serialize(emitter); };\n    if (file.isDirect()) {\n"
         "        refuseUnloadable();\n        write();\n    } else {\n"
         "        writeRefusingUnloadable(write);\n    }\n}\n",
         nullptr},
        {"throws only in comments and texts, a refuse function the base's check calls, a save that "
         "checks first",
         "void CBase::refuseOld()\n{\n    throw 1;\n}\n"
         "void CBase::refuseAsWritten()\n{\n    refuseOld();\n}\n"
         "void CProbe::parsingEnd()\n{\n    // throw here\n    log(\"VELM_THROW\");\n    other->fail();\n"
         "    refuseOld();\n}\n"
         "void CProbe::save(const std::string &name)\n{\n    refuseUnloadable();\n"
         "    CFileWriter file(name, \"x\");\n}\n",
         nullptr},
    };
    for (const auto &probe : probes) {
        SCOPED_TRACE(probe.what);
        // The "}\n" added at the end closes the namespace opened by PROBE_START.
        const std::vector<std::string> found =
            violations({{"probe.h", PROBE_HEADER}, {"probe.cpp", PROBE_START + std::string(probe.source) + "}\n"}});
        if (probe.found == nullptr)
            EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
        else
            EXPECT_EQ(std::vector<std::string>{probe.found}, found);
    }
}

} // namespace readingrefusals_sources_test
