// Script views of one YAML-valued section of a record (or of a value
// reached from one): an adapter holds the value itself, so a change made
// through it is a change of the record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/cutil.h"
#include "testspec/ctestbase.h"

namespace velm {

class CMapAdapter;
class CSequenceAdapter;
typedef std::shared_ptr<CMapAdapter> CMapAdapterSPtr;
typedef std::shared_ptr<CSequenceAdapter> CSequenceAdapterSPtr;

class CScalarAdapter final {
public:
    CScalarAdapter(CTestBaseSPtr testBase, int section, bool isConst);

    std::string getValue() const;
    bool getBoolValue() const;
    virtual std::string getComment(CTestBase::CommentType commentType) const;
    void setValue(const std::string &value);
    void setComment(CTestBase::CommentType commentType, const std::string &comment);
    std::string toString() const;

private:
    CYAMLObjectSPtr m_value;
};

class CSequenceAdapter final {
public:
    CSequenceAdapter();
    CSequenceAdapter(CTestBaseSPtr testBase, int section, bool isConst);
    // The value must be a sequence.
    explicit CSequenceAdapter(CYAMLObjectSPtr value);

    int size() const;
    std::string getValue(int index) const;
    virtual std::string getComment(CTestBase::CommentType commentType, int index) const;
    void getStrVector(StrVector &texts) const;
    CMapAdapterSPtr getMapAdapter(int index) const;
    CSequenceAdapterSPtr getSeqAdapter(int index) const;
    void resize(int newSize);
    void add(int index, const std::string &value);
    void add(int index, const std::string &value, const std::string &newLineComment,
             const std::string &endOfLineComment);
    void setValue(int index, const std::string &value);
    void setValue(int index, const std::string &value, const std::string &newLineComment,
                  const std::string &endOfLineComment);
    void setValue(int index, CSequenceAdapter &value);
    void setValue(int index, CMapAdapter &value);
    void setComment(int index, const std::string &newLineComment,
                    const std::string &endOfLineComment);
    void remove(int index);
    void assign(CSequenceAdapterSPtr other);
    bool equalsData(CSequenceAdapterSPtr other) const;
    std::string toString() const;

    const CYAMLObjectSPtr &getYAMLObject() const { return m_value; }

private:
    CYAMLSequence &sequence() const { return m_value->getSequence(); }
    // The element at the index as a scalar; a bad index or another kind
    // raises IllegalArgumentException naming the index.
    CYAMLScalar &scalarAt(int index) const;
    void setObject(int index, const CYAMLObjectSPtr &value);

    CYAMLObjectSPtr m_value;
};

class CMapAdapter final {
public:
    static const char *const MSG_PARSE_NOT_A_MAP;

    CMapAdapter();
    CMapAdapter(CTestBaseSPtr testBase, int section, bool isConst);
    // The value must be a map.
    explicit CMapAdapter(CYAMLObjectSPtr value);

    int size() const;
    bool contains(const std::string &key) const;
    std::string getValue(const std::string &key) const;
    virtual std::string getComment(CTestBase::CommentType commentType,
                                   const std::string &key) const;
    void getStrStrMap(StrStrMap &out) const;
    void getKeys(StrVector &keys) const;
    std::string getKey(size_t position) const;
    int getKeyIndex(const std::string &key) const;
    CMapAdapterSPtr getMapAdapter(const std::string &key) const;
    CSequenceAdapterSPtr getSeqAdapter(const std::string &key) const;
    void setValue(const std::string &key, const std::string &value);
    void setValue(const std::string &key, const std::string &value,
                  const std::string &newLineComment, const std::string &endOfLineComment);
    void setValue(const std::string &key, CMapAdapter &value);
    void setValue(const std::string &key, CSequenceAdapter &value);
    void setComment(const std::string &key, const std::string &newLineComment,
                    const std::string &endOfLineComment);
    void renameKey(const std::string &oldKey, const std::string &newKey);
    bool removeEntry(const std::string &key);
    void removeAll();
    bool insertKey(const std::string &key, const StrVector &precedingKeys);
    bool moveKey(const std::string &key, const StrVector &precedingKeys);
    std::string serialize() const;
    // Wraps the map that the text holds at its root, nested maps and
    // sequences included; a text without any node gives an empty map.
    void parse(const std::string &yaml);
    void assign(CMapAdapterSPtr other);
    bool equalsData(CMapAdapterSPtr other) const;
    std::string toString() const;

    const CYAMLObjectSPtr &getYAMLObject() const { return m_value; }

private:
    CYAMLMap &map() const { return m_value->getMap(); }
    void putObject(const std::string &key, const CYAMLObjectSPtr &value);

    CYAMLObjectSPtr m_value;
};

} // namespace velm
