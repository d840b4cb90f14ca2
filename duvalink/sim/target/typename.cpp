/*
 * Turns the text of a single C type name into an index in a TypeTable. The text is split into
 * tokens, and one forward pass reads the specifiers, then the stars, then the array sizes, and
 * insists that nothing follows. Tags and typedef names are looked up in the program, basic types
 * map straight to their fixed indexes, and pointers and arrays come from the table, which adds
 * them if need be. Any step that can not go on throws a CompileError, so a returned index always
 * stands for a fully read name.
 */
#include "typename.h"

#include <vector>

#include "lexer.h"

namespace duvasim {
namespace target {

namespace {

// Longest type name accepted, and the most array dimensions and pointer
// levels: a type name is a declaration's head, never a program.
constexpr size_t MAX_TEXT = 256;

// Reads one token list once: the position only moves forward, and the references kept here need
// the table, program and tokens to outlive the reader. The list has to end in a tEnd token, since
// cur() does not check its index.
class TypeNameReader {
public:
    TypeNameReader(TypeTable &types, const Program &program, const std::vector<Token> &tokens)
        : m_types(types), m_program(program), m_tokens(tokens)
    {
    }

    // For "unsigned char *[4]" the specifiers give tkUChar, the star wraps it with pointerTo(),
    // and the size 4 is kept until the end is reached, when arrayOf() wraps the pointer.
    // Parentheses are not part of this grammar, so "int (*)[3]" stops at the "(".
    uint32_t read()
    {
        uint32_t type = specifiers();
        while (accept("*")) {
            qualifiers();
            type = m_types.pointerTo(type);
        }
        std::vector<uint32_t> counts;
        while (accept("[")) {
            const Token &count = cur();
            // Zero is refused because arrayOf() takes a count of 0 for an array of unknown size.
            // The upper limit also lets the value fit the 32-bit cast below.
            if (count.m_eKind != tInt || count.m_qwValue == 0 || count.m_qwValue > 0x100000) {
                fail(count, "an array needs a size from 1 to 1048576");
            }
            counts.push_back(static_cast<uint32_t>(count.m_qwValue));
            ++m_pos;
            expect("]");
        }
        if (cur().m_eKind != tEnd) {
            fail(cur(), "unexpected '" + cur().m_strText + "' in the type name");
        }
        // int [2][3] is two arrays of three: the last dimension binds first.
        for (size_t i = counts.size(); i-- > 0;) {
            // The element changes in each round, so it is looked up again, and it is used only
            // before arrayOf() may append to the table.
            const TypeInfo &element = m_types[type];
            if (element.m_eKind == tkVoid || element.m_eKind == tkFunction || !element.m_bComplete) {
                fail(m_tokens[0], "an array of '" + m_types.name(type) + "' can not be made");
            }
            // The product is taken in 64 bits so that it can not wrap before the test. For "char
            // [1024][1025]" the first round makes 1025 bytes and the second sees 1025 * 1024 =
            // 1049600, which is over 1048576.
            if (static_cast<uint64_t>(element.m_dwSize) * counts[i] > 0x100000) {
                fail(m_tokens[0], "the type is larger than 1 MiB");
            }
            type = m_types.arrayOf(type, counts[i]);
        }
        return type;
    }

private:
    const Token &cur() const { return m_tokens[m_pos]; }
    bool accept(const char *text)
    {
        if (cur().is(text)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(const char *text)
    {
        if (!accept(text)) {
            fail(cur(), std::string("expected '") + text + "'");
        }
    }
    // Being noreturn, this can end tagged() and guard the other readers without a dummy return
    // value.
    [[noreturn]] void fail(const Token &at, const std::string &message)
    {
        CompileError error;
        error.m_dwLine = at.m_dwLine;
        error.m_dwColumn = at.m_dwColumn;
        error.m_strMessage = message;
        throw error;
    }
    // Qualifiers are read and dropped, so "const char *" and "char *" resolve to the same index.
    void qualifiers()
    {
        while (accept("const") || accept("volatile")) {
        }
    }

    uint32_t specifiers()
    {
        qualifiers();
        const Token &first = cur();
        if (first.is("struct") || first.is("union") || first.is("enum")) {
            ++m_pos;
            const ETypeKind kind = first.is("struct") ? tkStruct : first.is("union") ? tkUnion : tkEnum;
            if (cur().m_eKind != tIdent) {
                fail(cur(), "expected a tag after '" + first.m_strText + "'");
            }
            const std::string tag = cur().m_strText;
            ++m_pos;
            qualifiers();
            return tagged(first, kind, tag);
        }
        if (first.m_eKind == tIdent) {
            ++m_pos;
            qualifiers();
            // The index stored in the program is returned as it is, so the table must number its
            // types as the program does. The first typedef of that name wins.
            for (const Typedef &each : m_program.m_typedefs) {
                if (each.m_strName == first.m_strText) {
                    return each.m_dwType;
                }
            }
            fail(first, "unknown type '" + first.m_strText + "'");
        }
        // All other tokens, the end included, go to basic(), which reports them if they are no
        // type.
        return basic();
    }

    uint32_t tagged(const Token &at, ETypeKind kind, const std::string &tag)
    {
        bool isOtherKind = false;
        for (size_t i = 0; i < m_program.m_types.size(); ++i) {
            const TypeInfo &type = m_program.m_types[i];
            // A tag that was only declared is passed over, and the search goes on for a complete
            // type of that tag.
            if (type.m_strTag != tag || !type.m_bComplete) {
                continue;
            }
            if (type.m_eKind == kind) {
                return static_cast<uint32_t>(i);
            }
            // A match of another kind does not end the search; it only decides which message is
            // given when nothing fits.
            isOtherKind = isOtherKind || type.m_eKind == tkStruct || type.m_eKind == tkUnion || type.m_eKind == tkEnum;
        }
        fail(at, isOtherKind ? "'" + tag + "' is not a " + at.m_strText + " tag"
                             : "unknown type '" + at.m_strText + " " + tag + "'");
    }

    // The basic types by their specifier words, in any order, as C allows.
    uint32_t basic()
    {
        int isSigned = 0;
        int isUnsigned = 0;
        int chars = 0;
        int shorts = 0;
        int ints = 0;
        int longs = 0;
        int others = 0;
        ETypeKind other = tkVoid;
        const Token &first = cur();
        while (cur().m_eKind == tKeyword) {
            const std::string &word = cur().m_strText;
            if (word == "signed") {
                ++isSigned;
            } else if (word == "unsigned") {
                ++isUnsigned;
            } else if (word == "char") {
                ++chars;
            } else if (word == "short") {
                ++shorts;
            } else if (word == "int") {
                ++ints;
            } else if (word == "long") {
                ++longs;
            } else if (word == "float" || word == "double" || word == "_Bool" || word == "void") {
                ++others;
                other = word == "float" ? tkFloat : word == "double" ? tkDouble : word == "_Bool" ? tkBool : tkVoid;
            } else if (word == "const" || word == "volatile") {
            } else {
                // Another keyword ends the specifiers and stays unread, so the end check in read()
                // rejects it.
                break;
            }
            ++m_pos;
        }
        const int words = isSigned + isUnsigned + chars + shorts + ints + longs + others;
        if (words == 0) {
            fail(first, first.m_eKind == tEnd ? "the type name is empty" : "expected a type, not '" + first.m_strText + "'");
        }
        // "long unsigned int long" counts two longs, one unsigned and one int, and passes as
        // tkULongLong. "long double" fails, because a word counted in others must stand alone.
        const bool isValid = isSigned + isUnsigned <= 1 && chars + shorts + others <= 1 && ints <= 1 && longs <= 2 &&
                             (others == 0 || words == 1) && (chars == 0 || (ints == 0 && longs == 0)) &&
                             (shorts == 0 || longs == 0);
        if (!isValid) {
            fail(first, "invalid combination of type specifiers");
        }
        if (others != 0) {
            // A basic type's kind is also its index in the table, which holds the BASICS entries
            // first and in order.
            return other;
        }
        if (chars != 0) {
            // Plain char is a type apart from both signed char and unsigned char, so "signed"
            // matters here, unlike for the wider types.
            return isUnsigned != 0 ? tkUChar : isSigned != 0 ? tkSChar : tkChar;
        }
        if (shorts != 0) {
            return isUnsigned != 0 ? tkUShort : tkShort;
        }
        if (longs == 2) {
            return isUnsigned != 0 ? tkULongLong : tkLongLong;
        }
        if (longs == 1) {
            return isUnsigned != 0 ? tkULong : tkLong;
        }
        // Reached by "int" and also by "signed" or "unsigned" alone.
        return isUnsigned != 0 ? tkUInt : tkInt;
    }

    TypeTable &m_types;
    const Program &m_program;
    const std::vector<Token> &m_tokens;
    size_t m_pos = 0;
};

}  // namespace

uint32_t resolveTypeName(TypeTable &types, const Program &program, const std::string &text)
{
    if (text.size() > MAX_TEXT) {
        CompileError error;
        error.m_strMessage = "the type name is too long";
        throw error;
    }
    // The reader only refers to the tokens, so the result is held in a local that outlives it.
    const LexResult lexed = lex(text, 0);
    return TypeNameReader(types, program, lexed.m_tokens).read();
}

}  // namespace target
}  // namespace duvasim
