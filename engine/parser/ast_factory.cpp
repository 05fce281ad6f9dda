/*
 * Builds nodes through a per-type table of descriptors and links them into
 * first-child/next-sibling trees for parsers. The table starts with four entries, all pointing at
 * the embedded default descriptor. registerFactory swaps an entry for a heap descriptor that the
 * factory owns, and setMaxNodeType pads new entries with the default. The create overloads pick
 * the creation function by type and then initialize the node. The dup family copies through clone,
 * and make and the ASTPair helpers chain nodes into children and siblings.
 */
#include "engine/parser/ast_factory.h"

#include "engine/parser/common_ast.h"
#include "engine/parser/llk_exception.h"

namespace llk {

namespace {

constexpr std::size_t INITIAL_ENTRIES = 4;

} // namespace

// Moves child to the last node of its sibling chain so the next append goes after the whole chain;
// a null child stays null.
void ASTPair::advanceChildToEnd()
{
    if (!child)
        return;
    while (ASTRefCount<AST> next = child->getNextSibling())
        child = next;
}

ASTArray::ASTArray(int capacity) : nodes(static_cast<std::size_t>(capacity)) {}

ASTArray* ASTArray::add(ASTRefCount<AST> node)
{
    // size may pass the initial capacity; the vector then grows by one, e.g. capacity 2 and a
    // third add grows it to 3 and writes index 2.
    const auto index = static_cast<std::size_t>(size++);
    if (index >= nodes.size())
        nodes.resize(index + 1);
    nodes[index] = std::move(node);
    return this;
}

ASTFactory::ASTFactory() : ASTFactory(CommonAST::TYPE_NAME, &CommonAST::factory) {}

ASTFactory::ASTFactory(const wchar_t* nodeName, factory_type factory)
    : defaultDescriptor{nodeName, factory}, nodeFactories(INITIAL_ENTRIES, &defaultDescriptor)
{
}

// Only heap descriptors from registerFactory are deleted; entries still pointing at the embedded
// default are skipped.
ASTFactory::~ASTFactory()
{
    for (NodeDescriptor* d : nodeFactories)
        if (d != &defaultDescriptor)
            delete d;
}

// Changes the shared default in place, so every entry still pointing at it, and any type outside
// the table, switches to the new function at once.
void ASTFactory::setASTNodeFactory(const wchar_t* nodeName, factory_type factory)
{
    defaultDescriptor.nodeName = nodeName;
    defaultDescriptor.factory = factory;
}

void ASTFactory::setMaxNodeType(int n)
{
    if (n >= 0 && nodeFactories.size() < static_cast<std::size_t>(n) + 1)
        nodeFactories.resize(static_cast<std::size_t>(n) + 1, &defaultDescriptor);
}

void ASTFactory::registerFactory(int type, const char* nodeName, factory_type factory)
{
    if (type < Token::MIN_USER_TYPE)
        throw LLkException(llk_string("Internal parser error invalid type passed to RegisterFactory"));
    if (!factory)
        throw LLkException(llk_string("Internal parser error 0 factory passed to RegisterFactory"));
    setMaxNodeType(type);
    NodeDescriptor*& entry = nodeFactories[static_cast<std::size_t>(type)];
    // Re-registering a type frees the earlier heap descriptor before the new one is stored.
    if (entry != &defaultDescriptor)
        delete entry;
    entry = new NodeDescriptor{llk_string(nodeName), factory};
}

const ASTFactory::NodeDescriptor& ASTFactory::descriptorFor(int type) const
{
    if (type < 0 || static_cast<std::size_t>(type) >= nodeFactories.size())
        return defaultDescriptor;
    return *nodeFactories[static_cast<std::size_t>(type)];
}

ASTRefCount<AST> ASTFactory::create()
{
    ASTRefCount<AST> node = nodeFactories[0]->factory();
    node->setType(Token::INVALID_TYPE);
    return node;
}

ASTRefCount<AST> ASTFactory::create(int type)
{
    return create(type, llk_string());
}

ASTRefCount<AST> ASTFactory::create(int type, const llk_string& text)
{
    ASTRefCount<AST> node = descriptorFor(type).factory();
    node->initialize(type, text);
    return node;
}

ASTRefCount<AST> ASTFactory::create(ASTRefCount<AST> tr)
{
    if (!tr)
        return nullAST;
    ASTRefCount<AST> node = descriptorFor(tr->getType()).factory();
    node->initialize(tr);
    return node;
}

ASTRefCount<AST> ASTFactory::create(TokenRefCount<Token> tok)
{
    ASTRefCount<AST> node = descriptorFor(tok->getType()).factory();
    node->initialize(tok);
    return node;
}

ASTRefCount<AST> ASTFactory::dup(ASTRefCount<AST> t)
{
    if (!t)
        return nullAST;
    return t->clone();
}

ASTRefCount<AST> ASTFactory::dupTree(ASTRefCount<AST> t)
{
    ASTRefCount<AST> copy = dup(t);
    if (t)
        copy->setFirstChild(dupList(t->getFirstChild()));
    return copy;
}

ASTRefCount<AST> ASTFactory::dupList(ASTRefCount<AST> t)
{
    ASTRefCount<AST> result = dupTree(t);
    ASTRefCount<AST> tail = result;
    // The first node was copied by dupTree above; the loop appends copies of the remaining
    // siblings, with tail always at the last copy.
    for (t = t ? t->getNextSibling() : nullAST; t; t = t->getNextSibling()) {
        tail->setNextSibling(dupTree(t));
        tail = tail->getNextSibling();
    }
    return result;
}

ASTRefCount<AST> ASTFactory::make(const std::vector<ASTRefCount<AST>>& nodes)
{
    if (nodes.empty())
        return nullAST;
    ASTRefCount<AST> root = nodes[0];
    ASTRefCount<AST> tail;
    if (root)
        root->setFirstChild(nullAST);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const ASTRefCount<AST>& node = nodes[i];
        if (!node)
            continue;
        // With a null first entry, the first non-null node becomes the root and later nodes chain
        // as its siblings: [null, A, B] gives A then B, while [R, A, B] gives R with children A
        // and B.
        if (!root) {
            root = node;
            tail = node;
        } else if (!tail) {
            root->setFirstChild(node);
            tail = node;
        } else {
            tail->setNextSibling(node);
            tail = node;
        }
        // A node may bring its own sibling chain; tail moves to its end so the next node is
        // appended after it.
        while (ASTRefCount<AST> next = tail->getNextSibling())
            tail = next;
    }
    return root;
}

ASTRefCount<AST> ASTFactory::make(ASTArray* array)
{
    ASTRefCount<AST> result = make(array->nodes);
    delete array;
    return result;
}

void ASTFactory::addASTChild(ASTPair& currentAST, ASTRefCount<AST> child)
{
    if (!child)
        return;
    if (!currentAST.root)
        currentAST.root = child;
    else if (!currentAST.child)
        currentAST.root->setFirstChild(child);
    else
        currentAST.child->setNextSibling(child);
    currentAST.child = child;
    currentAST.advanceChildToEnd();
}

void ASTFactory::makeASTRoot(ASTPair& currentAST, ASTRefCount<AST> root)
{
    if (!root)
        return;
    // The current tree becomes the new root's child, and child moves to the end of the old root's
    // sibling chain: root A with child B, then makeASTRoot(R) gives R over A, and later children
    // follow A.
    root->addChild(currentAST.root);
    currentAST.child = currentAST.root;
    currentAST.advanceChildToEnd();
    currentAST.root = root;
}

} // namespace llk
