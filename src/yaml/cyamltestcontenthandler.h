// Tracks where each event falls (outside any collection, in a sequence, at
// a mapping key or value), resolves aliases of anchored scalars and forwards
// every event to the current receiver.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "yaml/itestparsereventreceiver.h"
#include "yaml/iyamlcontenthandler.h"

namespace velm {

class CYAMLTestContentHandler : public IYAMLContentHandler {
public:
    // Aliases may expand to at most this many bytes of text in one parse,
    // so that a small text cannot exhaust memory.
    static const size_t ALIAS_EXPANSION_LIMIT = 16 * 1024 * 1024;

    explicit CYAMLTestContentHandler(const ITestParserEventReceiverSPtr &rootReceiver);
    virtual ~CYAMLTestContentHandler() = default;

    void streamStart(yaml::yaml_encoding_t encoding) override;
    void streamEnd() override;
    void documentStart(int major, int minor, yaml::yaml_tag_directive_t *tagsStart,
                       yaml::yaml_tag_directive_t *tagsEnd) override;
    void documentEnd() override;
    void alias(const yaml::yaml_event_t &event) override;
    void scalar(const yaml::yaml_event_t &event) override;
    void sequenceStart(const yaml::yaml_event_t &event) override;
    void sequenceEnd() override;
    void mappingStart(const yaml::yaml_event_t &event, size_t line) override;
    void mappingEnd() override;
    // The root receiver decides whether the document's own comments are kept.
    bool keepsDocumentComment() const override;
    void documentComment(const std::string &commentLines) override;
    bool getFailedNodeMark(yaml::yaml_mark_t &mark) const override;

private:
    enum : int { OUTSIDE = 0, IN_SEQUENCE = 1, AT_KEY = 2, AT_VALUE = 3 };
    // The receiver for the next event; refuses a second root.
    ITestParserEventReceiver &receiver();
    void setNodeMark(const yaml::yaml_mark_t &mark);
    // The node mark of a collection that starts with the event.
    void setCollectionMark(const yaml::yaml_event_t &event);
    // Pushes the node mark with the position to return to.
    void startCollection(int position);
    int endCollection();

    std::map<std::string, std::string> m_anchors;
    int m_position;
    std::deque<int> m_savedPositions;
    ITestParserEventReceiverSPtr m_receiver;
    ITestParserEventReceiverSPtr m_root;
    bool m_rootSeen;
    size_t m_aliasBytes;
    // The start of the last key read, the start of each open collection (its
    // key's for a mapping value), and of the node being handled.
    yaml::yaml_mark_t m_keyMark;
    std::vector<yaml::yaml_mark_t> m_collectionMarks;
    yaml::yaml_mark_t m_nodeMark;
    bool m_hasNodeMark;
};

} // namespace velm
