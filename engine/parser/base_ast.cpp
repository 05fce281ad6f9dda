#include "engine/parser/base_ast.h"

#include <vector>

namespace llk {

namespace {

AST* nextOf(const AST* node)
{
    return node->getNextSibling().get();
}

// Visits start and its following siblings; a matching node is kept, and the search then
// descends into the node's children before it goes on to the next sibling.
void collectMatches(AST* start, std::vector<ASTRefCount<AST>>& found,
                    const ASTRefCount<AST>& target, bool partial)
{
    for (AST* node = start; node; node = nextOf(node)) {
        const bool match = partial ? node->equalsTreePartial(target) : node->equalsTree(target);
        if (match)
            found.emplace_back(node);
        ASTRefCount<AST> child = node->getFirstChild();
        if (child)
            collectMatches(child.get(), found, target, partial);
    }
}

// Walks two sibling lists in step; every pair of nodes must be equal and their children must
// match in the same way. A whole match needs both lists to end together and a node without
// children to face one without children; a partial match lets this list run on and lets a
// node without children face any children.
bool listsMatch(const AST* mine, const AST* theirs, bool partial)
{
    for (; mine && theirs; mine = nextOf(mine), theirs = nextOf(theirs)) {
        if (!mine->equals(ASTRefCount<AST>(theirs)))
            return false;
        ASTRefCount<AST> child = mine->getFirstChild();
        ASTRefCount<AST> otherChild = theirs->getFirstChild();
        if (child) {
            const bool childrenMatch =
                partial ? child->equalsListPartial(otherChild) : child->equalsList(otherChild);
            if (!childrenMatch)
                return false;
        } else if (!partial && otherChild) {
            return false;
        }
    }
    return partial ? (mine || !theirs) : (!mine && !theirs);
}

} // namespace

BaseAST::BaseAST() = default;

BaseAST::BaseAST(const BaseAST& other) : AST(other) {}

BaseAST::~BaseAST()
{
    // Releasing the links one by one would recurse once per node of a chain as long as the
    // formula. A node whose last handle is about to go hands its links to a work list first,
    // so that its own destruction releases nothing further.
    if (!down && !right)
        return;
    std::vector<ASTRefCount<AST>> pending;
    const auto take = [&pending](ASTRefCount<AST>& link) {
        if (link)
            pending.push_back(std::move(link));
    };
    take(down);
    take(right);
    while (!pending.empty()) {
        ASTRefCount<AST> node = std::move(pending.back());
        pending.pop_back();
        if (node.useCount() == 1) {
            if (auto* base = dynamic_cast<BaseAST*>(node.get())) {
                take(base->down);
                take(base->right);
            }
        }
    }
}

bool BaseAST::equals(ASTRefCount<AST> t) const
{
    if (!t)
        return false;
    return getType() == t->getType() && getText() == t->getText();
}

bool BaseAST::equalsList(ASTRefCount<AST> t) const
{
    return t && listsMatch(this, t.get(), false);
}

bool BaseAST::equalsListPartial(ASTRefCount<AST> sub) const
{
    return !sub || listsMatch(this, sub.get(), true);
}

bool BaseAST::equalsTree(ASTRefCount<AST> t) const
{
    if (!equals(t))
        return false;
    if (down)
        return down->equalsList(t->getFirstChild());
    return !t->getFirstChild();
}

bool BaseAST::equalsTreePartial(ASTRefCount<AST> sub) const
{
    if (!sub)
        return true;
    if (!equals(sub))
        return false;
    if (down)
        return down->equalsListPartial(sub->getFirstChild());
    return true;
}

std::vector<ASTRefCount<AST>> BaseAST::findAll(ASTRefCount<AST> target)
{
    std::vector<ASTRefCount<AST>> found;
    if (target)
        collectMatches(this, found, target, false);
    return found;
}

std::vector<ASTRefCount<AST>> BaseAST::findAllPartial(ASTRefCount<AST> sub)
{
    std::vector<ASTRefCount<AST>> found;
    if (sub)
        collectMatches(this, found, sub, true);
    return found;
}

void BaseAST::addChild(ASTRefCount<AST> c)
{
    if (!c)
        return;
    if (!down) {
        down = c;
        return;
    }
    AST* last = down.get();
    while (AST* next = nextOf(last))
        last = next;
    last->setNextSibling(c);
}

std::size_t BaseAST::getNumberOfChildren() const
{
    std::size_t n = 0;
    for (const AST* child = down.get(); child; child = nextOf(child))
        ++n;
    return n;
}

ASTRefCount<AST> BaseAST::getFirstChild() const
{
    return down;
}

ASTRefCount<AST> BaseAST::getNextSibling() const
{
    return right;
}

llk_string BaseAST::getText() const
{
    return llk_string();
}

int BaseAST::getType() const
{
    return 0;
}

void BaseAST::setFirstChild(ASTRefCount<AST> c)
{
    down = std::move(c);
}

void BaseAST::setNextSibling(ASTRefCount<AST> n)
{
    right = std::move(n);
}

void BaseAST::setText(const llk_string&) {}

void BaseAST::setType(int) {}

llk_string BaseAST::toString() const
{
    return getText();
}

llk_string BaseAST::toStringList() const
{
    llk_string ts = toStringTree();
    if (right)
        ts += right->toStringList();
    return ts;
}

llk_string BaseAST::toStringTree() const
{
    if (down)
        return L" ( " + toString() + down->toStringList() + L" )";
    return L" " + toString();
}

void BaseAST::removeChildren()
{
    down = nullAST;
}

} // namespace llk
