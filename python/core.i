// Core: the exception test hook, string and number utilities, and the
// containers that the rest of the module passes in and out.
%{
#include "core/cutil.h"
%}

namespace velm {
typedef std::map<std::string, std::string> StrStrMap;
void exceptionsTest(int kind);
}

VELM_CONTAINER(StrVector, std::vector<std::string>)
VELM_CONTAINER(IntVector, std::vector<int>)
VELM_CONTAINER(StrStrMap, std::map<std::string, std::string>)

// StrSet by hand, so that scripts get its small interface only (no
// iteration, no indexing) and its record is velm::StrSet; the header's
// typedef of the same name then adds nothing.
%{
#include <set>
#include <stdexcept>
%}
namespace velm {
class StrSet {
public:
    StrSet();
    ~StrSet();
    bool empty() const;
    void clear();
    %extend {
        int size() const { return static_cast<int>($self->size()); }
        bool contains(const std::string &key) const { return $self->count(key) != 0; }
        void remove(const std::string &key) throw (std::out_of_range)
        {
            if ($self->erase(key) == 0) {
                throw std::out_of_range("key in set not found");
            }
        }
        std::string toString() const
        {
            std::string text = "{";
            for (velm::StrSet::const_iterator it = $self->begin(); it != $self->end(); ++it) {
                if (it != $self->begin()) {
                    text += ", ";
                }
                text += *it;
            }
            return text + "}";
        }
    }
};
}

// The data arrays of the batch records reach scripts as byte pointers that
// ucharArray.frompointer turns into bounded arrays, and take only arrays of
// at least their size (see containers.i). Here, before the records are
// declared.
%typemap(out) BYTE m_abyData[ANY] {
    $result = velm_boundedBytePointer($1, $1_dim0, swig_obj[0]);
    if (!$result) {
        SWIG_fail;
    }
}
%typemap(in) BYTE m_abyData[ANY] (unsigned char *data = 0, size_t length = 0) {
    if (!velm_ucharArrayBuffer($input, &data, &length) || length < $1_dim0) {
        SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$1_type" "'"
                            ": a ucharArray of at least " "$1_dim0" " bytes expected");
    }
    $1 = data;
}

%include "core/cutil.h"
