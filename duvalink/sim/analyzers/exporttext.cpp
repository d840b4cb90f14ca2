/*
 * Stateless text helpers in two groups: one writes and filters export output, the other writes and
 * reads back the comma-separated lines of saved recordings. escapedField and savedFields are
 * inverses, so a change to one escape must be made in both. A filter text goes through
 * namePatterns once, and passesPatterns then tests names against the resulting list.
 */
#include "analyzers/exporttext.h"

#include <fnmatch.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace duvasim {

std::string xmlEscaped(const std::string &text)
{
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string escapedField(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        // The backslash is doubled so that a literal "\c" in the text comes back as those two
        // characters and not as a comma.
        case '\\': out += "\\\\"; break;
        // No raw comma is left in the result, so a reader can split at each unescaped one: "a,b"
        // becomes "a\cb".
        case ',': out += "\\c"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::vector<std::string> savedFields(const std::string &text)
{
    // Starts with one field, so an empty text gives one empty field and "a," gives two.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // An unknown escape yields the character itself, which also turns "\\" back into one
            // backslash.
            fields.back() += next == 'c' ? ',' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool readSavedNumber(const std::string &text, uint64_t limit, uint64_t &number)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || value > limit) {
        return false;
    }
    number = value;
    return true;
}

std::vector<std::string> namePatterns(const std::string &text)
{
    std::vector<std::string> patterns;
    std::string each;
    // The added ';' flushes the last pattern; " a* ; ;b" gives "a*" and "b", as blank pieces are
    // dropped.
    for (const char c : text + ";") {
        if (c == ';' || c == ',') {
            const size_t first = each.find_first_not_of(' ');
            if (first != std::string::npos) {
                patterns.push_back(each.substr(first, each.find_last_not_of(' ') - first + 1));
            }
            each.clear();
        } else {
            each += c;
        }
    }
    return patterns;
}

bool passesPatterns(const std::vector<std::string> &patterns, const std::string &name)
{
    if (patterns.empty()) {
        return true;
    }
    for (const std::string &pattern : patterns) {
        // With no flags set, '*' also matches '/' and a leading period.
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string csvField(const std::string &text, const std::string &delimiter)
{
    if (text.find_first_of("\"\n") == std::string::npos && text.find(delimiter) == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string csvRow(const std::vector<std::string> &fields, const std::string &delimiter)
{
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        row += (i == 0 ? "" : delimiter) + csvField(fields[i], delimiter);
    }
    return row + "\n";
}

std::string localTimeText(const char *format)
{
    const std::time_t seconds = std::time(nullptr);
    std::tm local = {};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

}  // namespace duvasim
