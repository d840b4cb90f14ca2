#include "results/ctestresultbase.h"

namespace velm {

const std::string CTestResultBase::SE_INIT_SEQ = "initSequence";
const std::string CTestResultBase::SE_INIT_TARGET = "initTarget";
const std::string CTestResultBase::SE_INIT_FUNC = "initFunc";
const std::string CTestResultBase::SE_END_FUNC = "endFunc";
const std::string CTestResultBase::SE_RESTORE_TARGET = "restoreTarget";
const std::string CTestResultBase::SE_STUB = "stub";
const std::string CTestResultBase::SE_TEST_POINT = "testPoint";
const std::string CTestResultBase::SE_FILTER = "filter";
const std::string CTestResultBase::SE_GROUP_INIT_FUNC = "groupInitFunc";
const std::string CTestResultBase::SE_GROUP_END_FUNC = "groupEndFunc";

CTestResultBase::CTestResultBase(const CTestBaseSPtr &parent, KeyMap &keys, TypeMap &types,
                                 DefaultMap &defaults, EnumMap &enums)
    : CTestBase(parent, keys, types, defaults, enums)
{
}

CTestResultBase::~CTestResultBase() = default;

} // namespace velm
