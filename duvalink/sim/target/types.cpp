/*
 * Stores C types as entries of one vector and names them by index, so that derived types refer to
 * their parts by number. Pointers, sized arrays, functions and aligned variants are looked up in
 * maps before an entry is added, which lets equal types share an index. Records and enums start
 * incomplete, and complete() later lays out a record's members by the rules of a 32-bit target. On
 * top of these entries stand the arithmetic conversions, the spelling of names and the comparison
 * of types from different source files. The basic types must come first, in the order of their
 * kinds, because kinds are used as indexes.
 */
#include "types.h"

#include <algorithm>
#include <iterator>

namespace duvasim {
namespace target {

namespace {

struct Basic {
    ETypeKind m_eKind;
    uint32_t m_dwSize;
    const char *m_pszName;
};

// The order must match the values of ETypeKind: spell() indexes this array by kind, and promoted()
// and commonType() return kinds as type indexes.
const Basic BASICS[] = {
    {tkVoid, 0, "void"},          {tkBool, 1, "_Bool"},
    {tkChar, 1, "char"},          {tkSChar, 1, "signed char"},
    {tkUChar, 1, "unsigned char"}, {tkShort, 2, "short"},
    {tkUShort, 2, "unsigned short"}, {tkInt, 4, "int"},
    {tkUInt, 4, "unsigned int"},  {tkLong, 4, "long"},
    {tkULong, 4, "unsigned long"}, {tkLongLong, 8, "long long"},
    {tkULongLong, 8, "unsigned long long"}, {tkFloat, 4, "float"},
    {tkDouble, 8, "double"},
};

}  // namespace

// Works on the caller's vector, which must outlive the table. An empty one gets the basic types; a
// filled one is taken to start with them already.
TypeTable::TypeTable(std::vector<TypeInfo> &types) : m_types(types)
{
    if (!m_types.empty()) {
        // Types that are already there count as depth 0, and the lookup maps are not filled from
        // them. A pointer asked for later may thus get a second entry, which compatible() still
        // matches by its target.
        m_depths.assign(m_types.size(), 0);
        return;
    }
    for (const Basic &basic : BASICS) {
        TypeInfo type;
        type.m_eKind = basic.m_eKind;
        type.m_dwSize = basic.m_dwSize;
        // Void has size 0 but alignment 1, so that the remainder in arrayOf() and the rounding in
        // complete() never divide by zero.
        type.m_dwAlign = basic.m_dwSize == 0 ? 1 : basic.m_dwSize;
        type.m_bComplete = basic.m_eKind != tkVoid;
        type.m_strName = basic.m_pszName;
        m_types.push_back(type);
        m_depths.push_back(0);
    }
}

// Appends a derived type whose depth is one more than that of deepestPart, the most deeply nested
// type it is built from. Callers with several parts have to pick that one themselves, as
// functionOf() does.
uint32_t TypeTable::add(TypeInfo type, uint32_t deepestPart)
{
    uint32_t depth = m_depths[deepestPart] + 1;
    // The limit bounds how far spell() recurses through targets and parameters. It is tested
    // before anything is appended, so a throw leaves the table unchanged.
    if (depth > MAX_DEPTH) {
        throw CompileError{m_dwModule, m_dwLine, m_dwColumn, "type is nested too deeply"};
    }
    uint32_t index = static_cast<uint32_t>(m_types.size());
    m_types.push_back(std::move(type));
    m_depths.push_back(depth);
    // The name can only be made once the entry is in place, because spell() reads it back by
    // index.
    m_types[index].m_strName = name(index);
    return index;
}

// Takes the table back to its first count types. The entries that stay are not altered, so none of
// them may refer to an index that is dropped.
void TypeTable::truncate(size_t count)
{
    if (count >= m_types.size()) {
        return;
    }
    m_types.erase(m_types.begin() + static_cast<std::ptrdiff_t>(count), m_types.end());
    m_depths.resize(std::min(m_depths.size(), count));
    // The maps must forget dropped indexes too, or pointerTo() and the others would hand out a
    // number that is gone or has since been given to another type. The generic lambda serves maps
    // with different key types.
    auto dropAdded = [count](auto &index) {
        for (auto it = index.begin(); it != index.end();) {
            it = it->second >= count ? index.erase(it) : std::next(it);
        }
    };
    dropAdded(m_pointers);
    dropAdded(m_arrays);
    dropAdded(m_functions);
    dropAdded(m_aligned);
}

// Needs no complete target, so pointers to void and to records still being declared can be made.
uint32_t TypeTable::pointerTo(uint32_t target)
{
    auto it = m_pointers.find(target);
    if (it != m_pointers.end()) {
        return it->second;
    }
    TypeInfo type;
    type.m_eKind = tkPointer;
    type.m_dwSize = 4;
    type.m_dwAlign = 4;
    type.m_dwTarget = target;
    uint32_t index = add(type, target);
    m_pointers[target] = index;
    return index;
}

// A count of 0 makes the incomplete type "int []", and each other count has an entry of its own
// per element type. An int aligned to 8 can not be an element: 4 % 8 leaves 4, so the second one
// would lie off its alignment.
uint32_t TypeTable::arrayOf(uint32_t element, uint32_t count)
{
    if (m_types[element].m_dwSize % m_types[element].m_dwAlign != 0) {
        // Only a typedef's alignment leaves a size that its elements
        // could not keep.
        throw CompileError{m_dwModule, m_dwLine, m_dwColumn,
                           "alignment of array elements is greater than element size"};
    }
    auto key = std::make_pair(element, count);
    auto it = m_arrays.find(key);
    if (it != m_arrays.end()) {
        return it->second;
    }
    TypeInfo type;
    type.m_eKind = tkArray;
    type.m_dwTarget = element;
    type.m_dwCount = count;
    // The result is cut to 32 bits, so the caller must keep the total in range, as TypeNameReader
    // does with its 1 MiB limit.
    type.m_dwSize = static_cast<uint32_t>(static_cast<uint64_t>(m_types[element].m_dwSize) * count);
    type.m_dwAlign = m_types[element].m_dwAlign;
    type.m_bComplete = count != 0;
    uint32_t index = add(type, element);
    m_arrays[key] = index;
    return index;
}

// No map is consulted: each call adds a new entry, since two such arrays can not be told equal by
// a constant count.
uint32_t TypeTable::variableArrayOf(uint32_t element)
{
    TypeInfo type;
    type.m_eKind = tkArray;
    type.m_dwTarget = element;
    type.m_dwAlign = m_types[element].m_dwAlign;
    type.m_bVariable = true;
    return add(type, element);
}

// Looks through array dimensions only, so a pointer to a variable-length array gives false here
// but true in isVariablyModified().
bool TypeTable::isVariable(uint32_t type) const
{
    for (uint32_t t = type; kind(t) == tkArray; t = m_types[t].m_dwTarget) {
        if (m_types[t].m_bVariable) {
            return true;
        }
    }
    return false;
}

// Follows pointers as well as arrays and stops at the first other kind, so a function's result and
// parameters are not searched.
bool TypeTable::isVariablyModified(uint32_t type) const
{
    uint32_t t = type;
    while (kind(t) == tkArray || kind(t) == tkPointer) {
        if (m_types[t].m_bVariable) {
            return true;
        }
        t = m_types[t].m_dwTarget;
    }
    return false;
}

uint32_t TypeTable::functionOf(uint32_t result, const std::vector<uint32_t> &params, bool variadic)
{
    auto key = std::make_tuple(result, params, variadic);
    auto it = m_functions.find(key);
    if (it != m_functions.end()) {
        return it->second;
    }
    TypeInfo type;
    type.m_eKind = tkFunction;
    type.m_dwTarget = result;
    type.m_params = params;
    type.m_bVariadic = variadic;
    type.m_bComplete = false;
    // The deepest of the result and the parameters sets the new depth; taking the result alone
    // would let nesting through parameters escape the limit in add().
    uint32_t deepest = result;
    for (uint32_t param : params) {
        if (m_depths[param] > m_depths[deepest]) {
            deepest = param;
        }
    }
    uint32_t index = add(type, deepest);
    m_functions[key] = index;
    return index;
}

uint32_t TypeTable::alignedAs(uint32_t type, uint32_t align)
{
    // A double or long long keeps 8 where records give it 4 (as gcc does
    // for a typedef with aligned(8)): that is an alignment of its own.
    if (m_types[type].m_dwAlign == align && memberAlignment(type) == align) {
        return type;
    }
    const auto key = std::make_pair(type, align);
    const auto found = m_aligned.find(key);
    if (found != m_aligned.end()) {
        return found->second;
    }
    // A full copy, taken before push_back() can move the vector's storage. It keeps the kind, tag,
    // members and name of the original, so the variant spells the same, and as it adds no nesting
    // it takes over the depth.
    TypeInfo variant = m_types[type];
    variant.m_dwAlign = align;
    variant.m_bAlignmentSet = true;
    const uint32_t index = static_cast<uint32_t>(m_types.size());
    m_types.push_back(std::move(variant));
    m_depths.push_back(m_depths[type]);
    m_aligned[key] = index;
    return index;
}

// Adds a new entry on every call, even for a tag that is already in use; finding an earlier
// declaration is up to the caller. An enum has its size from the start but still counts as
// incomplete.
uint32_t TypeTable::newTagged(ETypeKind kind, const std::string &tag)
{
    TypeInfo type;
    type.m_eKind = kind;
    type.m_strTag = tag;
    type.m_bComplete = false;
    if (kind == tkEnum) {
        type.m_dwSize = 4;
        type.m_dwAlign = 4;
    }
    uint32_t index = static_cast<uint32_t>(m_types.size());
    m_types.push_back(type);
    // Nesting starts afresh at a record, because spell() stops at its tag and does not go into the
    // members.
    m_depths.push_back(0);
    m_types[index].m_strName = name(index);
    return index;
}

uint32_t TypeTable::memberAlignment(uint32_t type) const
{
    // The i386 System V ABI aligns double and long long to 4 bytes inside
    // records (gcc -m32 keeps 8 for the types alone), arrays of them too.
    // A typedef's own alignment holds there too.
    uint32_t scalar = type;
    // For double[3] this walks down to double, and the array's alignment of 8 becomes 4. An array
    // with an alignment of its own ends the walk and keeps it.
    while (kind(scalar) == tkArray && !m_types[scalar].m_bAlignmentSet) {
        scalar = m_types[scalar].m_dwTarget;
    }
    return is64(scalar) && !m_types[scalar].m_bAlignmentSet ? std::min<uint32_t>(m_types[type].m_dwAlign, 4)
                                                             : m_types[type].m_dwAlign;
}

// Members come in declaration order, and the lists in packing go by the same positions but may be
// shorter. In a struct with a char and then a double, the double moves from bit 8 to bit 32, so
// its offset is 4 and the size is 12. The type of a bit-field must have a size, as the unit is
// used as a divisor.
void TypeTable::complete(uint32_t record, std::vector<Member> members, const Packing &packing)
{
    // Laid out as gcc does for a 32-bit target: a bit-field shares a storage
    // unit of its type's size with the bits before it unless it would cross
    // that unit's boundary; a zero-width one closes the unit. A named
    // bit-field aligns the record as a member of its type would, an unnamed
    // one does not. Unnamed bit-fields (empty names) only take space. A
    // packed member aligns to a byte, #pragma pack caps every alignment but
    // a zero-width field's, and under either a bit-field takes the next bit
    // free: its unit then starts at the byte of its first bit.
    TypeInfo &type = m_types[record];
    const bool isUnion = type.m_eKind == tkUnion;
    uint64_t bits = 0;  // struct: the next free bit; union: the largest member
    uint32_t align = 1;
    for (size_t i = 0; i < members.size(); ++i) {
        Member &member = members[i];
        const TypeInfo &memberType = m_types[member.m_dwType];
        const uint64_t unitBits = 8ull * memberType.m_dwSize;
        // An empty name means an unnamed bit-field unless m_bAnonymous is set, and this also
        // catches the zero-width ones, whose size alone would not tell them from plain members.
        const bool bitField = (member.m_strName.empty() && !member.m_bAnonymous) || member.m_dwBitSize != 0;
        const bool isPacked =
            packing.m_isPacked || (i < packing.m_packedMembers.size() && packing.m_packedMembers[i]);
        // The order of the three steps matters: packing lowers the alignment to 1, an explicit one
        // raises it, and the cap has the last word. A packed member aligned to 8 under a cap of 2
        // goes from 1 to 8 to 2.
        uint32_t memberAlign = isPacked ? 1 : memberAlignment(member.m_dwType);
        if (i < packing.m_alignedMembers.size()) {
            memberAlign = std::max(memberAlign, packing.m_alignedMembers[i]);
        }
        if (packing.m_dwMaxAlign != 0) {
            memberAlign = std::min(memberAlign, packing.m_dwMaxAlign);
        }
        if (!member.m_strName.empty() || member.m_bAnonymous) {
            align = std::max(align, memberAlign);
        }
        if (isUnion) {
            member.m_dwOffset = 0;
            // All members start at 0, so the union is as wide as its widest one, and a bit-field
            // counts only its own bits.
            bits = std::max<uint64_t>(bits, bitField ? member.m_dwBitSize : unitBits);
            continue;
        }
        // Zero-width fields are kept out of this branch, since they must still close the unit
        // below.
        if (bitField && member.m_dwBitSize != 0 && (isPacked || packing.m_dwMaxAlign != 0)) {
            member.m_dwOffset = static_cast<uint32_t>(bits / 8);
            member.m_dwBitOffset = static_cast<uint32_t>(bits % 8);
            bits += member.m_dwBitSize;
            continue;
        }
        const uint64_t alignBits = 8ull * (bitField ? memberType.m_dwAlign : memberAlign);
        // After "int a : 20", a "b : 15" would end at bit 35 of a 32-bit unit, so it moves to bit
        // 32 and gets offset 4. A zero-width field crosses nothing and therefore needs its own
        // test to force the rounding.
        if (!bitField || member.m_dwBitSize == 0 || bits % alignBits + member.m_dwBitSize > unitBits) {
            bits = (bits + alignBits - 1) / alignBits * alignBits;
        }
        if (!bitField) {
            member.m_dwOffset = static_cast<uint32_t>(bits / 8);
            bits += unitBits;
            continue;
        }
        // The offset is that of the whole unit, not of the byte with the first bit. After one
        // char, "int b : 4" starts at bit 8, fits the unit at 0 and gets offset 0 with bit offset
        // 8.
        const uint64_t unit = bits / unitBits * unitBits;
        member.m_dwOffset = static_cast<uint32_t>(unit / 8);
        member.m_dwBitOffset = static_cast<uint32_t>(bits - unit);
        bits += member.m_dwBitSize;
    }
    // Applied after the cap on members, so an alignment asked for the whole record is not lowered
    // by it.
    align = std::max(align, packing.m_dwAligned);
    uint64_t size = (bits + 7) / 8;
    size = (size + align - 1) / align * align;
    // Unnamed bit-fields can go only now: they have taken their space, and removing them earlier
    // would shift the positions that the packing lists go by.
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const Member &member) { return member.m_strName.empty() && !member.m_bAnonymous; }),
                  members.end());
    TypeInfo &completed = m_types[record];
    completed.m_members = std::move(members);
    completed.m_dwSize = static_cast<uint32_t>(size);
    completed.m_dwAlign = align;
    completed.m_bComplete = true;
}

// Relies on the integer kinds lying side by side from tkBool to tkULongLong; tkEnum is outside
// that range and is tested by itself.
bool TypeTable::isInteger(uint32_t type) const
{
    ETypeKind k = kind(type);
    return (k >= tkBool && k <= tkULongLong) || k == tkEnum;
}

// Plain char and enums count as signed on this target, and so do the floating types; pointers and
// _Bool do not.
bool TypeTable::isSigned(uint32_t type) const
{
    switch (kind(type)) {
    case tkChar: case tkSChar: case tkShort: case tkInt: case tkLong: case tkLongLong: case tkEnum:
    case tkFloat: case tkDouble:
        return true;
    default:
        return false;
    }
}

bool TypeTable::is64(uint32_t type) const
{
    ETypeKind k = kind(type);
    return k == tkLongLong || k == tkULongLong || k == tkDouble;
}

// Long ranks above int although both have 4 bytes, which commonType() depends on. The 0 for other
// kinds is no real rank, so only integer types should be compared.
uint32_t TypeTable::rank(uint32_t type) const
{
    switch (kind(type)) {
    case tkBool: return 1;
    case tkChar: case tkSChar: case tkUChar: return 2;
    case tkShort: case tkUShort: return 3;
    case tkInt: case tkUInt: case tkEnum: return 4;
    case tkLong: case tkULong: return 5;
    case tkLongLong: case tkULongLong: return 6;
    default: return 0;
    }
}

uint32_t TypeTable::promoted(uint32_t type) const
{
    // An enum has the rank of int, so the test for smaller ranks below would leave it as it is.
    if (kind(type) == tkEnum) {
        return tkInt;
    }
    if (isInteger(type) && rank(type) < 4) {
        return tkInt;  // every smaller type fits in int
    }
    return type;
}

// The usual arithmetic conversions of C, meant for arithmetic operands only. Floating types are
// settled first; after promotion the signs, ranks and sizes decide.
uint32_t TypeTable::commonType(uint32_t a, uint32_t b) const
{
    if (kind(a) == tkDouble || kind(b) == tkDouble) {
        return tkDouble;
    }
    if (kind(a) == tkFloat || kind(b) == tkFloat) {
        return tkFloat;
    }
    a = promoted(a);
    b = promoted(b);
    if (a == b) {
        return a;
    }
    bool signedA = isSigned(a);
    bool signedB = isSigned(b);
    if (signedA == signedB) {
        return rank(a) >= rank(b) ? a : b;
    }
    uint32_t unsignedType = signedA ? b : a;
    uint32_t signedType = signedA ? a : b;
    if (rank(unsignedType) >= rank(signedType)) {
        return unsignedType;
    }
    // Unsigned int with long long gives long long, as 8 bytes hold every value of the 4-byte type.
    // With long, the sizes are equal and the result is unsigned long.
    if (m_types[signedType].m_dwSize > m_types[unsignedType].m_dwSize) {
        return signedType;
    }
    // Same size (long and unsigned int): the unsigned type of the signed one's rank.
    switch (kind(signedType)) {
    case tkLong: return tkULong;
    case tkLongLong: return tkULongLong;
    default: return tkUInt;
    }
}

bool TypeTable::isComplete(uint32_t type) const
{
    return m_types[type].m_bComplete;
}

// Builds a declarator from the inside out: prefix collects what stands left of the declared name
// and suffix what stands right of it. For a pointer to int[3] the array gives "int " and "[3]",
// and the pointer puts "(*" and ")" between them, which makes "int (*)[3]". Without the
// parentheses it would read as an array of pointers.
void TypeTable::spell(uint32_t type, std::string &prefix, std::string &suffix, bool isShown) const
{
    const TypeInfo &info = m_types[type];
    switch (info.m_eKind) {
    case tkPointer: {
        ETypeKind targetKind = kind(info.m_dwTarget);
        if (targetKind == tkArray || targetKind == tkFunction) {
            std::string innerPrefix;
            std::string innerSuffix;
            spell(info.m_dwTarget, innerPrefix, innerSuffix, isShown);
            prefix = innerPrefix + "(*" + prefix;
            suffix = suffix + ")" + innerSuffix;
        } else {
            std::string innerPrefix;
            std::string innerSuffix;
            spell(info.m_dwTarget, innerPrefix, innerSuffix, isShown);
            // The inner prefix is never empty here, since each chain of targets ends in a kind
            // that writes a word, so back() is valid.
            prefix = innerPrefix + (innerPrefix.back() == '*' ? "*" : " *") + prefix;
            suffix = suffix + innerSuffix;
        }
        return;
    }
    case tkArray: {
        std::string count = info.m_bVariable ? std::string("*")
                            : info.m_dwCount ? std::to_string(info.m_dwCount) : std::string();
        std::string innerPrefix;
        std::string innerSuffix;
        spell(info.m_dwTarget, innerPrefix, innerSuffix, isShown);
        // An array of arrays has its blank from the inner one: "int [2][3]".
        const bool hasBlank = !innerPrefix.empty() && innerPrefix.back() == ' ';
        prefix = innerPrefix + (prefix.empty() && !hasBlank ? " " : "") + prefix;
        // This dimension goes before the inner ones, so an array of two int[3] reads "[2][3]".
        suffix = suffix + "[" + count + "]" + innerSuffix;
        return;
    }
    case tkFunction: {
        std::string params = "(";
        for (size_t i = 0; i < info.m_params.size(); ++i) {
            // Each parameter is spelled in full by itself, because its own prefix and suffix must
            // not mix with those of the function.
            params += (i ? ", " : "") + name(info.m_params[i]);
        }
        if (info.m_bVariadic) {
            params += info.m_params.empty() ? "..." : ", ...";
        } else if (info.m_params.empty()) {
            params += "void";
        }
        params += ")";
        std::string innerPrefix;
        std::string innerSuffix;
        spell(info.m_dwTarget, innerPrefix, innerSuffix, isShown);
        prefix = innerPrefix + (prefix.empty() ? " " : "") + prefix;
        suffix = suffix + params + innerSuffix;
        return;
    }
    case tkStruct:
        // Only the shown form uses the typedef name of an untagged record; the plain form writes
        // "<anonymous>".
        if (isShown && info.m_strTag.empty() && !info.m_strTypedefName.empty()) {
            prefix = info.m_strTypedefName + prefix;
            return;
        }
        prefix = "struct " + (info.m_strTag.empty() ? std::string("<anonymous>") : info.m_strTag) + prefix;
        return;
    case tkUnion:
        if (isShown && info.m_strTag.empty() && !info.m_strTypedefName.empty()) {
            prefix = info.m_strTypedefName + prefix;
            return;
        }
        prefix = "union " + (info.m_strTag.empty() ? std::string("<anonymous>") : info.m_strTag) + prefix;
        return;
    case tkEnum:
        if (isShown && info.m_strTag.empty() && !info.m_strTypedefName.empty()) {
            prefix = info.m_strTypedefName + prefix;
            return;
        }
        prefix = "enum " + (info.m_strTag.empty() ? std::string("<anonymous>") : info.m_strTag) + prefix;
        return;
    default:
        prefix = BASICS[info.m_eKind].m_pszName + prefix;
        return;
    }
}

std::string TypeTable::name(uint32_t type) const
{
    std::string prefix;
    std::string suffix;
    spell(type, prefix, suffix);
    return prefix + suffix;
}

// Differs from name() only where an untagged struct, union or enum has a typedef name.
std::string TypeTable::shownName(uint32_t type) const
{
    std::string prefix;
    std::string suffix;
    spell(type, prefix, suffix, true);
    return prefix + suffix;
}

bool TypeTable::compatible(uint32_t a, uint32_t b) const
{
    std::vector<std::pair<uint32_t, uint32_t>> assumed;
    return compatible(a, b, assumed);
}

// Compares two types by structure, carrying along the pairs of records already under comparison.
// Every part has to agree, so a single mismatch makes the whole result false.
bool TypeTable::compatible(uint32_t a, uint32_t b, std::vector<std::pair<uint32_t, uint32_t>> &assumed) const
{
    if (a == b) {
        return true;
    }
    const TypeInfo &x = m_types[a];
    const TypeInfo &y = m_types[b];
    if (x.m_eKind != y.m_eKind) {
        return false;
    }
    switch (x.m_eKind) {
    case tkPointer: return compatible(x.m_dwTarget, y.m_dwTarget, assumed);
    case tkArray:
        // An array of unknown size agrees with any count, so "int []" matches "int [5]", but "int
        // [4]" does not.
        return compatible(x.m_dwTarget, y.m_dwTarget, assumed) &&
               (x.m_dwCount == 0 || y.m_dwCount == 0 || x.m_dwCount == y.m_dwCount);
    case tkFunction:
        if (!compatible(x.m_dwTarget, y.m_dwTarget, assumed) || x.m_bVariadic != y.m_bVariadic ||
            x.m_params.size() != y.m_params.size()) {
            return false;
        }
        for (size_t i = 0; i < x.m_params.size(); ++i) {
            if (!compatible(x.m_params[i], y.m_params[i], assumed)) {
                return false;
            }
        }
        return true;
    case tkStruct: case tkUnion: case tkEnum: {
        // Types of the same tag declared in two source files are compatible
        // when their members agree (and a member that refers back to its own
        // type is taken as agreeing while the comparison runs).
        if (x.m_strTag != y.m_strTag) {
            return false;
        }
        // A type that is only declared has no members to compare, so kind and tag decide.
        if (!x.m_bComplete || !y.m_bComplete) {
            return true;
        }
        for (const auto &pair : assumed) {
            if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a)) {
                return true;
            }
        }
        if (x.m_members.size() != y.m_members.size() || x.m_enumerators.size() != y.m_enumerators.size()) {
            return false;
        }
        for (size_t i = 0; i < x.m_enumerators.size(); ++i) {
            if (x.m_enumerators[i].m_strName != y.m_enumerators[i].m_strName ||
                x.m_enumerators[i].m_llValue != y.m_enumerators[i].m_llValue) {
                return false;
            }
        }
        // Must come before the members are visited. For a struct node with a "struct node *next"
        // in two files, the pointers lead back to this same pair, and the search above ends what
        // would be an endless recursion. The pair can stay in the list, since a mismatch fails the
        // whole comparison anyway.
        assumed.emplace_back(a, b);
        for (size_t i = 0; i < x.m_members.size(); ++i) {
            // Comparing offsets as well tells apart records with the same members that were packed
            // differently.
            if (x.m_members[i].m_strName != y.m_members[i].m_strName ||
                x.m_members[i].m_dwBitSize != y.m_members[i].m_dwBitSize ||
                x.m_members[i].m_dwOffset != y.m_members[i].m_dwOffset ||
                !compatible(x.m_members[i].m_dwType, y.m_members[i].m_dwType, assumed)) {
                return false;
            }
        }
        return true;
    }
    // A variant made by alignedAs() has another index but the same kind, so it also ends here and
    // agrees with its base type.
    default: return true;  // basic kinds have one index each
    }
}

}  // namespace target
}  // namespace duvasim
