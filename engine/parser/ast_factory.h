// Creates tree nodes by token type and assembles trees for parsers. Each token type maps to a
// node descriptor (type name and creation function); types without a registered descriptor
// share the default one, so replacing the default changes the node class for all of them.
#pragma once

#include <vector>

#include "engine/parser/ast.h"
#include "engine/parser/ast_array.h"
#include "engine/parser/ast_pair.h"

namespace llk {

class ASTFactory {
public:
    using factory_type = ASTRefCount<AST> (*)();

    struct NodeDescriptor {
        llk_string nodeName;
        factory_type factory;
    };

    // Makes CommonAST nodes.
    ASTFactory();
    ASTFactory(const wchar_t* nodeName, factory_type factory);
    ASTFactory(const ASTFactory&) = delete;
    ASTFactory& operator=(const ASTFactory&) = delete;
    virtual ~ASTFactory();

    void setASTNodeFactory(const wchar_t* nodeName, factory_type factory);
    // Grows the table to at least n + 1 entries; never shrinks it.
    void setMaxNodeType(int n);
    // Throws LLkException for a type below Token::MIN_USER_TYPE or a null function.
    void registerFactory(int type, const char* nodeName, factory_type factory);

    // A node of type 0 from the default entry.
    virtual ASTRefCount<AST> create();
    ASTRefCount<AST> create(int type);
    ASTRefCount<AST> create(int type, const llk_string& text);
    ASTRefCount<AST> create(ASTRefCount<AST> tr);
    ASTRefCount<AST> create(TokenRefCount<Token> tok);

    ASTRefCount<AST> dup(ASTRefCount<AST> t);
    ASTRefCount<AST> dupTree(ASTRefCount<AST> t);
    ASTRefCount<AST> dupList(ASTRefCount<AST> t);

    ASTRefCount<AST> make(const std::vector<ASTRefCount<AST>>& nodes);
    // Builds from the array's nodes and deletes the array.
    ASTRefCount<AST> make(ASTArray* array);
    void addASTChild(ASTPair& currentAST, ASTRefCount<AST> child);
    void makeASTRoot(ASTPair& currentAST, ASTRefCount<AST> root);

protected:
    // The descriptor for a token type; the default one for a type outside the table.
    const NodeDescriptor& descriptorFor(int type) const;

    NodeDescriptor defaultDescriptor;
    std::vector<NodeDescriptor*> nodeFactories;
};

} // namespace llk
