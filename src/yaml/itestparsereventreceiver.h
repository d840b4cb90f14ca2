// A receiver of parse events that fills one object and hands back the
// receiver for the next events: itself, a child for a nested value, or its
// parent when its own collection has ended.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "yaml/engine/velm_yaml_engine.h"

namespace velm {

class ITestParserEventReceiver;
typedef std::shared_ptr<ITestParserEventReceiver> ITestParserEventReceiverSPtr;

class ITestParserEventReceiver : public std::enable_shared_from_this<ITestParserEventReceiver> {
public:
    virtual ITestParserEventReceiverSPtr mappingStart(const yaml::yaml_event_t &event,
                                                      size_t line) = 0;
    virtual ITestParserEventReceiverSPtr setScalarMappingKey(const yaml::yaml_event_t &event) = 0;
    virtual void setScalarMappingValue(const yaml::yaml_event_t &event) = 0;
    virtual ITestParserEventReceiverSPtr mappingEnd() = 0;
    virtual ITestParserEventReceiverSPtr sequenceStart(const yaml::yaml_event_t &event) = 0;
    virtual void setSequenceScalar(const yaml::yaml_event_t &event) = 0;
    virtual ITestParserEventReceiverSPtr sequenceEnd() = 0;
    // A root receiver that answers true gets the comment lines after its
    // document's last value, which then belong to the object it fills.
    virtual bool keepsDocumentComment() const { return false; }
    virtual void setDocumentComment(const std::string &) {}

    virtual ~ITestParserEventReceiver() = default;
};

} // namespace velm
