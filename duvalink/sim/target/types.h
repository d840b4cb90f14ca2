// The C types of the subset with their 32-bit layout: char 1, short 2, int
// and long 4, long long 8, float 4, double 8 (aligned 8, but 4 as members of
// records), pointers 4. Types
// live in the program's type table and are referred to by index; the basic
// types sit at the index of their kind.
#pragma once

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "lexer.h"
#include "program.h"

namespace duvasim {
namespace target {

// A double rounded to float precision as the target's conversion does,
// going to infinity where a float cannot hold the value.
inline double roundToFloat(double value)
{
    if (std::fabs(value) >= 3.4028235677973366e38) {
        return value > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(static_cast<float>(value));
}

// How a struct or union is packed: by gcc's packed attribute, on the record
// or on single members, and by the alignment of #pragma pack (0: none).
// Packed members are aligned to a byte, members under #pragma pack to at
// most its alignment; the bit-fields of either follow each other bit by bit.
// gcc's aligned attribute raises the alignment of the record (m_dwAligned,
// which #pragma pack does not cap) and of single members (by member, in
// order; 0: none), each never below what the member has without it.
struct Packing {
    bool m_isPacked = false;
    std::vector<bool> m_packedMembers;  // by member, in order
    uint32_t m_dwMaxAlign = 0;
    uint32_t m_dwAligned = 0;
    std::vector<uint32_t> m_alignedMembers;
};

class TypeTable {
public:
    explicit TypeTable(std::vector<TypeInfo> &types);

    // Derived types nest at most this deep; deeper ones are refused with a
    // CompileError at the position last given here.
    static constexpr uint32_t MAX_DEPTH = 64;
    void setPosition(uint32_t module, uint32_t line, uint32_t column)
    {
        m_dwModule = module;
        m_dwLine = line;
        m_dwColumn = column;
    }

    const TypeInfo &operator[](uint32_t index) const { return m_types[index]; }
    size_t size() const { return m_types.size(); }
    // Forgets every type from index count on, so that a lone expression
    // leaves the table as it found it.
    void truncate(size_t count);
    TypeInfo &at(uint32_t index) { return m_types[index]; }

    uint32_t pointerTo(uint32_t target);
    uint32_t arrayOf(uint32_t element, uint32_t count);  // count 0: unknown size
    // A new variable-length array type, whose size a declaration computes
    // at run time (every such declarator has its own type).
    uint32_t variableArrayOf(uint32_t element);
    // An array whose size is known at run time only: a variable-length
    // array, or an array of them.
    bool isVariable(uint32_t type) const;
    // Such an array, or a pointer to one (through pointers and arrays).
    bool isVariablyModified(uint32_t type) const;
    uint32_t functionOf(uint32_t result, const std::vector<uint32_t> &params, bool variadic);
    // A type of the same kind, size and members as `type` with the
    // alignment a typedef's aligned attribute gives it (gcc lets it lower
    // the alignment too); `type` itself when that is its alignment.
    uint32_t alignedAs(uint32_t type, uint32_t align);
    // A new struct, union or enum (incomplete until its body is given).
    uint32_t newTagged(ETypeKind kind, const std::string &tag);
    // The alignment of a member of `type` in a struct or union, which for
    // double and long long is less than the type's own.
    uint32_t memberAlignment(uint32_t type) const;
    // Lays out the members of a struct or union and completes it.
    void complete(uint32_t record, std::vector<Member> members, const Packing &packing = Packing());

    ETypeKind kind(uint32_t type) const { return m_types[type].m_eKind; }
    bool isInteger(uint32_t type) const;   // includes _Bool, char, enums
    bool isFloating(uint32_t type) const { return kind(type) == tkFloat || kind(type) == tkDouble; }
    bool isArithmetic(uint32_t type) const { return isInteger(type) || isFloating(type); }
    bool isPointer(uint32_t type) const { return kind(type) == tkPointer; }
    bool isScalar(uint32_t type) const { return isArithmetic(type) || isPointer(type); }
    bool isRecord(uint32_t type) const { return kind(type) == tkStruct || kind(type) == tkUnion; }
    bool isSigned(uint32_t type) const;
    bool is64(uint32_t type) const;        // held in a register pair
    uint32_t rank(uint32_t type) const;    // integer conversion rank
    uint32_t promoted(uint32_t type) const;
    uint32_t commonType(uint32_t a, uint32_t b) const;  // usual arithmetic conversions
    bool isComplete(uint32_t type) const;
    // The C spelling: "int", "struct s", "char *", "int [4]", "int (*)[4]".
    std::string name(uint32_t type) const;
    // The spelling a message shows: an anonymous struct, union or enum by
    // the typedef that names it, as gcc's messages do.
    std::string shownName(uint32_t type) const;
    // Compatible for assignment of pointers and redeclarations.
    bool compatible(uint32_t a, uint32_t b) const;

private:
    std::vector<TypeInfo> &m_types;
    std::vector<uint32_t> m_depths;
    uint32_t m_dwModule = 0;
    uint32_t m_dwLine = 0;
    uint32_t m_dwColumn = 0;

    // Adds a derived type whose parts are `parts`, checking its depth.
    uint32_t add(TypeInfo type, uint32_t deepestPart);
    std::map<uint32_t, uint32_t> m_pointers;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_arrays;
    std::map<std::tuple<uint32_t, std::vector<uint32_t>, bool>, uint32_t> m_functions;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_aligned;

    void spell(uint32_t type, std::string &prefix, std::string &suffix, bool isShown = false) const;
    bool compatible(uint32_t a, uint32_t b, std::vector<std::pair<uint32_t, uint32_t>> &assumed) const;
};

}  // namespace target
}  // namespace duvasim
