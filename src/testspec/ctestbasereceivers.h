// The receivers that turn parse events into records: one fills a record
// section by section (in the mapping form or, for classes that accept it,
// the list form), the other fills one list section, one element per mapping.
#pragma once

#include "testspec/ctestbase.h"
#include "yaml/itestparsereventreceiver.h"

namespace velm {

class CTestBaseReceiver : public ITestParserEventReceiver {
public:
    // sectionKey is the key under which the parent holds the record (none
    // for a document's record and a list element), to name it in errors.
    CTestBaseReceiver(const ITestParserEventReceiverSPtr &parent, const CTestBaseSPtr &testBase,
                      const CYAMLScalar &sectionKey = CYAMLScalar());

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
    // "Sequence not allowed in section: " and the current key, or the
    // record's own key when none was read yet, with the form expected.
    void refuseSequence();

    ITestParserEventReceiverSPtr m_parent;
    CTestBaseSPtr m_testBase;
    int m_section;
    // -1 until a key (or list position) names a section.
    int m_sectionType;
    CYAMLScalar m_key;
    CYAMLScalar m_sectionKey;
};

class CTestBaseListReceiver : public ITestParserEventReceiver {
public:
    // sectionKey is the list's key as read, whose place an error names
    // when the list was given as a mapping.
    CTestBaseListReceiver(const ITestParserEventReceiverSPtr &parent, const CTestBaseSPtr &owner,
                          int section, const CYAMLScalar &sectionKey = CYAMLScalar());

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
    CYAMLScalar m_sectionKey;
};

} // namespace velm
