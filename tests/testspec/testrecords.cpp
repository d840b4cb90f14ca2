#include "testrecords.h"

namespace velm {
namespace testrec {

CTestBase::KeyMap CInner::s_keys;
CTestBase::TypeMap CInner::s_types;
CTestBase::DefaultMap CInner::s_defaults;
CTestBase::EnumMap CInner::s_enums;
CTestBase::KeyMap CMiddle::s_keys;
CTestBase::TypeMap CMiddle::s_types;
CTestBase::DefaultMap CMiddle::s_defaults;
CTestBase::EnumMap CMiddle::s_enums;
CTestBase::KeyMap CElement::s_keys;
CTestBase::TypeMap CElement::s_types;
CTestBase::DefaultMap CElement::s_defaults;
CTestBase::EnumMap CElement::s_enums;
CTestBase::KeyMap CRecord::s_keys;
CTestBase::TypeMap CRecord::s_types;
CTestBase::DefaultMap CRecord::s_defaults;
CTestBase::EnumMap CRecord::s_enums;
CTestBase::IdSet CRecord::s_deprecated;
const char *const CRecord::s_modeNames[] = {"off", "slow", "fast", nullptr};
CTestBase::KeyMap CCall::s_keys;
CTestBase::TypeMap CCall::s_types;
CTestBase::DefaultMap CCall::s_defaults;
CTestBase::EnumMap CCall::s_enums;
CTestBase::KeyMap CNode::s_keys;
CTestBase::TypeMap CNode::s_types;
CTestBase::DefaultMap CNode::s_defaults;
CTestBase::EnumMap CNode::s_enums;
CTestBase::IdSet CNode::s_deprecated;

} // namespace testrec
} // namespace velm
