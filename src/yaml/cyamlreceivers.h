// The receivers that build YAML values from parse events: a whole document
// as a tree, a map of scalars, and a sequence of scalars (nested sequences
// allowed).
#pragma once

#include <vector>

#include "yaml/cyamlmap.h"
#include "yaml/cyamlsequence.h"
#include "yaml/itestparsereventreceiver.h"

namespace velm {

class CYAMLReceiver : public ITestParserEventReceiver {
public:
    CYAMLReceiver() = default;

    ITestParserEventReceiverSPtr mappingStart(const yaml::yaml_event_t &event,
                                              size_t line) override;
    ITestParserEventReceiverSPtr setScalarMappingKey(const yaml::yaml_event_t &event) override;
    void setScalarMappingValue(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr mappingEnd() override;
    ITestParserEventReceiverSPtr sequenceStart(const yaml::yaml_event_t &event) override;
    void setSequenceScalar(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr sequenceEnd() override;

    // The root collection; empty when the text held none.
    CYAMLObjectSPtr getRoot() const { return m_root; }

private:
    void store(const CYAMLObjectSPtr &collection);
    ITestParserEventReceiverSPtr collectionEnd();

    std::vector<CYAMLObjectSPtr> m_stack;
    CYAMLObjectSPtr m_root;
    CYAMLScalar m_key;
};

class CYAMLMapReceiver : public ITestParserEventReceiver {
public:
    // section: the key the map is the value of, named when the map is refused.
    CYAMLMapReceiver(const ITestParserEventReceiverSPtr &parent, const CYAMLMapSPtr &map,
                     const std::string &section = std::string());

    ITestParserEventReceiverSPtr mappingStart(const yaml::yaml_event_t &event,
                                              size_t line) override;
    ITestParserEventReceiverSPtr setScalarMappingKey(const yaml::yaml_event_t &event) override;
    void setScalarMappingValue(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr mappingEnd() override;
    ITestParserEventReceiverSPtr sequenceStart(const yaml::yaml_event_t &event) override;
    void setSequenceScalar(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr sequenceEnd() override;

private:
    [[noreturn]] void refuseSequence() const;

    ITestParserEventReceiverSPtr m_parent;
    CYAMLMapSPtr m_map;
    std::string m_section;
    int m_state;
    CYAMLScalar m_key;
};

class CYAMLSequenceReceiver : public ITestParserEventReceiver {
public:
    // section: the key the sequence is the value of; when given, the
    // sequence holds scalars only and a nested sequence is refused, named by
    // the section and its line. Without it nested sequences are kept.
    CYAMLSequenceReceiver(const ITestParserEventReceiverSPtr &parent,
                          const CYAMLSequenceSPtr &sequence,
                          const std::string &section = std::string());

    // The refusal of a nested sequence in a section of scalars; where it
    // stands, its index in the section's sequence and the form the section
    // takes are data items.
    static std::string nestedSequenceText(const std::string &section);
    static const char *const EXPECTED_SCALARS;

    ITestParserEventReceiverSPtr mappingStart(const yaml::yaml_event_t &event,
                                              size_t line) override;
    ITestParserEventReceiverSPtr setScalarMappingKey(const yaml::yaml_event_t &event) override;
    void setScalarMappingValue(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr mappingEnd() override;
    ITestParserEventReceiverSPtr sequenceStart(const yaml::yaml_event_t &event) override;
    void setSequenceScalar(const yaml::yaml_event_t &event) override;
    ITestParserEventReceiverSPtr sequenceEnd() override;

private:
    // Names the section and the form it takes, when the section is known.
    template <class Exception>
    Exception &withSection(Exception &error) const;

    ITestParserEventReceiverSPtr m_parent;
    CYAMLSequenceSPtr m_sequence;
    std::string m_section;
    CYAMLSequenceSPtr m_innermost;
    std::vector<CYAMLSequenceSPtr> m_enclosing;
    int m_state;
};

} // namespace velm
