// Helpers of the tests of the parser front end, the receivers and the YAML
// emitter: parse a text into a tree of YAML values, write a tree as YAML,
// and list the comment lines of a text in order.
#pragma once

#include "yaml/cyamlemitter.h"
#include "yaml/cyamlparser.h"
#include "yaml/cyamlreceivers.h"
#include "yaml/cyamltestcontenthandler.h"

#include "emit_support.h"

#include <sstream>
#include <string>
#include <vector>

namespace velm {
namespace treesupport {

inline CYAMLObjectSPtr parseTree(const std::string &text)
{
    std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
    CYAMLTestContentHandler handler(receiver);
    CYAMLParser parser;
    parser.setContentHandler(&handler);
    parser.parseString(text);
    return receiver->getRoot();
}

inline std::string emitTree(const CYAMLObject &root)
{
    std::ostringstream out;
    CYAMLEmitter emitter(out);
    emitter.startStream();
    emitter.startDocument(true);
    emitter.write(root);
    emitter.endDocument(true);
    emitter.endStream();
    return out.str();
}

inline std::string roundTrip(const std::string &text)
{
    CYAMLObjectSPtr root = parseTree(text);
    return root ? emitTree(*root) : std::string();
}

// The comment lines of a text as the engine reads them, in text order.
inline std::vector<std::string> commentLines(const std::string &text)
{
    yaml::emitsupport::EventList events;
    std::string problem;
    if (!yaml::emitsupport::parseEvents(text, &events, &problem))
        return {"<does not parse: " + problem + ">"};
    return yaml::emitsupport::commentTexts(events);
}

// The description of the exception of the family that the action threw,
// with the text of its data.
template <class Exception, class Action>
std::string failureOf(Action action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.getDescription() + "|" + e.getData();
    } catch (const std::exception &e) {
        return std::string("other: ") + e.what();
    }
    return "nothing thrown";
}

} // namespace treesupport
} // namespace velm
