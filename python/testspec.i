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
%ignore velm::CTestBase::getYAMLObj;
%ignore velm::CTestBase::createYAMLObject;
%ignore velm::CTestBase::createEnum;
%ignore velm::CTestBase::createTestBase;
%ignore velm::CTestBase::getConstTag;
%ignore velm::CTestBase::getOrCreateTag;
%ignore velm::CTestBase::setTag;
%ignore velm::CTestBase::setTagsConst;
%ignore velm::CTestBase::getCachedMergedTestSpec;
%ignore velm::CTestBase::getContainerTestNode;
%ignore velm::CTestBase::MAX_HIERARCHY_LEVEL;
%ignore velm::CTestBaseList::begin;
%ignore velm::CTestBaseList::end;
%ignore velm::CTestBaseList::getElements;
%ignore velm::CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND;
%ignore velm::CTestBaseList::MSG_ELEMENT_CLOSES_LOOP;
%ignore velm::CMapAdapter::CMapAdapter(CYAMLObjectSPtr);
%ignore velm::CSequenceAdapter::CSequenceAdapter(CYAMLObjectSPtr);
%ignore velm::CMapAdapter::getYAMLObject;
%ignore velm::CSequenceAdapter::getYAMLObject;
%ignore velm::CMapAdapter::MSG_PARSE_NOT_A_MAP;
// The casts between the test model's pointer types serve the library only,
// and so do the parse functions that take a receiver.
%ignore velm::CYAMLUtil::cto2ctb;
%ignore velm::CYAMLUtil::cto2ctbl;
%ignore velm::CYAMLUtil::cto2cyo;
%ignore velm::CYAMLUtil::isInstanceOfCtb;
%ignore velm::CYAMLUtil::isInstanceOfCtbList;
%ignore velm::CYAMLUtil::parseYAMLString;
%ignore velm::CYAMLUtil::parseYAMLFile;
%ignore velm::emitterToEngineStyle;
%ignore velm::engineToEmitterStyle;

%include "testspec/ctestbase.h"
%include "testspec/ctesttreenode.h"
%include "testspec/ctypeadapters.h"
%include "yaml/cyamlutil.h"
