// The parser of the formula language: recursive descent with one token of look-ahead (two in
// the choice between a simple and a compound identifier). The start rule stmt builds the tree
// of one formula through the parser's tree factory, which must be set before it runs. A
// syntax error ends the parse with llk::NoViableAltException or llk::MismatchedTokenException
// at the offending token; lexical errors pass through as llk::TokenStreamRecognitionException.
// Operands may nest (through parentheses, function arguments, signs, not and powers) at most
// MAX_NESTING levels deep; a deeper formula ends with llk::RecognitionException at the token
// that would open the next level, so that no formula can exhaust the stack.
#pragma once

#include "engine/formula/brix_expr_token_types.h"
#include "engine/parser/ast_factory.h"
#include "engine/parser/bit_set.h"
#include "engine/parser/llk_parser.h"

class BrixExprParser : public llk::LLkParser, public BrixExprTokenTypes {
public:
    explicit BrixExprParser(llk::TokenStream& lexer);
    BrixExprParser(llk::TokenStream& lexer, int k);
    explicit BrixExprParser(llk::TokenBuffer& tokenBuf);
    BrixExprParser(llk::TokenBuffer& tokenBuf, int k);
    explicit BrixExprParser(const llk::RefCount<llk::ParserInputState>& state);
    ~BrixExprParser() override;

    // The tree of the last rule run (after stmt, the formula's tree; null for no tokens).
    llk::ASTRefCount<llk::AST> getAST() override;
    // The name of a token type; null outside 0 to 80.
    const char* getTokenName(int type) const override;
    // The names of the token types 0 to 80, then a null entry.
    const char* const* getTokenNames() const override;
    int getNumTokens() const override;
    // Makes the factory's per-type table cover every token type.
    void initializeASTFactory(llk::ASTFactory& factory);

    // The grammar rules; stmt is the start rule.
    void stmt();
    void expr();
    void andExpr();
    void eqExpr();
    void relExpr();
    void additiveExpr();
    void multExpr();
    void unaryExpr();
    void unaryExpressionNotPlusMinus();
    void postfixExpr();
    void atom();
    void constant();
    void function();
    void identifier();
    void boolLiteral();
    void compoundIdentifier();
    void simpleIdentifier();
    void contextFunction();

    static constexpr int MAX_NESTING = 256;

    static const char* const tokenNames[];
    // The token types that may follow an identifier.
    static const llk::BitSet _tokenSet_0;

private:
    using Rule = void (BrixExprParser::*)();

    static const unsigned long _tokenSet_0_data_[];

    // operand { operator operand }: each operator becomes the root over the tree so far.
    void operatorChain(Rule operand, bool (*isOperator)(int));
    // operand [ operator operand ]; without the operator the next token must be one that may
    // follow.
    void optionalOperator(Rule operand, bool (*isOperator)(int), bool (*mayFollow)(int));
    // The node of LT(1), appended to the pair, then the token matched.
    void leaf(llk::ASTPair& pair, int type);
    // The node of LT(1), installed as the pair's root, then the token matched.
    llk::ASTRefCount<llk::AST> operatorRoot(llk::ASTPair& pair, int type);
    // The rule's tree so far becomes the children of a new imaginary node of the type.
    void wrap(llk::ASTPair& pair, int type, const wchar_t* text);
    // An argument expression appended to the pair.
    void argument(llk::ASTPair& pair);
    // The syntax error of a decision: no alternative fits LT(1).
    [[noreturn]] void noViableAlt();

    llk::ASTRefCount<llk::AST> returnAST;
    // Operand levels open in the rules now running.
    int nesting = 0;

    friend class NestingLevel;
};
