// Helpers for the formula front end's tests: a formula lexed into a readable token list, and
// a formula parsed the way the equation target parses it, with its syntax error described.
#pragma once

#include <string>

#include "engine/formula/brix_ast.h"
#include "engine/formula/brix_expr_lexer.h"
#include "engine/formula/brix_expr_parser.h"
#include "engine/formula/string_buffer.h"
#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"
#include "engine/parser/token_stream_exception.h"

namespace formula_testing {

inline std::wstring typeName(int type)
{
    const char* name = type >= 0 && type < BrixExprTokenTypes::NUM_TOKEN_TYPES
                           ? BrixExprParser::tokenNames[type]
                           : nullptr;
    return name ? std::wstring(llk::llk_string(name)) : L"<" + std::to_wstring(type) + L">";
}

// Every token up to the first EOF as NAME'text'@line:col, separated by spaces; a lexical error
// ends the list with "! " and the error's text.
inline std::wstring lexAll(const std::wstring& text)
{
    StringBuffer input(text);
    BrixExprLexer lexer(input);
    std::wstring out;
    try {
        for (;;) {
            llk::TokenRefCount<llk::Token> t = lexer.nextToken();
            if (!out.empty())
                out += L' ';
            out += typeName(t->getType()) + L"'" + std::wstring(t->getText()) + L"'@" +
                   std::to_wstring(t->getLine()) + L":" + std::to_wstring(t->getColumn());
            if (t->getType() == llk::Token::EOF_TYPE)
                return out;
        }
    } catch (const llk::TokenStreamRecognitionException& e) {
        return out + (out.empty() ? L"! " : L" ! ") + std::wstring(e.toString());
    }
}

// The tree of the formula, made as the equation target makes it; null for a formula without
// tokens. Recognition errors propagate.
inline llk::ASTRefCount<llk::AST> parse(const std::wstring& text)
{
    StringBuffer input(text);
    BrixExprLexer lexer(input);
    BrixExprParser parser(lexer);
    llk::ASTFactory factory(L"BRIXAST", &BRIXAST::factory);
    parser.initializeASTFactory(factory);
    parser.setASTFactory(&factory);
    parser.stmt();
    return parser.getAST();
}

// The tree in LISP form, "<null>" for no tree, or the syntax error: the exception's class,
// the text and column of the token it names and, for a mismatch, the expected token.
inline std::wstring outcome(const std::wstring& text)
{
    try {
        llk::ASTRefCount<llk::AST> tree = parse(text);
        return tree ? std::wstring(tree->toStringTree()) : L"<null>";
    } catch (const llk::NoViableAltException& e) {
        return L"NoViableAlt '" + std::wstring(e.token->getText()) + L"' @" +
               std::to_wstring(e.token->getColumn());
    } catch (const llk::MismatchedTokenException& e) {
        return L"Mismatched '" + std::wstring(e.tokenText) + L"' @" + std::to_wstring(e.token->getColumn()) +
               L" expecting " + typeName(e.expected);
    } catch (const llk::TokenStreamRecognitionException& e) {
        return L"Lexical " + std::wstring(e.toString());
    } catch (const llk::RecognitionException& e) {
        return L"Recognition " + std::wstring(e.toString());
    }
}

} // namespace formula_testing
