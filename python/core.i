// Core: the exception test hook, string and number utilities, and the
// containers that the rest of the module passes in and out.
%{
#include "core/cutil.h"
%}

namespace velm {
typedef std::map<std::string, std::string> StrStrMap;
void exceptionsTest(int kind);
}

%template(StrVector) std::vector<std::string>;
%template(IntVector) std::vector<int>;
%template(StrStrMap) std::map<std::string, std::string>;

// Scripts get a small set interface only: no iteration, no indexing.
%{
#include <set>
#include <stdexcept>
%}
namespace std {
template <class Key> class set {
public:
    set();
    bool empty() const;
    void clear();
    %extend {
        int size() const { return static_cast<int>($self->size()); }
        bool contains(const Key &key) const { return $self->count(key) != 0; }
        void remove(const Key &key) throw (std::out_of_range)
        {
            if ($self->erase(key) == 0) {
                throw std::out_of_range("key in set not found");
            }
        }
        std::string toString() const
        {
            std::string text = "{";
            for (typename std::set<Key>::const_iterator it = $self->begin(); it != $self->end(); ++it) {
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
%template(StrSet) std::set<std::string>;

// Both wait for the svn program to answer and use no connection.
VELM_WAITS_WITHOUT_INTERPRETER_LOCK(velm::CUtil::getSvnRevision)
VELM_WAITS_WITHOUT_INTERPRETER_LOCK(velm::CUtil::runSvn)
%include "core/cutil.h"
