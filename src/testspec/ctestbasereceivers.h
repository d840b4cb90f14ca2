// The receivers that turn parse events into records: one fills a record
// section by section (in the mapping form or, for classes that accept it,
// the list form), the other fills one list section, one element per mapping.
#pragma once

#include "testspec/ctestbase.h"
#include "yaml/itestparsereventreceiver.h"

namespace velm {

class CTestBaseReceiver : public ITestParserEventReceiver {
public:
    CTestBaseReceiver(const ITestParserEventReceiverSPtr &parent, const CTestBaseSPtr &testBase);

    ITestParserEventReceiverSPtr mappingStart(const yaml::yaml_event_t &event,
                                              size_t line) override;
    ITestParserEventReceiverSPtr setScalarMappingKey(const yaml::yaml_event_t &event) override;
    void setScalarMappingValue(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr mappingEnd() override;
    ITestParserEventReceiverSPtr sequenceStart(const yaml::yaml_event_t &event) override;
    void setSequenceScalar(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr sequenceEnd() override;
    // The comment lines that end a document belong to the record read from
    // it, so that they stay when its last value goes.
    bool keepsDocumentComment() const override { return !m_parent; }
    void setDocumentComment(const std::string &commentLines) override;

    // Raises when the current section already holds a non-empty value.
    void throwIfNotEmpty(int section);

private:
    // "Sequence not allowed in section: " and the current key.
    void refuseSequence();

    ITestParserEventReceiverSPtr m_parent;
    CTestBaseSPtr m_testBase;
    int m_section;
    // -1 until a key (or list position) names a section.
    int m_sectionType;
    CYAMLScalar m_key;
};

class CTestBaseListReceiver : public ITestParserEventReceiver {
public:
    CTestBaseListReceiver(const ITestParserEventReceiverSPtr &parent, const CTestBaseSPtr &owner,
                          int section);

    ITestParserEventReceiverSPtr mappingStart(const yaml::yaml_event_t &event,
                                              size_t line) override;
    ITestParserEventReceiverSPtr setScalarMappingKey(const yaml::yaml_event_t &event) override;
    void setScalarMappingValue(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr mappingEnd() override;
    ITestParserEventReceiverSPtr sequenceStart(const yaml::yaml_event_t &event) override;
    void setSequenceScalar(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr sequenceEnd() override;

private:
    ITestParserEventReceiverSPtr m_parent;
    CTestBaseSPtr m_owner;
    int m_section;
};

} // namespace velm
