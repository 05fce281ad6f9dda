// Small fakes for the parser runtime's tests: a token stream over a list, a character source
// over a text, and node and token classes that count their deletions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/parser/common_ast.h"
#include "engine/parser/common_token.h"
#include "engine/parser/input_buffer.h"
#include "engine/parser/token_stream.h"

namespace llk::testing {

// A token stream over (type, text) pairs that counts how often it is asked. After the list it
// yields end-of-input tokens. Tokens are made by the given factory.
class ListStream : public TokenStream {
public:
    using Item = std::pair<int, std::wstring>;

    explicit ListStream(std::vector<Item> items, TokenFactory make = &CommonToken::factory)
        : items_(std::move(items)), make_(make)
    {
    }

    TokenRefCount<Token> nextToken() override
    {
        TokenRefCount<Token> t = make_();
        if (pulls_ < items_.size()) {
            t->setType(items_[pulls_].first);
            t->setText(items_[pulls_].second);
        } else {
            t->setType(Token::EOF_TYPE);
        }
        t->setColumn(static_cast<int>(pulls_) + 1);
        ++pulls_;
        return t;
    }

    std::size_t pulls() const { return pulls_; }

private:
    std::vector<Item> items_;
    TokenFactory make_;
    std::size_t pulls_ = 0;
};

// A character source over a text that counts its fetches; -1 after the end.
class TextInput : public InputBuffer {
public:
    explicit TextInput(std::wstring text) : text_(std::move(text)) {}

    int getChar() override
    {
        ++fetches_;
        if (pos_ < text_.size())
            return static_cast<int>(text_[pos_++]);
        return -1;
    }

    int fetches() const { return fetches_; }

private:
    std::wstring text_;
    std::size_t pos_ = 0;
    int fetches_ = 0;
};

// Counts the deletions of objects of a test.
struct DeleteCounter {
    int deleted = 0;
};

class CountedToken : public CommonToken {
public:
    explicit CountedToken(DeleteCounter& c, int type = 5) : CommonToken(type, L"t"), counter_(c) {}
    ~CountedToken() override { ++counter_.deleted; }

private:
    DeleteCounter& counter_;
};

class CountedNode : public CommonAST {
public:
    explicit CountedNode(DeleteCounter& c) : counter_(c) {}
    ~CountedNode() override { ++counter_.deleted; }

private:
    DeleteCounter& counter_;
};

// A CommonAST leaf or node with a type and a text.
inline ASTRefCount<AST> node(int type, const wchar_t* text)
{
    ASTRefCount<AST> n = CommonAST::factory();
    n->initialize(type, text);
    return n;
}

// The exception of type E that f raises; a test failure and a default E when none is raised.
template <class E, class F>
E raisedBy(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return E();
}

} // namespace llk::testing
