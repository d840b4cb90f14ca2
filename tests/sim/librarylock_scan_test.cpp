// Reads the simulator's sources and fails on a way into the library that
// does not take its lock (duvalink/sim/librarylock.h): an export, or a
// method of an object that the library hands to a client (a class that
// implements an interface of the contract header), whose body does not
// begin with it. Classes whose objects touch nothing of the library's state
// are listed with why; an entry that matches nothing fails too.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace librarylock_scan_test {
namespace {

using velm::test::sourcescan::SourceFile;
using velm::test::sourcescan::Token;

// One class, or one whole file, that the scan passes over. The file must be spelled as the scan
// reports its path, and reason is for the reader: the test never looks at it.
struct Exempt {
    const char *file;   // below duvalink/sim/
    const char *klass;  // empty: every class of the file
    const char *reason;
};

const char OWN_COPY[] =
    "the plug-in interface's records: each holds its own copy of what it answers (or a shared program that "
    "nothing changes) and touches nothing of the library's state";

// An entry matches on file and class together, so a class of the same name in another file is
// still checked. Add one only for a class that implements a contract interface, as others never
// ask for an exemption and the entry would then fail as unused.
const Exempt EXEMPT[] = {
    {"eclipse/globals.cpp", "", OWN_COPY},
    {"eclipse/instructions.cpp", "", OWN_COPY},
    {"eclipse/plugindata.cpp", "", OWN_COPY},
    {"eclipse/stackframes.cpp", "", OWN_COPY},
    {"eclipse/symbols.h", "", OWN_COPY},
    {"codecacheobject.cpp", "ItemObject", "an item copied out of the cache, held by the client"},
    {"descriptors.cpp", "EnumMap", "a part of its descriptor, made with it and only read"},
    {"descriptors.cpp", "EnumMaps", "a part of its descriptor, made with it and only read"},
    {"descriptors.cpp", "Items", "a part of its descriptor or menu, made with it and only read"},
    {"descriptors.cpp", "Item", "a part of its descriptor or menu, made with it and only read"},
    {"descriptors.cpp", "Data", "a part of its descriptor, made with it and only read"},
    {"eclipse/objects.h", "List", OWN_COPY},
    {"hilunit.cpp", "ChannelList", "the channels copied into the information object that holds the list"},
    {"hilunit.cpp", "ChannelObject", "a channel copied into the information object that holds it"},
};

// One way in that lacks the lock: the file, the name as "Class::method" or the export's bare name,
// and the line to report.
struct Door {
    std::string file;
    std::string where;
    size_t line;
};

// Blanks out preprocessor lines, so that only code is read.
std::string withoutDirectives(std::string code)
{
    // Characters are overwritten and not removed, and newlines stay, so token offsets still lead
    // to the right line of the source.
    size_t at = 0;
    while (at < code.size()) {
        const size_t end = code.find('\n', at);
        const size_t stop = end == std::string::npos ? code.size() : end;
        const size_t first = code.find_first_not_of(" \t", at);
        // On a blank line the first other character lies past stop, or is npos, which is larger
        // than any position; both fail this test.
        if (first < stop && code[first] == '#') {
            size_t last = stop;
            // A backslash just before the newline carries the directive on, so a macro of several
            // lines is blanked to its end. Otherwise the braces in its body would upset the
            // matching of braces in the code.
            while (last > at && last < code.size() && code[last - 1] == '\\') {
                const size_t next = code.find('\n', last + 1);
                last = next == std::string::npos ? code.size() : next;
            }
            for (size_t k = first; k < last; ++k) {
                if (code[k] != '\n') {
                    code[k] = ' ';
                }
            }
            at = last + 1;
        } else {
            at = stop + 1;
        }
    }
    return code;
}

// Whether the body opening at token open begins with the lock, or only
// returns a constant (a reserved slot).
bool beginsWithLock(const std::vector<Token> &all, size_t open)
{
    // Six tokens are enough, as the longest accepted opening, the qualified one, has exactly six.
    // Stopping at the first ";" or "}" keeps a short body from running into the code after it.
    std::vector<std::string> first;
    for (size_t k = open + 1; k < all.size() && first.size() < 6; ++k) {
        first.push_back(all[k].m_strText);
        if (all[k].m_strText == ";" || all[k].m_strText == "}") {
            break;
        }
    }
    const std::vector<std::string> lock = {"const", "LibraryLock", "lock", ";"};
    const std::vector<std::string> qualified = {"const", "duvasim", "::", "LibraryLock", "lock", ";"};
    // Compared token by token, so the lock must be the first statement, const, and named lock.
    if (first == lock || first == qualified) {
        return true;
    }
    // Accepts "return E_NOTIMPL;" or "return 0;", whose middle token has just capitals, digits and
    // underscores. "return m_dwRefs;" has small letters and is refused, since it reads state.
    return first.size() == 3 && first[0] == "return" && first[2] == ";" &&
           first[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") == std::string::npos;
}

// Index of the "}" that matches the "{" at open, or all.size() if the braces never balance. The
// depth goes down only at a "}", because && evaluates its right side only then.
size_t closingOf(const std::vector<Token> &all, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < all.size(); ++k) {
        if (all[k].m_strText == "{") {
            ++depth;
        } else if (all[k].m_strText == "}" && --depth == 0) {
            return k;
        }
    }
    return all.size();
}

// The doors without the lock in one file: its exports, and the methods of
// its classes that implement an interface of the contract (overrides,
// defined in the class or out of it in files); klasses collects those
// classes with their overrides for the files read after.
struct Scanner {
    // Interface names; a class with one of them among its bases is taken for an object handed to
    // clients.
    std::set<std::string> m_contract;
    std::set<std::pair<std::string, std::string>> m_exempt;  // file, class ("" all)
    // Filled by readClasses and searched by readDefinitions. Exempt classes are left out, which
    // also frees their methods defined outside the class.
    std::vector<std::pair<std::string, std::set<std::string>>> m_classes;
    // The entries that matched something, compared with the full list at the end of the test.
    std::set<std::pair<std::string, std::string>> m_usedExemptions;

    // Marks the first matching entry as used and stops. The set sorts the empty class name first,
    // so where a whole file is listed, an entry for one of its classes would never be marked and
    // would be reported as not found.
    bool isExempt(const std::string &file, const std::string &klass)
    {
        for (const auto &entry : m_exempt) {
            if (entry.first == file && (entry.second.empty() || entry.second == klass)) {
                m_usedExemptions.insert(entry);
                return true;
            }
        }
        return false;
    }

    // First pass: the classes and their overrides; inline bodies judged.
    void readClasses(const std::string &file, const std::string &text, std::vector<Door> &found)
    {
        const std::string code = withoutDirectives(velm::test::sourcescan::stripped(text));
        const std::vector<Token> all = velm::test::sourcescan::tokens(code);
        for (size_t i = 0; i + 2 < all.size(); ++i) {
            if ((all[i].m_strText != "class" && all[i].m_strText != "struct") || !all[i + 1].m_isName) {
                continue;
            }
            // A nested class defined outside its class: A::B names B.
            size_t named = i + 1;
            while (named + 2 < all.size() && all[named + 1].m_strText == "::" && all[named + 2].m_isName) {
                named += 2;
            }
            const std::string klass = all[named].m_strText;
            const std::string after = all[named + 1].m_strText;
            // In "template <class T, class U = int>" the keyword introduces a parameter and no
            // class body follows.
            if (after == "," || after == ">" || after == "=") {
                continue;  // a template's parameter
            }
            size_t k = named + 1;
            bool isContract = false;
            bool hasBases = false;
            // Reads on to the body or to the ";" of a mere declaration. Names count once a ":" was
            // seen, and template arguments count too: "ProbeFacet final : public
            // Facet<DuvalinkDebug2>" is a contract class through the name inside the brackets.
            while (k < all.size() && all[k].m_strText != "{" && all[k].m_strText != ";") {
                hasBases = hasBases || all[k].m_strText == ":";
                isContract = isContract || (hasBases && m_contract.count(all[k].m_strText) != 0);
                ++k;
            }
            // Goes on with the next token and not past the body, so a contract class nested in
            // this one is still found.
            if (k >= all.size() || all[k].m_strText != "{" || !isContract) {
                continue;
            }
            const size_t end = closingOf(all, k);
            // Asked after the contract check, so an entry for a class that implements no contract
            // interface stays unused.
            const bool exempt = isExempt(file, klass);
            std::set<std::string> overrides;
            // The word override marks the methods to check. Their names are kept even when there
            // is no body here, because the second pass needs them to recognise the definitions.
            for (size_t m = k + 1; m < end; ++m) {
                if (all[m].m_strText != "override") {
                    continue;
                }
                // The method's name: the name before the parenthesis that
                // opens its parameters.
                size_t close = m;
                // Steps back over words such as const or noexcept between the parameters and
                // override.
                while (close > k && all[close].m_strText != ")") {
                    --close;
                }
                int depth = 0;
                size_t open = close;
                // Walks backwards, so ")" opens a level and "(" closes it; parentheses inside the
                // parameter list are thus passed over. For "GetInfo(SCPUInfo *info) override" it
                // stops at the "(" after GetInfo.
                for (; open > k; --open) {
                    if (all[open].m_strText == ")") {
                        ++depth;
                    } else if (all[open].m_strText == "(" && --depth == 0) {
                        break;
                    }
                }
                const std::string name = all[open - 1].m_strText;
                overrides.insert(name);
                // Only a body that follows at once is judged here; "override;" is left to
                // readDefinitions.
                if (!exempt && m + 1 < end && all[m + 1].m_strText == "{" && !beginsWithLock(all, m + 1)) {
                    found.push_back({file, klass + "::" + name, velm::test::sourcescan::lineOf(code, all[m].m_offset)});
                }
            }
            if (!exempt) {
                m_classes.push_back({klass, overrides});
            }
            // Resumes just inside the body, so that nested classes get their own turn.
            i = k;
        }
    }

    // Second pass: exports and out-of-line definitions.
    void readDefinitions(const std::string &file, const std::string &text, std::vector<Door> &found)
    {
        const std::string code = withoutDirectives(velm::test::sourcescan::stripped(text));
        const std::vector<Token> all = velm::test::sourcescan::tokens(code);
        // Finds the "{" that starts a function's body, or all.size() when a ";" outside
        // parentheses comes first, which means a declaration without a body.
        auto bodyAfter = [&all](size_t from) {
            int depth = 0;
            for (size_t k = from; k < all.size(); ++k) {
                const std::string &t = all[k].m_strText;
                if (t == "(") {
                    ++depth;
                } else if (t == ")") {
                    --depth;
                } else if (depth == 0 && t == ";") {
                    return all.size();
                } else if (depth == 0 && t == "{") {
                    return k;
                }
            }
            return all.size();
        };
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].m_strText == "DUVALINK_EXPORT") {
                const size_t open = bodyAfter(i);
                // The export's name is the token before its first "(".
                size_t name = i;
                while (name < open && all[name].m_strText != "(") {
                    ++name;
                }
                if (open < all.size() && !beginsWithLock(all, open)) {
                    found.push_back({file, all[name - 1].m_strText, velm::test::sourcescan::lineOf(code, all[i].m_offset)});
                }
                continue;
            }
            // Looks for the four tokens Class :: method (. For a nested class written
            // Outer::Inner::method( the match is made at Inner, the name under which readClasses
            // stored it.
            if (i + 3 >= all.size() || all[i + 1].m_strText != "::" || all[i + 3].m_strText != "(") {
                continue;
            }
            // Classes are looked up by name alone, whichever file declared them, so a method in a
            // .cpp file is matched with its class in a header.
            for (const auto &klass : m_classes) {
                if (klass.first != all[i].m_strText || klass.second.count(all[i + 2].m_strText) == 0) {
                    continue;
                }
                // A definition, not a call: the parameters end at a body.
                size_t close = i + 3;
                int depth = 0;
                for (; close < all.size(); ++close) {
                    if (all[close].m_strText == "(") {
                        ++depth;
                    } else if (all[close].m_strText == ")" && --depth == 0) {
                        break;
                    }
                }
                // After a call comes ";" or an operator and not "{", so "return
                // ProbeFacet::GetInfo(nullptr);" is not taken for a definition.
                size_t open = close + 1;
                while (open < all.size() && (all[open].m_strText == "const" || all[open].m_strText == "noexcept")) {
                    ++open;
                }
                if (open < all.size() && all[open].m_strText == "{" && !beginsWithLock(all, open)) {
                    found.push_back({file, klass.first + "::" + all[i + 2].m_strText,
                                     velm::test::sourcescan::lineOf(code, all[i].m_offset)});
                }
            }
        }
    }
};

// One "file:line: name" line for each door and an empty string for none, so that a failed
// comparison with "" prints the whole list.
std::string describe(const std::vector<Door> &found)
{
    std::string text;
    for (const Door &each : found) {
        text += each.file + ":" + std::to_string(each.line) + ": " + each.where + "\n";
    }
    return text;
}

// The interfaces and records that the contract header declares.
std::set<std::string> contractNames()
{
    // A header that cannot be opened yields an empty set, with which no class would be checked;
    // the test asserts that DuvalinkDebug2 is in the set for this reason.
    std::ifstream in(std::string(VELM_SOURCE_DIR) + "/duvalink/include/duvalink.h", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<Token> all =
        velm::test::sourcescan::tokens(velm::test::sourcescan::stripped(text.str()));
    std::set<std::string> names;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if ((all[i].m_strText == "class" || all[i].m_strText == "struct") && all[i + 1].m_isName) {
            names.insert(all[i + 1].m_strText);
        }
    }
    return names;
}

// Runs the first pass over all sources before the second, since a definition may be read before
// the file that declares its class. The scanner gathers state as it goes, so each scan starts with
// a new one.
std::vector<Door> scan(Scanner &scanner, const std::vector<SourceFile> &sources)
{
    std::vector<Door> found;
    for (const SourceFile &source : sources) {
        scanner.readClasses(source.m_strPath, source.m_strCode, found);
    }
    for (const SourceFile &source : sources) {
        scanner.readDefinitions(source.m_strPath, source.m_strCode, found);
    }
    return found;
}

TEST(LibraryLockScan, finds_every_way_in_without_the_lock)
{
    // AddRef lacks the lock in its inline body, while Reserved1 returns a constant and Release
    // takes the lock. Helper has no contract base, so its append is not judged despite having no
    // lock.
    const std::string header =
        "class ProbeFacet final : public Facet<DuvalinkDebug2> {\n"
        "public:\n"
        "    HRESULT GetInfo(SCPUInfo *info) override;\n"
        "    HRESULT GetStatus(DWORD flags, SStatus *status) override;\n"
        "    HRESULT Reserved1() override { return E_NOTIMPL; }\n"
        "    DWORD AddRef() override { return ++m_dwRefs; }\n"
        "    DWORD Release() override\n    {\n        const LibraryLock lock;\n        return --m_dwRefs;\n    }\n"
        "};\n"
        "class Helper : public ReadSink {\n    void append(const char *text) override { m_text += text; }\n};\n";
    // GetInfo and DuvalinkSim_Probe lack the lock. GetStatus takes it and also calls GetInfo,
    // which must not count as a second definition; DuvalinkSim_Locked uses the qualified spelling.
    const std::string source =
        "HRESULT ProbeFacet::GetInfo(SCPUInfo *info)\n{\n    HRESULT result = S_OK;\n    return result;\n}\n"
        "HRESULT ProbeFacet::GetStatus(DWORD flags, SStatus *status)\n{\n    const LibraryLock lock;\n"
        "    return ProbeFacet::GetInfo(nullptr);\n}\n"
        "DUVALINK_EXPORT void DuvalinkSim_Probe(DWORD value)\n{\n    Simulator::instance().reset();\n}\n"
        "DUVALINK_EXPORT int DuvalinkSim_Locked()\n{\n    const duvasim::LibraryLock lock;\n    return 0;\n}\n";
    Scanner scanner;
    scanner.m_contract = {"DuvalinkDebug2"};
    const std::vector<Door> found =
        scan(scanner, {{"probe.h", velm::test::sourcescan::stripped(header)},
                       {"probe.cpp", velm::test::sourcescan::stripped(source)}});
    std::vector<std::string> where;
    for (const Door &each : found) {
        where.push_back(each.where);
    }
    // Inline bodies come first, from the first pass, then definitions and exports in the order of
    // the text.
    EXPECT_EQ((std::vector<std::string>{"ProbeFacet::AddRef", "ProbeFacet::GetInfo", "DuvalinkSim_Probe"}), where);
}

TEST(LibraryLockScan, every_export_and_every_method_of_a_clients_object_takes_the_lock)
{
    Scanner scanner;
    scanner.m_contract = contractNames();
    ASSERT_GT(scanner.m_contract.count("DuvalinkDebug2"), 0u);
    for (const Exempt &exempt : EXEMPT) {
        scanner.m_exempt.insert({exempt.file, exempt.klass});
    }
    const std::vector<Door> found =
        scan(scanner, velm::test::sourcescan::sourcesBelow(std::string(VELM_SOURCE_DIR) + "/duvalink/sim"));
    EXPECT_EQ("", describe(found)) << "ways into the library that do not take its lock";
    // Guards against an empty success: if the scan recognised hardly any classes, the list of
    // doors would be empty too.
    EXPECT_GT(scanner.m_classes.size(), 8u);
    // An entry whose class was renamed, moved or removed fails here, so the list cannot outlive
    // the code it excuses.
    for (const Exempt &exempt : EXEMPT) {
        EXPECT_EQ(1u, scanner.m_usedExemptions.count({exempt.file, exempt.klass}))
            << exempt.file << " " << exempt.klass << " is listed but not found";
    }
}

}  // namespace
}  // namespace librarylock_scan_test
