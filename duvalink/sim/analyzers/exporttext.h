// Texts shared by the export writers of analyzer documents: element text
// escaping, name filters, CSV fields, the fields of saved recording lines
// and the local date and time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duvasim {

// The text with '&', '<' and '>' escaped as XML element text.
std::string xmlEscaped(const std::string &text);

// The patterns of a filter text: '*' and '?' patterns separated by ';' or
// ',', blanks around each taken away.
std::vector<std::string> namePatterns(const std::string &text);

// Whether the name matches one of the patterns; every name passes none.
bool passesPatterns(const std::vector<std::string> &patterns, const std::string &name);

// A field of a saved recording line: '\\', ',', line feed and carriage
// return escaped as \\, \c, \n, \r; and the fields of such a line, split
// at unescaped commas and unescaped.
std::string escapedField(const std::string &text);
std::vector<std::string> savedFields(const std::string &text);
// An unsigned number of a saved line (decimal, or hexadecimal with 0x) up
// to limit; false for anything else.
bool readSavedNumber(const std::string &text, uint64_t limit, uint64_t &number);
// A CSV field, quoted when it holds the delimiter, a quote or a line feed;
// a row of such fields with its line feed.
std::string csvField(const std::string &text, const std::string &delimiter);
std::string csvRow(const std::vector<std::string> &fields, const std::string &delimiter);

// The local time now in the strftime format.
std::string localTimeText(const char *format);

}  // namespace duvasim
