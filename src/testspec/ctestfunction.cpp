/*
 * Stores one function call in the sections of the generic record base: name and return variable as
 * scalars, parameters as a sequence. Parameter access opens a sequence adapter on the record for
 * each call, so no second list of texts has to be kept in step. The only state outside the
 * sections is the list-form flag, set and queried through the same method, and therefore copying a
 * record has to carry it over separately.
 */
#include "testspec/ctestfunction.h"

#include "core/iexception.h"
#include "testspec/ctypeadapters.h"

namespace velm {

const CTestBase::SClassTables &CTestFunction::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_FUNC_NAME] = CYAMLScalar("func");
        tables.keys[E_SECTION_PARAMS] = CYAMLScalar("params");
        tables.keys[E_SECTION_RET_VAL_NAME] = CYAMLScalar("retVal");
        tables.types[E_SECTION_FUNC_NAME] = EYAMLScalar;
        tables.types[E_SECTION_PARAMS] = EYAMLSeqence;
        tables.types[E_SECTION_RET_VAL_NAME] = EYAMLScalar;
    });
    return tables;
}

CTestFunction::CTestFunction(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables()), m_isListForm(false)
{
}

CTestFunction::~CTestFunction() = default;

void CTestFunction::assign(const CTestObjectSPtr &src)
{
    CTestBase::assign(src);
    // The base copy knows nothing of the flag. Asking the source with false yields its effective
    // form, not its raw flag: a source read as a list but with a comment line above a key gives
    // false here. The question may also switch the source to block style.
    m_isListForm = CTestBase::cast(src)->isSerializedAsList(false);
}

CTestBaseSPtr CTestFunction::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestFunction>(parent);
}

CTestFunctionSPtr CTestFunction::cast(const CTestBaseSPtr &testBase)
{
    // Empty in, empty out; only a record of another class throws, so callers can tell a missing
    // record from a wrong one.
    if (!testBase)
        return CTestFunctionSPtr();
    CTestFunctionSPtr function = recordCast<CTestFunction>(testBase);
    if (!function)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestFunction.");
    return function;
}

bool CTestFunction::isSerializedAsList(bool setListForm)
{
    if (setListForm) {
        m_isListForm = true;
        return true;
    }
    // Every copy of a test asks this: the comments are looked at where they
    // stand, not copied out.
    IntVector ids;
    getSectionIds(ids);
    // A comment line before a key can only stand in the mapping form.
    for (int id : ids) {
        if (getConstTag(id).hasNewLineComment()) {
            setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
            return false;
        }
    }
    // A comment after a value keeps the list, but only block style can
    // keep it after its element.
    for (int id : ids) {
        if (isSectionSet(id) && getYAMLObj(id, true)->hasEndOfLineComment())
            setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
    }
    // A list writes no keys, so a comment behind the params key would have no place there.
    if (getConstTag(E_SECTION_PARAMS).hasEndOfLineComment()) {
        setMainMapStyle(IEmitter::EYAML_BLOCK_STYLE);
        return false;
    }
    // The false answers above leave the flag untouched, so a record read as a list returns to list
    // form once those comments are gone.
    return m_isListForm;
}

void CTestFunction::assignYAMLStyle(const CTestFunctionSPtr &other)
{
    requireRecord(other, "other");
    setMainMapStyle(other->getMainMapStyle());
}

bool CTestFunction::hasPositionParams()
{
    // A sequence that is present but empty counts as no parameters, just like an unset one.
    return isSectionSet(E_SECTION_PARAMS) &&
           getYAMLObj(E_SECTION_PARAMS, true)->getSequence().size() > 0;
}

void CTestFunction::getPositionParams(StrVector &params)
{
    params.clear();
    if (!isSectionSet(E_SECTION_PARAMS))
        return;
    CSequenceAdapter(shared_from_this(), E_SECTION_PARAMS, true).getStrVector(params);
}

void CTestFunction::setPositionParameters(const StrVector &params)
{
    checkConst();
    CSequenceAdapter sequence(shared_from_this(), E_SECTION_PARAMS, false);
    // Resizing first gives the stored list its final length: going from three parameters to one
    // leaves no old tail, and the loop only fills existing positions.
    sequence.resize(static_cast<int>(params.size()));
    for (size_t i = 0; i < params.size(); ++i)
        sequence.setValue(static_cast<int>(i), params[i]);
}

} // namespace velm
