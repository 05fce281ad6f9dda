// Fuzz target for the formula front end: arbitrary bytes, read as UTF-8 (a byte that starts no
// valid sequence stands for itself), are lexed on their own and then parsed. Recognition errors
// are expected; anything else that escapes, a crash, a sanitizer report, or a broken
// invariant of the tokens or the tree is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/formula/tests/formula_fixture.h"

namespace {

using T = BrixExprTokenTypes;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::wstring decode(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    for (std::size_t i = 0; i < size;) {
        const unsigned lead = data[i];
        const std::size_t extra = lead >= 0xF0 && lead <= 0xF4   ? 3
                                  : lead >= 0xE0 && lead < 0xF0 ? 2
                                  : lead >= 0xC2 && lead < 0xE0 ? 1
                                                                : 0;
        unsigned c = lead;
        std::size_t used = 1;
        if (extra > 0 && i + extra < size) {
            unsigned v = lead & (0x3Fu >> extra);
            bool ok = true;
            for (std::size_t k = 1; k <= extra && ok; ++k) {
                ok = (data[i + k] & 0xC0) == 0x80;
                v = (v << 6) | (data[i + k] & 0x3Fu);
            }
            if (ok && v <= 0x10FFFF) {
                c = v;
                used = extra + 1;
            }
        }
        i += used;
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

bool lexerMakes(int type)
{
    return type == T::EOF_ || type == T::FLOAT_LITERAL || type == T::INTEGER_LITERAL ||
           (type >= T::LITERAL_false && type <= T::COMMA) || type == T::QUOTED_IDENTIFIER ||
           type == T::UNQUOTED_IDENTIFIER || type == T::DOT;
}

// Lexes the whole text; false when a lexical error ends it.
bool lexesWhole(const std::wstring& text)
{
    StringBuffer input(text);
    BrixExprLexer lexer(input);
    try {
        for (std::size_t count = 0;; ++count) {
            // Every token but EOF consumes at least one character.
            require(count <= text.size());
            llk::TokenRefCount<llk::Token> t = lexer.nextToken();
            require(lexerMakes(t->getType()));
            require(t->getLine() >= 1 && t->getColumn() >= 1);
            if (t->getType() == T::EOF_)
                return true;
            require(t->getType() == T::QUOTED_IDENTIFIER || !t->getText().empty());
        }
    } catch (const llk::TokenStreamRecognitionException&) {
        return false;
    }
}

std::size_t childCount(const llk::ASTRefCount<llk::AST>& node)
{
    std::size_t n = 0;
    for (llk::ASTRefCount<llk::AST> c = node->getFirstChild(); c; c = c->getNextSibling())
        ++n;
    return n;
}

// The shapes the evaluator relies on, checked over the whole tree without recursion.
void checkTree(const llk::ASTRefCount<llk::AST>& root)
{
    require(!root->getNextSibling());
    std::vector<llk::ASTRefCount<llk::AST>> pending{root};
    while (!pending.empty()) {
        llk::ASTRefCount<llk::AST> node = pending.back();
        pending.pop_back();
        require(dynamic_cast<BRIXAST*>(node.get()) != nullptr);
        const int type = node->getType();
        const std::size_t n = childCount(node);
        switch (type) {
        case T::FLOAT_LITERAL:
        case T::INTEGER_LITERAL:
        case T::LITERAL_false:
        case T::LITERAL_null:
        case T::LITERAL_true:
        case T::QUOTED_IDENTIFIER:
        case T::UNQUOTED_IDENTIFIER:
            require(n == 0);
            break;
        case T::UNARY_MINUS:
        case T::UNARY_PLUS:
        case T::LITERAL_not:
        case T::SIMPLE_IDENT:
            require(n == 1);
            break;
        case T::COMPOUND_IDENT:
            require(n >= 2);
            break;
        case T::FNC: {
            const int keyword = node->getFirstChild()->getType();
            require(keyword >= T::LITERAL_abs && keyword <= T::LITERAL_if);
            require(n >= 1);
            require(n <= 4 || keyword == T::LITERAL_max || keyword == T::LITERAL_min);
            break;
        }
        default:
            if (type >= T::LITERAL_abs && type <= T::LITERAL_if) {
                require(n == 0);
                break;
            }
            require(type == T::LITERAL_and || type == T::LITERAL_or ||
                    (type >= T::MULT && type <= T::GT));
            require(n == 2);
        }
        for (llk::ASTRefCount<llk::AST> c = node->getFirstChild(); c; c = c->getNextSibling())
            pending.push_back(c);
    }
}

// Parses the text as the equation target does; false on a recognition error.
bool parse(const std::wstring& text)
{
    llk::ASTRefCount<llk::AST> tree;
    try {
        tree = formula_testing::parse(text);
    } catch (const llk::RecognitionException&) {
        return false;
    } catch (const llk::TokenStreamRecognitionException&) {
        return false;
    }
    if (tree)
        checkTree(tree);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = decode(data, size);
    const bool lexed = lexesWhole(text);
    const bool parsed = parse(text);
    // A formula that parses lexes.
    require(lexed || !parsed);
    return 0;
}
