// Text carried as XML character data in CDATA sections, for raw text that a
// writer copies into a document (a style sheet) and a reader must get back
// unchanged.
#pragma once

#include <string>

namespace velm {

// The text as CDATA sections, split inside each "]]>" (which would end
// one), and the characters that XML 1.0 does not allow (and bytes that are
// not UTF-8) as U+FFFD, as escaped XML text has them.
std::string toCDataSections(const std::string &text);

}  // namespace velm
