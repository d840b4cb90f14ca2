/*
 * Evaluates the expressions of a test on the target and turns each into a verdict, a readable
 * explanation and a result entry. Preconditions and assertions go through evaluateExpressions to
 * evaluateExpression, which reads the parts of an expression first and the whole last, so the
 * explanation shows the values from before the verdict. Dry-run assignments have no verdict; the
 * value read is stored as it is. Both paths run inside evaluateIn, which adds the section and the
 * expression to an IException before it travels on. The section texts come from helpers that look
 * up YAML lines and use 0 for an unknown one.
 */
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "controllers/ctestcasecontroller.h"
#include "core/iexception.h"
#include "execution/ctestcase.h"
#include "results/ctestexprresult.h"
#include "testspec/ctestassert.h"
#include "testspec/ctestdryrun.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctestpoint.h"
#include "testspec/cteststub.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlsequence.h"

namespace velm {

namespace {

// Every evaluation of the runner asks for vague float comparison.
const DWORD EVAL_FLAGS = DuvalinkTest::efVagueFloatEqual;

// Display formats for the parts of an expression follow this mark, separated by blanks: "a == b @@
// h d" reads the parts as "a,h" and "b,d".
const char FORMATS_MARK[] = "@@";
const char DETAIL_INDENT[] = "    ";

// Compares plain ASCII ranges, so the answer does not depend on the locale and a negative char
// needs no cast, as it would for std::isalpha.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isWordChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

// The position after a string or character literal that opens at start.
size_t skipLiteral(const std::string &text, size_t start)
{
    const char quote = text[start];
    size_t idx = start + 1;
    while (idx < text.size() && !(text[idx] == quote && text[idx - 1] != '\\'))
        ++idx;
    // Without a closing quote this is size() + 1, so a caller must compare it with the size before
    // it indexes the text.
    return idx + 1;
}

// The character before idx that is no blank, or 0.
char previousNonBlank(const std::string &text, size_t idx)
{
    while (idx > 0) {
        --idx;
        if (text[idx] != ' ' && text[idx] != '\t')
            return text[idx];
    }
    return 0;
}

// The word that ends right before idx (blanks skipped).
std::string previousWord(const std::string &text, size_t idx)
{
    // Given "sizeof (x)" and the index of the parenthesis, this steps over the blank and the word
    // found is "sizeof". The result is empty when an operator or nothing stands there.
    while (idx > 0 && (text[idx - 1] == ' ' || text[idx - 1] == '\t'))
        --idx;
    size_t end = idx;
    while (idx > 0 && isWordChar(text[idx - 1]))
        --idx;
    return text.substr(idx, end - idx);
}

// True when evaluating the text would change the target: it holds an
// assignment (an '=' that belongs to no comparison), an increment, a
// decrement or a call.
bool changesTarget(const std::string &text)
{
    for (size_t idx = 0; idx < text.size(); ++idx) {
        const char c = text[idx];
        const char next = idx + 1 < text.size() ? text[idx + 1] : 0;
        if (c == '"' || c == '\'') {
            // The loop adds one more and so goes on right after the literal. An '=' or '(' inside
            // quoted text is never judged.
            idx = skipLiteral(text, idx) - 1;
        } else if (c == '=') {
            if (next == '=') {
                // Steps over the second sign as well. Judged alone it would have an '=' before it
                // and count as an assignment.
                ++idx;
                continue;
            }
            const char before = idx > 0 ? text[idx - 1] : 0;
            const char beforeThat = idx > 1 ? text[idx - 2] : 0;
            // In "a <= b" a single '<' stands before the sign, so it compares; in "a <<= 1" there
            // are two, so it assigns. "a += 1" is no comparison either.
            const bool isComparison =
                before == '!' || ((before == '<' || before == '>') && beforeThat != before);
            if (!isComparison)
                return true;
        } else if ((c == '+' || c == '-') && next == c) {
            return true;
        } else if (c == '(') {
            const char before = previousNonBlank(text, idx);
            // A name, ')' or ']' before the parenthesis is taken as a call, as in f(x), (*fp)(x)
            // or table[i](x), while in a * (b + c) an operator stands there. A cast like (int)(x)
            // counts as a call too, which only costs the explanation a part.
            if ((isWordChar(before) && previousWord(text, idx) != "sizeof") || before == ')' || before == ']')
                return true;
        }
    }
    return false;
}

// The test file's line of a scalar read from it; 0 for one a script made.
uint32_t lineOf(const CYAMLObjectSPtr &object)
{
    return object && object->getTestObjType() == CTestObject::EYAMLScalar ? object->getScalar().getSourceLine() : 0;
}

// Whether the test was read from a comment of a C source, whose YAML lines
// are not the file's.
bool isFromSourceComment(CTestSpecificationSPtr spec)
{
    // Climbs through the parents on the function's own copy of the pointer. The cast yields null
    // at the first parent that is no CTestSpecification, which ends the loop.
    for (; spec; spec = std::dynamic_pointer_cast<CTestSpecification>(spec->getParent())) {
        if (spec->getFileLocation().m_endLine != -1)
            return true;
    }
    return false;
}

}  // namespace

// Runs the evaluation before it returns, which is why the callers' lambdas may capture their
// locals by reference. Exceptions other than IException pass without the added names.
void CTestCase::evaluateIn(const std::string &section, const std::string &expression,
                           const std::function<void()> &evaluation)
{
    try {
        evaluation();
    } catch (IException &e) {
        nameEvaluation(e, section, expression);
        // A bare throw passes on the same object with its real type and the added data; "throw e"
        // would cut it down to an IException.
        throw;
    }
}

void CTestCase::nameEvaluation(IException &e, const std::string &section, const std::string &expression)
{
    // The target names what is wrong ("'q' undeclared"), not in which of
    // the test's expressions: the failure names it.
    e.addData("testSection", section).addData("expression", expression);
}

// The index counts from 0 and the text from 1: index 0 gives "func, parameter 1". Without a test
// specification the function is null, its line is 0 and the text names no line.
std::string CTestCase::parameterSection(size_t index) const
{
    CTestFunctionSPtr function = m_testSpec ? m_testSpec->getFunctionUnderTest(true) : CTestFunctionSPtr();
    return placeAt("func, parameter " + std::to_string(index + 1),
                   elementLine(function, CTestFunction::E_SECTION_PARAMS, index));
}

void CTestCase::addValueFormHint(IException &e, const std::string &value)
{
    // A lone quote is both the first and the last character, so a shorter value cannot be told to
    // be a quoted text.
    if (value.size() < 2)
        return;
    if (value.front() == '"' && value.back() == '"')
        e.addData("hint", "a text in double quotes is written into an array, a character an element");
    else if (value.front() == '{' && value.back() == '}')
        e.addData("hint", "a list in braces is written into an array, an item an element");
}

std::string CTestCase::placeAt(const std::string &place, uint32_t line) const
{
    if (line == 0 || !m_testSpec || isFromSourceComment(m_testSpec))
        return place;
    return place + ", line " + std::to_string(line);
}

uint32_t CTestCase::sectionLine(const CTestBaseSPtr &record, int section)
{
    return record ? lineOf(record->getYAMLObj(section, true)) : 0;
}

// The index counts from 0. A missing record, a section that is no sequence, an index past the end
// and an item that is no scalar all give 0.
uint32_t CTestCase::elementLine(const CTestBaseSPtr &record, int section, size_t index)
{
    const CYAMLObjectSPtr object = record ? record->getYAMLObj(section, true) : CYAMLObjectSPtr();
    if (!object || object->getTestObjType() != CTestObject::EYAMLSeqence)
        return 0;
    const CYAMLSequence &sequence = object->getSequence();
    return index < static_cast<size_t>(sequence.size()) ? lineOf(sequence.getObj(static_cast<int>(index))) : 0;
}

uint32_t CTestCase::valueLine(const CTestBaseSPtr &record, int section, const std::string &key)
{
    const CYAMLObjectSPtr object = record ? record->getYAMLObj(section, true) : CYAMLObjectSPtr();
    if (!object || object->getTestObjType() != CTestObject::EYAMLMap || !object->getMap().contains(key))
        return 0;
    const CYAMLMap &map = object->getMap();
    const uint32_t line = lineOf(map.getValueRef(key));
    // A value that is a list or a map, or that a script made, has no line here; the line of its
    // key is the nearest place to name.
    return line != 0 ? line : map.getKeyRef(key).getSourceLine();
}

// Gives texts such as "testPoints, tp1, step 2". A step whose owner is neither a stub nor a test
// point gives "step" alone, and one not found in its owner's list gets no number.
std::string CTestCase::stepSection(const CTestEvalAssignStepSPtr &step)
{
    const CTestBaseSPtr owner = step ? step->getParent() : CTestBaseSPtr();
    std::string section = "step";
    CTestBaseListSPtr steps;
    if (CTestStubSPtr stub = std::dynamic_pointer_cast<CTestStub>(owner)) {
        section = "stubs, " + stub->getFunctionName() + ", step";
        steps = stub->getAssignmentSteps(true);
    } else if (CTestPointSPtr testPoint = std::dynamic_pointer_cast<CTestPoint>(owner)) {
        section = "testPoints, " + testPoint->getId() + ", step";
        steps = testPoint->getSteps(true);
    }
    for (int idx = 0; steps && idx < steps->size(); ++idx) {
        // Compares the pointers and not the contents, so two steps with equal text keep their own
        // numbers.
        if (steps->get(idx) == step)
            return section + " " + std::to_string(idx + 1);
    }
    return section;
}

// Any value but zero is true. "3" is decided by the integer reading; "0" reads as 0 twice and is
// false; a text that is no number throws a NumberFormatException.
bool CTestCase::isExpressionTrue(const std::string &expression, const std::string &value)
{
    try {
        if (CTestCaseController::s2i64(value) != 0)
            return true;
    } catch (const std::out_of_range &) {
        // Too large for 64 bits, so certainly not zero.
        return true;
    } catch (const std::invalid_argument &e) {
        VELM_THROW(NumberFormatException, e.what()).addData("expression", expression).addData("value", value);
    }
    // The integer reading stops at a decimal point: "0.5" must count as true.
    const char *begin = value.c_str();
    char *end = nullptr;
    const double number = std::strtod(begin, &end);
    // When end equals begin, strtod found no number, and the value counts as false.
    return end != begin && number != 0.0;
}

std::string CTestCase::replaceNonAsciiChars(const std::string &value)
{
    std::string result;
    for (char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the comparison
        // below as small numbers.
        const unsigned char code = static_cast<unsigned char>(c);
        if (code >= 0x7F)
            result += "\\x" + CUtil::i2hex(code);
        else
            result += c;
    }
    return result;
}

// Reads one part of an expression and files it under its text; names keeps the order of reading,
// which the map does not. A part that fails leaves both untouched and uses up no format, so the
// next part gets that format.
void CTestCase::addSubexpression(ITestCaseControllerSPtr testCtrl, const std::string &subexpression,
                                 StrStrMap &values, StrVector &names, const StrVector &formats, size_t &formatIdx)
{
    std::string value;
    try {
        if (formatIdx < formats.size()) {
            value = testCtrl->evaluate(subexpression + "," + formats[formatIdx], EVAL_FLAGS);
        } else {
            value = testCtrl->evaluate(subexpression, EVAL_FLAGS);
            // Without a format the value is shown in both notations: the current display first,
            // the other one in parentheses.
            value += " (" + testCtrl->evaluate(subexpression + (m_isHexDisplay ? ",d" : ",h"), EVAL_FLAGS) + ")";
        }
    } catch (const IException &) {
        // A part that the target cannot evaluate only explains less.
        return;
    }
    if (formatIdx < formats.size())
        ++formatIdx;
    values[subexpression] = CUtil::toAscii(value);
    names.push_back(subexpression);
}

// Reads each name path of the expression once, such as "p->list[2].size". Returns how many formats
// were used up, not how many names were found; evalBinaryOperands goes on from there.
int CTestCase::evalIdentifiers(ITestCaseControllerSPtr testCtrl, const std::string &expression, StrStrMap &values,
                               StrVector &names, const StrVector &formats)
{
    size_t formatIdx = 0;
    const size_t size = expression.size();
    size_t idx = 0;
    while (idx < size) {
        const char c = expression[idx];
        const char before = idx > 0 ? expression[idx - 1] : 0;
        if (c == '"') {
            idx = skipLiteral(expression, idx);
        } else if (isLetter(c) || c == '_') {
            // The x of 0x1F belongs to a number. It is skipped with its hex digits, or "x1F" would
            // be read as a variable.
            if (c == 'x' && before == '0') {
                ++idx;
                while (idx < size && isHexDigit(expression[idx]))
                    ++idx;
                idx += 1;
            } else if (isDigit(before) || before == '\'') {
                // A letter after a digit is part of a number, like the u in 10u, and one after a
                // single quote is a character literal like 'a'.
                ++idx;
            } else {
                size_t end = idx + 1;
                while (end < size) {
                    const char next = expression[end];
                    // Blanks are accepted so that a path written as "a . b" stays whole; the trim
                    // below removes those before an operator.
                    if (isWordChar(next) || next == '.' || next == '[' || next == ']' || next == ' ') {
                        ++end;
                    } else if (expression.compare(end, 2, "->") == 0 || expression.compare(end, 2, "::") == 0) {
                        end += 2;
                    } else {
                        break;
                    }
                }
                std::string identifier = CUtil::trimRight(expression.substr(idx, end - idx));
                if (values.find(identifier) == values.end())
                    addSubexpression(testCtrl, identifier, values, names, formats, formatIdx);
                idx = end + 1;
            }
        } else {
            ++idx;
        }
    }
    return static_cast<int>(formatIdx);
}

// Reads the operands between comparisons and logical operators. For "a + b == 10" the names a and
// b are known already, "a + b" is read here, and "10" is left out because it starts with a digit.
int CTestCase::evalBinaryOperands(ITestCaseControllerSPtr testCtrl, const std::string &expression,
                                  StrStrMap &values, StrVector &names, const StrVector &formats, int formatIdx)
{
    StrVector operands;
    size_t operandStart = 0;
    for (size_t idx = 0; idx < expression.size(); ++idx) {
        const char c = expression[idx];
        const char next = idx + 1 < expression.size() ? expression[idx + 1] : 0;
        size_t operatorSize = 0;
        if ((c == '&' && next == '&') || (c == '|' && next == '|') ||
            ((c == '=' || c == '!' || c == '<' || c == '>') && next == '=')) {
            // Two-character operators are tested first, otherwise "<=" would be cut after '<' and
            // leave the '=' to the next operand.
            operatorSize = 2;
        } else if (c == '<' || (c == '>' && (idx == 0 || expression[idx - 1] != '-'))) {
            // The '>' of "->" belongs to a member access and must not split the operand.
            operatorSize = 1;
        }
        if (operatorSize == 0)
            continue;
        operands.push_back(expression.substr(operandStart, idx - operandStart));
        idx += operatorSize - 1;
        operandStart = idx + 1;
    }
    // The rest after the last operator; with no operator at all, this is the whole expression.
    operands.push_back(expression.substr(operandStart));

    size_t nextFormat = formatIdx < 0 ? 0 : static_cast<size_t>(formatIdx);
    for (const std::string &text : operands) {
        std::string operand = CUtil::trim(text);
        if (operand.empty() || isDigit(operand[0]) || values.find(operand) != values.end())
            continue;
        // Evaluating it before the verdict would change the target.
        if (changesTarget(operand))
            continue;
        addSubexpression(testCtrl, operand, values, names, formats, nextFormat);
    }
    return static_cast<int>(nextFormat);
}

// Results and errors grow together, one entry for each expression, so an index means the same
// expression in both. The record and its section serve only to find the line for a failure.
CTestBaseListSPtr CTestCase::evaluateExpressions(ITestCaseControllerSPtr testCtrl, const StrVector &expressions,
                                                 StrVector &errors, bool isDetail, const std::string &section,
                                                 const CTestBaseSPtr &record, int recordSection)
{
    CTestBaseListSPtr results = std::make_shared<CTestBaseList>();
    for (size_t idx = 0; idx < expressions.size(); ++idx) {
        const std::string &written = expressions[idx];
        const std::string place =
            placeAt((section.empty() ? std::string("expression ") : section + ", expression ") + std::to_string(idx + 1),
                    elementLine(record, recordSection, idx));
        // A failure names the expression as written in the test, before host variables are
        // replaced.
        evaluateIn(place, written, [&] { evaluateExpression(testCtrl, written, results, errors, isDetail); });
    }
    return results;
}

void CTestCase::evaluateExpression(ITestCaseControllerSPtr testCtrl, const std::string &written,
                                   CTestBaseListSPtr &results, StrVector &errors, bool isDetail)
{
    std::string expression = hostVarsInUse()->replaceHostVars(CUtil::trim(written));
    // An empty expression still adds one entry to both lists; without it the later ones would move
    // up against their numbers.
    if (expression.empty()) {
        results->add(-1, std::make_shared<CTestExprResult>());
        errors.push_back(std::string());
        return;
    }

    StrVector formats;
    size_t mark = expression.find(FORMATS_MARK);
    if (mark != std::string::npos) {
        // Host variables are replaced by now, so one of them can supply the formats too. The 2 is
        // the length of FORMATS_MARK and must change with it.
        for (const std::string &format : CUtil::split(expression.substr(mark + 2), ' ')) {
            std::string trimmed = CUtil::trim(format);
            if (!trimmed.empty())
                formats.push_back(trimmed);
        }
        expression = CUtil::trim(expression.substr(0, mark));
    }

    StrStrMap values;
    StrVector names;
    // The names come first and take the first formats; the operands get what is left.
    int formatIdx = evalIdentifiers(testCtrl, expression, values, names, formats);
    evalBinaryOperands(testCtrl, expression, values, names, formats, formatIdx);

    CTestExprResultSPtr result = std::make_shared<CTestExprResult>();
    result->setExpression(expression);
    std::string errorText = isDetail ? expression + "\n" : std::string();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string value = replaceNonAsciiChars(values[names[i]]);
        if (i > 0)
            errorText += "\n";
        if (isDetail)
            errorText += DETAIL_INDENT;
        errorText += names[i] + " = " + value;
        result->addSubexpression(names[i], value);
    }

    // Evaluated once and after all parts, since the expression may itself assign or call. The
    // parts shown are therefore the values it started from.
    const bool isTrue = isExpressionTrue(expression, testCtrl->evaluate(expression, EVAL_FLAGS));
    result->setError(!isTrue);
    if (isTrue)
        errorText.clear();
    results->add(-1, result);
    errors.push_back(errorText);
}

// Keeps the results only. The error texts are dropped here, while evaluateAssertions returns them
// to its caller.
void CTestCase::evaluatePreconditions(ITestCaseControllerSPtr testCtrl)
{
    StrVector expressions;
    CTestAssertSPtr preCondition = m_testSpec->getPrecondition(true);
    preCondition->getExpressions(expressions);
    StrVector errors;
    CTestBaseListSPtr results = evaluateExpressions(testCtrl, expressions, errors, true, "preCondition", preCondition,
                                                    CTestAssert::E_SECTION_ASSERT_EXPRESSIONS);
    for (const CTestBaseSPtr &result : results->getElements())
        m_testResult->addExprResult(CTestResult::E_SECTION_PRE_CONDITION, CTestExprResult::cast(result));
}

// Returns one text for each assertion, empty for a true one, so a list that is not empty does not
// yet mean a failure.
StrVector CTestCase::evaluateAssertions(ITestCaseControllerSPtr testCtrl)
{
    StrVector expressions;
    m_testSpec->getExpectedResults(expressions);
    StrVector errors;
    CTestBaseListSPtr results = evaluateExpressions(testCtrl, expressions, errors, true, "assert",
                                                    m_testSpec->getAssert(true), CTestAssert::E_SECTION_ASSERT_EXPRESSIONS);
    for (const CTestBaseSPtr &result : results->getElements())
        m_testResult->addExprResult(CTestResult::E_SECTION_ASSERT, CTestExprResult::cast(result));
    return errors;
}

// Evaluates the assigned expressions and records what they give under the variable's name. Without
// a dry run nothing happens.
void CTestCase::evaluateDryRunAssignments(ITestCaseControllerSPtr testCtrl, CTestDryRunSPtr dryRun)
{
    if (!dryRun)
        return;
    CMapAdapterSPtr assignments = dryRun->getAssignments(true);
    StrVector variables;
    assignments->getKeys(variables);
    for (const std::string &variable : variables) {
        const std::string expression = assignments->getValue(variable);
        std::string value;
        evaluateIn(placeAt("dryRun, assign " + variable, valueLine(dryRun, CTestDryRun::E_SECTION_ASSIGN, variable)),
                   expression,
                   [&] { value = testCtrl->evaluate(expression, EVAL_FLAGS); });
        m_testResult->addDryRunAssignment(variable, value);
    }
}

}  // namespace velm
