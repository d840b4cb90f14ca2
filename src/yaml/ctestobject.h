// Root of the test object model: YAML values, records and lists of records
// all derive from it, so one pointer type holds any section value. It lives
// beside the YAML values because they derive from it and the YAML layer must
// not depend on the test model.
#pragma once

#include <memory>
#include <string>

namespace velm {

class CTestObject;
typedef std::shared_ptr<CTestObject> CTestObjectSPtr;
typedef std::shared_ptr<const CTestObject> CTestObjectCSPtr;

class CTestObject {
public:
    enum ETestObjType : int {
        EYAMLScalar = 0,
        EYAMLBool = 1,
        EYAMLEnum = 2,
        EYAMLSeqence = 3,
        EYAMLMap = 4,
        ETestBase = 5,
        ETestBaseList = 6
    };

    CTestObject() : m_isConst(false) {}
    CTestObject(const CTestObject &other) = default;
    CTestObject &operator=(const CTestObject &) = default;

    virtual ~CTestObject() = default;
    // The base only refuses a const object; derived classes copy their data.
    virtual void assign(const CTestObjectSPtr &src);
    virtual ETestObjType getTestObjType() const = 0;
    virtual CTestObjectSPtr copy() const = 0;
    virtual bool isEmpty() const = 0;
    virtual std::string toString() const = 0;

    void setConst(bool isConst) { m_isConst = isConst; }
    // Throws IllegalStateException when the object is const.
    void checkConst() const;
    // For the library's own use (a list takes its record's flag): scripts
    // have the check alone.
    bool isConst() const { return m_isConst; }

private:
    bool m_isConst;
};

} // namespace velm
