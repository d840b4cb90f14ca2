// An ordered list of YAML values, shared by pointer.
#pragma once

#include <string>
#include <vector>

#include "core/cutil.h"
#include "yaml/cyamlscalar.h"

namespace velm {

// Copying such a vector copies the pointers, so both vectors then refer to the same objects.
typedef std::vector<CYAMLObjectSPtr> CYAMLObjectVector;

// Whether items are shared depends on the call: copies and assignments are deep, getObj and
// assignContent share.
class CYAMLSequence : public CYAMLObject {
public:
    CYAMLSequence();
    explicit CYAMLSequence(const yaml::yaml_event_t &sequenceStartEvent);
    CYAMLSequence(const char *anchor, const char *tag, bool isImplicit,
                  yaml::yaml_sequence_style_t style);
    // Deep, as assign: a copy never shares items with its source.
    CYAMLSequence(const CYAMLSequence &other);
    ~CYAMLSequence() override;

    using CYAMLObject::assign;
    CTestObjectSPtr copy() const override;
    bool isEmpty() const override { return m_elements.empty(); }
    CYAMLObject &operator=(const CYAMLObject &source) override;
    void assign(const CYAMLObject &source) override;
    std::string getValue() const override;
    CYAMLSequence &getSequence() override { return *this; }
    const CYAMLSequence &getSequence() const override { return *this; }
    void setValue(const std::string &value) override;
    bool equalsData(const CYAMLObject &other) const override;
    void initStartEvent(yaml::yaml_event_t &event) override;
    // The style as the emitter interface numbers it (any 0, flow 1, block 2).
    virtual int getStyle() const;
    // Declared by hand because the implicit operator would copy the pointers and so share the
    // items.
    CYAMLSequence &operator=(const CYAMLSequence &source);

    void setStyle(int emitterStyle);
    yaml::yaml_sequence_style_t getEngineStyle() const { return m_style; }
    bool isImplicit() const { return m_isImplicit; }
    // The vector cannot be changed through this reference, but the objects it points to can.
    const CYAMLObjectVector &getElements() const { return m_elements; }

    // Signed, so that the range checks can compare it with int indexes, negative ones included,
    // without an unsigned conversion.
    int size() const { return static_cast<int>(m_elements.size()); }
    // Empties the sequence; like remove and resize it does not test const.
    void clear() { m_elements.clear(); }
    void add(const CYAMLObjectSPtr &element);
    void add(const CYAMLScalar &scalar);
    void add(const yaml::yaml_event_t &scalarEvent);
    void insert(int index, const CYAMLScalar &scalar);
    CYAMLScalar &at(int index) const;
    CYAMLObjectSPtr getObj(int index) const;
    void set(int index, const CYAMLObjectSPtr &element);
    void setValue(int index, const std::string &value);
    void remove(int index);
    void resize(int count);
    void getStrVector(StrVector &texts) const;
    int findMatchingRegex(const std::string &text) const;
    void assignContent(const CYAMLSequence &source);

private:
    friend class CYAMLObject;

    bool m_isImplicit;
    // In the engine's numbering (block 1, flow 2); getStyle translates it for the emitter.
    yaml::yaml_sequence_style_t m_style;
    // Keep this free of empty pointers: add and set refuse them and resize fills up with empty
    // scalars, because most loops use the items untested.
    CYAMLObjectVector m_elements;
};

} // namespace velm
