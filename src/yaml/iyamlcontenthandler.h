// The receiver of the parser front end's events; events are passed by
// reference and stay owned by the parser, so a handler copies what it keeps.
#pragma once

#include <string>

#include "yaml/engine/velm_yaml_engine.h"

namespace velm {

class IYAMLContentHandler {
public:
    virtual void streamStart(yaml::yaml_encoding_t encoding) = 0;
    virtual void streamEnd() = 0;
    virtual void documentStart(int major, int minor, yaml::yaml_tag_directive_t *tagsStart,
                               yaml::yaml_tag_directive_t *tagsEnd) = 0;
    virtual void documentEnd() = 0;
    virtual void alias(const yaml::yaml_event_t &event) = 0;
    virtual void scalar(const yaml::yaml_event_t &event) = 0;
    virtual void sequenceStart(const yaml::yaml_event_t &event) = 0;
    virtual void sequenceEnd() = 0;
    virtual void mappingStart(const yaml::yaml_event_t &event, size_t line) = 0;
    virtual void mappingEnd() = 0;
    // A handler that keeps the comment lines after a document's last value
    // gets them through documentComment before the document's end; other
    // handlers find them at the end of the last scalar's line.
    virtual bool keepsDocumentComment() const { return false; }
    virtual void documentComment(const std::string &) {}
    // Where the node starts whose event failed last, when the handler knows
    // it better than the event itself (which the parser reports otherwise):
    // a collection that is a mapping's value belongs to its key, a
    // collection's end to the collection. False leaves the mark as it is.
    virtual bool getFailedNodeMark(yaml::yaml_mark_t &) const { return false; }

protected:
    ~IYAMLContentHandler() = default;
};

} // namespace velm
