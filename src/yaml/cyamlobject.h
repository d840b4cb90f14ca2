// A YAML value in memory with the anchor, the tag and the two comments that
// it had in the text; base of scalars, bools, enums, sequences and maps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "yaml/ctestobject.h"
#include "yaml/engine/velm_yaml_engine.h"

namespace velm {

class CYAMLObject;
class CYAMLScalar;
class CYAMLBool;
class CYAMLEnum;
class CYAMLSequence;
class CYAMLMap;
typedef std::shared_ptr<CYAMLObject> CYAMLObjectSPtr;
typedef std::shared_ptr<CYAMLScalar> CYAMLScalarSPtr;
typedef std::shared_ptr<CYAMLBool> CYAMLBoolSPtr;
typedef std::shared_ptr<CYAMLEnum> CYAMLEnumSPtr;
typedef std::shared_ptr<CYAMLSequence> CYAMLSequenceSPtr;
typedef std::shared_ptr<CYAMLMap> CYAMLMapSPtr;

class CYAMLObject : public CTestObject {
public:
    ~CYAMLObject() override;

    void assign(const CTestObjectSPtr &source) override;
    ETestObjType getTestObjType() const override { return m_type; }
    std::string toString() const override { return getValue(); }

    virtual CYAMLObject &operator=(const CYAMLObject &source);
    virtual void assign(const CYAMLObject &source);
    virtual std::string getValue() const;
    virtual ETestObjType getType() const { return m_type; }
    virtual CYAMLScalar &getScalar();
    virtual const CYAMLScalar &getScalar() const;
    virtual CYAMLBool &getBool();
    virtual const CYAMLBool &getBool() const;
    virtual CYAMLEnum &getEnum();
    virtual const CYAMLEnum &getEnum() const;
    virtual CYAMLSequence &getSequence();
    virtual const CYAMLSequence &getSequence() const;
    virtual CYAMLMap &getMap();
    virtual const CYAMLMap &getMap() const;
    virtual bool hasComment() const;
    virtual bool hasNewLineComment() const;
    virtual bool hasEndOfLineComment() const;
    virtual void setValue(const std::string &value) = 0;
    virtual bool equalsData(const CYAMLObject &other) const;
    virtual void initStartEvent(yaml::yaml_event_t &event) = 0;

    std::string getAnchor() const;
    std::string getTag() const;
    std::string getNewLineComment() const;
    std::string getEndOfLineComment() const;
    // Scripts may set any text: it is stored as comment lines ("#" after
    // optional blanks, each ending in a line feed), so that it can never be
    // read back as content.
    void setNewLineComment(const std::string &comment);
    void setEndOfLineComment(const std::string &comment);

    // An engine flag: 0 false, 1 true, anything else raises.
    static bool int2bool(int value);
    // The engine comment form of any text: every line that is not blank
    // starts, after its blanks, with "#"; a blank line is an empty one, as
    // in a comment read from a file; every line ends with a line feed.
    static std::string normalizeComment(const std::string &comment);

protected:
    explicit CYAMLObject(ETestObjType type);
    // Copies kind and texts; the copy is never const.
    CYAMLObject(const CYAMLObject &other);
    // Takes anchor and tag (null for absent) and the event's two comments.
    void takeEventTexts(const yaml::yaml_char_t *anchor, const yaml::yaml_char_t *tag,
                        const yaml::yaml_event_t &event);
    void setAnchorAndTag(const char *anchor, const char *tag);
    // Null when absent, as the engine's event constructors take them.
    const yaml::yaml_char_t *anchorOrNull() const;
    const yaml::yaml_char_t *tagOrNull() const;
    void assignBase(const CYAMLObject &source);
    void setObjType(ETestObjType type) { m_type = type; }
    bool equalsBase(const CYAMLObject &other) const;

protected:
    // Releases values one level at a time: the items of a collection that
    // nothing else holds are taken out before it goes, so that releasing a
    // deeply nested tree never recurses.
    static void releaseDeep(std::vector<CYAMLObjectSPtr> &values);

private:
    enum : int { ANCHOR, TAG, NEW_LINE_COMMENT, END_OF_LINE_COMMENT, TEXT_COUNT };
    struct STexts {
        std::string text[TEXT_COUNT];
        bool allEmpty() const;
    };
    const std::string &text(int which) const;
    void setText(int which, const std::string &value);
    void releaseIfEmpty();

    ETestObjType m_type;
    std::unique_ptr<STexts> m_texts;
};

} // namespace velm
