// Text of the XML library as UTF-8 strings, whatever the process's locale:
// element names, attribute values and character data of the exported XML
// files pass through here before they are compared or converted.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace velm {

// The null-terminated UTF-16 text as UTF-8; a null pointer gives "".
std::string xml2str(const XMLCh *text);

// Appends length UTF-16 units as UTF-8. ASCII text is copied as it is; a
// surrogate without its partner becomes U+FFFD.
void appendXml2str(std::string &out, const XMLCh *text, XMLSize_t length);

} // namespace velm
