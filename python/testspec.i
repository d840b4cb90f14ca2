// Test specification model: records, record lists and the adapters through
// which scripts edit a record's YAML-valued sections in place, and the
// YAML utilities that read records from text. Records, lists and the
// adapters over collections are shared objects, so an element or adapter a
// script keeps stays valid after the record it came from is dropped.
%{
#include "testspec/ctestbase.h"
#include "testspec/ctesttreenode.h"
#include "testspec/ctypeadapters.h"
#include "yaml/cyamlutil.h"
%}

%shared_ptr(velm::CTestBase)
%shared_ptr(velm::CTestBaseList)
%shared_ptr(velm::CTestTreeNode)
%shared_ptr(velm::CMapAdapter)
%shared_ptr(velm::CSequenceAdapter)

// The standard base that lets a record hand out its own pointer is not a
// script type.
%warnfilter(401) velm::CTestBase;
%warnfilter(401) velm::CTestBaseList;

// YAML values, engine events, class tables and raw element vectors stay
// inside the library: a script holding one could outlive its owner.
%ignore velm::CTestBase::SClassTables;
%ignore velm::CTestBase::makeTables;
%ignore velm::CTestBase::getYAMLObj;
%ignore velm::CTestBase::createYAMLObject;
%ignore velm::CTestBase::createEnum;
%ignore velm::CTestBase::createTestBase;
%ignore velm::CTestBase::getConstTag;
%ignore velm::CTestBase::getOrCreateTag;
%ignore velm::CTestBase::setTag;
%ignore velm::CTestBase::getCachedMergedTestSpec;
%ignore velm::CTestBase::getContainerTestNode;
%ignore velm::CTestBase::MAX_HIERARCHY_LEVEL;
%ignore velm::CTestBase::MSG_ASSIGN_OTHER_KIND;
%ignore velm::CTestBase::MSG_SECTION_OTHER_KIND;
%ignore velm::CTestBase::holdsNestedSequences;
%ignore velm::CTestBase::scalarSequenceKey;
%ignore velm::CTestStub::holdsNestedSequences;
%ignore velm::CTestBaseList::begin;
%ignore velm::CTestBaseList::end;
%ignore velm::CTestBaseList::getElements;
%ignore velm::CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND;
%ignore velm::CTestBaseList::MSG_LIST_OF_OTHER_KIND;
%ignore velm::CTestBaseList::MSG_ELEMENT_CLOSES_LOOP;
%ignore velm::CMapAdapter::CMapAdapter(CYAMLObjectSPtr);
%ignore velm::CSequenceAdapter::CSequenceAdapter(CYAMLObjectSPtr);
%ignore velm::CMapAdapter::getYAMLObject;
%ignore velm::CSequenceAdapter::getYAMLObject;
%ignore velm::CMapAdapter::MSG_PARSE_NOT_A_MAP;
// YAML values and receivers stay inside the library, and with them the
// cast to a YAML value and the parse functions that take a receiver.
%ignore velm::CYAMLUtil::cto2cyo;
%ignore velm::CYAMLUtil::parseYAMLString;
%ignore velm::CYAMLUtil::parseYAMLFile;
%ignore velm::emitterToEngineStyle;
%ignore velm::engineToEmitterStyle;

%include "testspec/ctestbase.h"
%include "testspec/ctesttreenode.h"
%include "testspec/ctypeadapters.h"
%include "yaml/cyamlutil.h"

// The casts of a test object (what copy() gives) to a record or a list, and
// their tests: the header's templates for the test model's own classes,
// called from functions of other names (a %template of them would copy
// their bodies, which call a private helper of the class).
%rename(cto2ctb) velm::CYAMLUtil::recordOf;
%rename(cto2ctbl) velm::CYAMLUtil::listOf;
%rename(isInstanceOfCtb) velm::CYAMLUtil::isRecord;
%rename(isInstanceOfCtbList) velm::CYAMLUtil::isList;
%extend velm::CYAMLUtil {
    static velm::CTestBaseSPtr recordOf(const velm::CTestObjectSPtr &object)
    {
        return velm::CYAMLUtil::cto2ctb(object);
    }
    static velm::CTestBaseListSPtr listOf(const velm::CTestObjectSPtr &object)
    {
        return velm::CYAMLUtil::cto2ctbl(object);
    }
    static bool isRecord(const velm::CTestObjectSPtr &object) { return velm::CYAMLUtil::isInstanceOfCtb(object); }
    static bool isList(const velm::CTestObjectSPtr &object) { return velm::CYAMLUtil::isInstanceOfCtbList(object); }
}
