// The node of formula trees: an ordinary tree node that also knows where in the formula text
// its token stood, and caches the model item that its name resolves to, so that a prepared
// tree looks each name up once however often it is evaluated. The evaluator walks the tree
// through EqnNode, a plain pointer that counts nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/item_types.h"
#include "engine/parser/common_ast.h"

class BRIXAST : public llk::CommonAST {
public:
    // Type 0, empty text, line and column 0, cache unresolved.
    BRIXAST();
    // Type, text, line and column of the token; cache unresolved.
    explicit BRIXAST(llk::TokenRefCount<llk::Token> token);
    // Type, text, line and column; no links, and the cache is not copied.
    BRIXAST(const BRIXAST& other);
    ~BRIXAST() override;

    // A new node like this one: no children, no siblings, cache unresolved.
    llk::ASTRefCount<llk::AST> clone() const override;
    // Type and text; position and cache stay.
    void initialize(int t, const llk::llk_string& txt) override;
    // Type and text of the other node; line and column become 0, the cache stays.
    void initialize(llk::ASTRefCount<llk::AST> t) override;
    // Type, text, line and column of the token; the cache stays.
    void initialize(llk::TokenRefCount<llk::Token> t) override;
    int getColumn() const override;
    int getLine() const override;
    // The node's text without a copy; valid until the text is set again.
    const llk::llk_string& textView() const { return text; }

    // A new default node: the creation function of the formula parser's tree factory.
    static llk::ASTRefCount<llk::AST> factory();
    // A node of a formula tree, every one of which the factory made.
    static BRIXAST& of(const llk::ASTRefCount<llk::AST>& node)
    {
        return *static_cast<BRIXAST*>(node.get());
    }

    // The links and the type without a virtual call or a counted handle; every node of a
    // formula tree is a BRIXAST.
    BRIXAST* firstChild() const { return static_cast<BRIXAST*>(down.get()); }
    BRIXAST* nextSibling() const { return static_cast<BRIXAST*>(right.get()); }
    int nodeType() const { return type; }

protected:
    int column = 0;
    int line = 0;

public:
    // The item the node's name resolves to; all fields -1 while unresolved. The evaluation
    // contexts fill and read it.
    COID cachedOid;

    // What the evaluator learns of the node once and keeps for every later evaluation of the
    // tree; a new node, a clone and a copy start without it.
    struct Learnt {
        // An identifier whose quoted parts are trimmed.
        static constexpr std::uint8_t kNormalized = 1;
        // A number literal whose value `number` holds.
        static constexpr std::uint8_t kNumberRead = 2;

        std::uint8_t flags = 0;
        // For a name that the property table did not have: 1 + the table's names version
        // (EqnProperty::namesVersion) at the look-up; 0 when not looked up.
        std::uint32_t noPropertyAt = 0;
        // The value of a number literal: an integer literal's low 32 bits, a float literal's
        // double.
        union {
            std::int32_t integer;
            double real;
        } number{};
    };
    Learnt learnt;
};

// A node of a formula tree as the evaluator passes it around: a plain pointer, which stays
// valid while the tree is held (the equation target holds it for the whole evaluation). Made
// from a tree handle or a node pointer; copying it counts nothing.
class EqnNode {
public:
    constexpr EqnNode() noexcept = default;
    constexpr EqnNode(std::nullptr_t) noexcept {}
    EqnNode(BRIXAST* node) noexcept : node_(node) {}
    EqnNode(const llk::ASTRefCount<llk::AST>& tree) noexcept
        : node_(static_cast<BRIXAST*>(tree.get()))
    {
    }

    BRIXAST* get() const noexcept { return node_; }
    BRIXAST* operator->() const noexcept { return node_; }
    BRIXAST& operator*() const noexcept { return *node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    bool operator==(const EqnNode& other) const noexcept { return node_ == other.node_; }

    EqnNode firstChild() const { return node_->firstChild(); }
    EqnNode nextSibling() const { return node_->nextSibling(); }
    int type() const { return node_->nodeType(); }
    const llk::llk_string& text() const { return node_->textView(); }

private:
    BRIXAST* node_ = nullptr;
};
