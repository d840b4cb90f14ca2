// A module for the binding's tests only: shared classes of its own whose
// methods hand out objects of shared classes by pointer and reference, the
// two ways the system's classes may: an object living inside another, and
// one with a shared owner of its own.
%module ownershiptest

%include <std_string.i>
%include "ownership.swg"

%shared_ptr(ownershiptest::Part)
%shared_ptr(ownershiptest::Holder)
%shared_ptr(ownershiptest::Node)
%warnfilter(401) ownershiptest::Node;

%inline %{
#include <memory>
#include <string>

namespace ownershiptest {

class Part {
public:
    std::string getText() const { return m_text; }

private:
    std::string m_text = "a part inside its holder";
};

// Holds its part by value.
class Holder {
public:
    Part &getPart() { return m_part; }
    const Part *findPart() const { return &m_part; }

private:
    Part m_part;
};

// Owned by shared pointers; a node hands out its child by plain pointer.
class Node : public std::enable_shared_from_this<Node> {
public:
    Node *getChild()
    {
        if (!m_child) {
            m_child = std::make_shared<Node>();
        }
        return m_child.get();
    }
    void dropChild() { m_child.reset(); }
    std::string getText() const { return m_text; }

private:
    std::shared_ptr<Node> m_child;
    std::string m_text = "a node with an owner of its own";
};

}  // namespace ownershiptest
%}
