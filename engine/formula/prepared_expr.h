// One entry of the equation target's cache of parsed formulas: the tree of a formula text,
// kept under the formula's name (without regard to case) and kind of use.
#pragma once

#include <string>
#include <utility>

#include "engine/foundation/eqn_error_codes.h"
#include "engine/parser/ast.h"

class PreparedKey {
public:
    PreparedKey(std::wstring keyName, EEvalType keyKind) : name(std::move(keyName)), kind(keyKind) {}

    const std::wstring& getName() const { return name; }
    EEvalType getStartEvalType() const { return kind; }
    // By name without regard to case, then by kind.
    bool operator<(const PreparedKey& other) const;

private:
    std::wstring name;
    EEvalType kind;
};

// A key that borrows its name, for look-ups that allocate nothing.
struct PreparedKeyRef {
    const wchar_t* name;
    EEvalType kind;
};

// The cache's ordering: PreparedKey's, also across PreparedKeyRef.
struct PreparedKeyLess {
    using is_transparent = void;
    bool operator()(const PreparedKey& a, const PreparedKey& b) const { return a < b; }
    bool operator()(const PreparedKey& a, const PreparedKeyRef& b) const;
    bool operator()(const PreparedKeyRef& a, const PreparedKey& b) const;
};

class PreparedExpr {
public:
    explicit PreparedExpr(const PreparedKey& entryKey) : key(entryKey) {}

    const std::wstring& getName() const { return key.getName(); }
    EEvalType getStartEvalType() const { return key.getStartEvalType(); }
    const PreparedKey& getKey() const { return key; }
    // The text the tree was built from; empty in a new entry.
    const std::wstring& getEquation() const { return equation; }
    // A new counted handle to the tree; null in a new entry and for a formula without tokens.
    llk::ASTRefCount<llk::AST> getAST() const { return ast; }
    void setEquation(const std::wstring& text) { equation = text; }
    void setAST(llk::ASTRefCount<llk::AST> tree) { ast = std::move(tree); }

private:
    PreparedKey key;
    std::wstring equation;
    llk::ASTRefCount<llk::AST> ast;
};
