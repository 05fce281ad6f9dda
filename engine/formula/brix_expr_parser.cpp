/*
 * Parses a formula's token stream into a tree by recursive descent with two tokens of lookahead.
 * stmt takes one expression, or nothing, up to end of input. expr descends through the or, and,
 * equality, relational, additive, multiplicative, unary and power levels to atoms, and each level
 * parses its operands with the next one down. Every rule builds its subtree in a local ASTPair and
 * leaves it in returnAST, which the caller appends to its own pair at once, before calling another
 * rule. Binary operators become roots over their operands, and calls and names are wrapped under
 * FNC, SIMPLE_IDENT or COMPOUND_IDENT nodes.
 */
#include "engine/formula/brix_expr_parser.h"

#include "engine/parser/no_viable_alt_exception.h"

namespace {

using T = BrixExprTokenTypes;

// This test depends on the function keywords having consecutive types from abs to if, as
// tokenNames lists them; hasattribute and ischildof also fall in this range.
bool isFunctionKeyword(int t)
{
    return t >= T::LITERAL_abs && t <= T::LITERAL_if;
}

// The tokens with which an operand that is neither signed nor negated begins.
bool startsPostfixExpr(int t)
{
    switch (t) {
    case T::FLOAT_LITERAL:
    case T::INTEGER_LITERAL:
    case T::LITERAL_false:
    case T::LITERAL_null:
    case T::LITERAL_true:
    case T::LPAREN:
    case T::QUOTED_IDENTIFIER:
    case T::UNQUOTED_IDENTIFIER:
        return true;
    default:
        return isFunctionKeyword(t);
    }
}

// The tokens with which an expression begins.
bool startsExpr(int t)
{
    // Unary plus, unary minus and not also start an expression, so "-x" and "not x" are accepted
    // wherever an operand is due.
    return t == T::PLUS || t == T::MINUS || t == T::LITERAL_not || startsPostfixExpr(t);
}

// The tokens that may follow an equality expression.
bool followsEqExpr(int t)
{
    switch (t) {
    case T::EOF_:
    case T::LITERAL_and:
    case T::LITERAL_or:
    case T::RPAREN:
    case T::COMMA:
        return true;
    default:
        return false;
    }
}

// The tokens that may follow a relational expression.
bool followsRelExpr(int t)
{
    return t == T::EQ || t == T::NE || followsEqExpr(t);
}

// The tokens that may follow a power expression.
bool followsPostfixExpr(int t)
{
    // After an atom, every binary operator and every token that can end an enclosing level is
    // allowed. Anything else, such as a second operand with no operator between, is rejected at
    // that token.
    switch (t) {
    case T::LE:
    case T::LESS:
    case T::GE:
    case T::GT:
    case T::PLUS:
    case T::MINUS:
    case T::CONCAT:
    case T::MULT:
    case T::DIV:
    case T::MOD:
        return true;
    default:
        return followsRelExpr(t);
    }
}

// How many arguments a built-in function takes; unbounded when most is negative.
struct Arity {
    int required;
    int most;
};

Arity arityOf(int keyword)
{
    // Traces: "pi()" takes no arguments; "mid(s, 1)" and "mid(s, 1, 2)" both fit {2, 3}; "max(a,
    // b, c, d)" takes any count from one; every keyword not listed takes exactly one.
    switch (keyword) {
    case T::LITERAL_pi:
        return {0, 0};
    case T::LITERAL_power:
    case T::LITERAL_quotient:
    case T::LITERAL_round:
    case T::LITERAL_left:
    case T::LITERAL_match:
    case T::LITERAL_right:
        return {2, 2};
    case T::LITERAL_if:
        return {3, 3};
    case T::LITERAL_find:
    case T::LITERAL_isclose:
    case T::LITERAL_mid:
        return {2, 3};
    case T::LITERAL_str:
        return {1, 3};
    case T::LITERAL_max:
    case T::LITERAL_min:
        return {1, -1};
    default:
        return {1, 1};
    }
}

} // namespace

// One more operand level for as long as it lives; refuses a level beyond the limit.
class NestingLevel {
public:
    explicit NestingLevel(BrixExprParser& p) : parser(p)
    {
        // The check comes before the increment, so a refused level leaves nesting unchanged and
        // runs no destructor. The error is placed at the token where the deeper operand would
        // begin.
        if (parser.nesting == BrixExprParser::MAX_NESTING) {
            const llk::TokenRefCount<llk::Token> at = parser.LT(1);
            throw llk::RecognitionException(llk::llk_string("expression nested too deeply"),
                                            parser.getFilename(), at->getLine(),
                                            at->getColumn());
        }
        ++parser.nesting;
    }
    // This also runs while an exception unwinds, so a parse that fails deep inside leaves nesting
    // balanced for the next parse.
    ~NestingLevel() { --parser.nesting; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    BrixExprParser& parser;
};

const char* const BrixExprParser::tokenNames[] = {
    "<0>",
    "EOF",
    "<2>",
    "NULL_TREE_LOOKAHEAD",
    "UNARY_MINUS",
    "UNARY_PLUS",
    "FLOAT_LITERAL",
    "INTEGER_LITERAL",
    "FNC",
    "COMPOUND_FNC",
    "SIMPLE_IDENT",
    "COMPOUND_IDENT",
    "STR_LIT",
    "\"false\"",
    "\"null\"",
    "\"true\"",
    "\"and\"",
    "\"not\"",
    "\"or\"",
    "\"abs\"",
    "\"degrees\"",
    "\"exp\"",
    "\"find\"",
    "\"max\"",
    "\"min\"",
    "\"pi\"",
    "\"power\"",
    "\"quotient\"",
    "\"radians\"",
    "\"round\"",
    "\"sign\"",
    "\"sqrt\"",
    "\"trunc\"",
    "\"value\"",
    "\"hasattribute\"",
    "\"ischildof\"",
    "\"isclose\"",
    "\"iserror\"",
    "\"isnull\"",
    "\"left\"",
    "\"len\"",
    "\"match\"",
    "\"mid\"",
    "\"right\"",
    "\"str\"",
    "\"trim\"",
    "\"if\"",
    "LPAREN",
    "RPAREN",
    "MULT",
    "DIV",
    "MOD",
    "PLUS",
    "MINUS",
    "POWER2",
    "CONCAT",
    "EQ",
    "NE",
    "LE",
    "LESS",
    "GE",
    "GT",
    "DQUOTE",
    "SQUOTE",
    "COLON",
    "COMMA",
    "LETTER",
    "EOL",
    "WS",
    "SL_COMMENT",
    "ML_COMMENT",
    "DIGIT",
    "HEX_DIGIT",
    "Exponent",
    "ID_START",
    "ID_PART",
    "ID_CHAR",
    "ESCAPE_SEQUENCE",
    "QUOTED_IDENTIFIER",
    "UNQUOTED_IDENTIFIER",
    "DOT",
    nullptr,
};
// tokenNames has one entry per token type plus a closing nullptr.
static_assert(sizeof(BrixExprParser::tokenNames) / sizeof(BrixExprParser::tokenNames[0]) ==
              BrixExprTokenTypes::NUM_TOKEN_TYPES + 1);

// EOF, and, or, RPAREN, MULT, DIV, MOD, PLUS, MINUS, POWER2, CONCAT, EQ, NE, LE, LESS, GE, GT,
// COMMA: bit b of word i is token type 32i + b.
const unsigned long BrixExprParser::_tokenSet_0_data_[] = {0x50002UL, 0x3FFF0000UL, 0x2UL, 0, 0, 0,
                                                           0, 0};
const llk::BitSet BrixExprParser::_tokenSet_0(BrixExprParser::_tokenSet_0_data_, 8);

// Two tokens of lookahead are the default because identifier chooses its rule on LA(2).
BrixExprParser::BrixExprParser(llk::TokenStream& lexer) : BrixExprParser(lexer, 2) {}

BrixExprParser::BrixExprParser(llk::TokenStream& lexer, int k) : llk::LLkParser(lexer, k) {}

BrixExprParser::BrixExprParser(llk::TokenBuffer& tokenBuf) : BrixExprParser(tokenBuf, 2) {}

BrixExprParser::BrixExprParser(llk::TokenBuffer& tokenBuf, int k) : llk::LLkParser(tokenBuf, k)
{
}

BrixExprParser::BrixExprParser(const llk::RefCount<llk::ParserInputState>& state)
    : llk::LLkParser(state, 2)
{
}

BrixExprParser::~BrixExprParser() = default;

llk::ASTRefCount<llk::AST> BrixExprParser::getAST()
{
    return returnAST;
}

const char* BrixExprParser::getTokenName(int type) const
{
    // A type equal to getNumTokens passes this test and yields the closing nullptr entry.
    if (type < 0 || type > getNumTokens())
        return nullptr;
    return tokenNames[type];
}

const char* const* BrixExprParser::getTokenNames() const
{
    return tokenNames;
}

int BrixExprParser::getNumTokens() const
{
    return NUM_TOKEN_TYPES;
}

void BrixExprParser::initializeASTFactory(llk::ASTFactory& factory)
{
    factory.setMaxNodeType(DOT);
}

void BrixExprParser::noViableAlt()
{
    throw llk::NoViableAltException(LT(1), getFilename());
}

void BrixExprParser::leaf(llk::ASTPair& pair, int type)
{
    // The node is made from LT(1) before match consumes the token, so it carries that token's
    // type, text, line and column.
    astFactory->addASTChild(pair, astFactory->create(LT(1)));
    match(type);
}

llk::ASTRefCount<llk::AST> BrixExprParser::operatorRoot(llk::ASTPair& pair, int type)
{
    // The node is returned so that unaryExpr can give a sign its own type after making it root.
    llk::ASTRefCount<llk::AST> node = astFactory->create(LT(1));
    astFactory->makeASTRoot(pair, node);
    match(type);
    return node;
}

void BrixExprParser::wrap(llk::ASTPair& pair, int type, const wchar_t* text)
{
    // The new node becomes the parent of the pair's root and the siblings after it. In "max(a,
    // b)", the leaves max, a, b end up as the children of one FNC node.
    pair.root = astFactory->make({astFactory->create(type, text), pair.root});
    // The child pointer moves to the last child, so any later addASTChild appends after the
    // existing children.
    pair.child = pair.root->getFirstChild() ? pair.root->getFirstChild() : pair.root;
    pair.advanceChildToEnd();
}

void BrixExprParser::argument(llk::ASTPair& pair)
{
    // Each argument is a full expression, so arguments and parenthesized parts start again from
    // the lowest precedence.
    expr();
    astFactory->addASTChild(pair, returnAST);
}

void BrixExprParser::stmt()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    // Empty input is accepted: with EOF first, nothing is parsed and the result is a null tree.
    if (startsExpr(t))
        argument(pair);
    else if (t != EOF_)
        noViableAlt();
    // Tokens left after a complete expression fail this match, as in "a = b = c", where every
    // level stops after b.
    match(EOF_);
    returnAST = pair.root;
}

void BrixExprParser::operatorChain(Rule operand, bool (*isOperator)(int))
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    (this->*operand)();
    astFactory->addASTChild(pair, returnAST);
    // Each pass makes the next operator root over everything parsed so far, so chains are
    // left-associative: "1 + 2 & 3" gives CONCAT over PLUS(1, 2) and 3.
    for (int t = LA(1); isOperator(t); t = LA(1)) {
        operatorRoot(pair, t);
        (this->*operand)();
        astFactory->addASTChild(pair, returnAST);
    }
    returnAST = pair.root;
}

void BrixExprParser::optionalOperator(Rule operand, bool (*isOperator)(int),
                                      bool (*mayFollow)(int))
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    (this->*operand)();
    astFactory->addASTChild(pair, returnAST);
    const int t = LA(1);
    // Only one operator is allowed per level, so "a < b < c" fails: relExpr returns LESS(a, b),
    // and eqExpr then finds LESS outside its follow set. With no operator, the next token must be
    // one that can follow this level.
    if (isOperator(t)) {
        operatorRoot(pair, t);
        (this->*operand)();
        astFactory->addASTChild(pair, returnAST);
    } else if (!mayFollow(t)) {
        noViableAlt();
    }
    returnAST = pair.root;
}

void BrixExprParser::expr()
{
    operatorChain(&BrixExprParser::andExpr, [](int t) { return t == LITERAL_or; });
}

void BrixExprParser::andExpr()
{
    operatorChain(&BrixExprParser::eqExpr, [](int t) { return t == LITERAL_and; });
}

void BrixExprParser::eqExpr()
{
    optionalOperator(&BrixExprParser::relExpr, [](int t) { return t == EQ || t == NE; },
                     &followsEqExpr);
}

void BrixExprParser::relExpr()
{
    optionalOperator(
        &BrixExprParser::additiveExpr,
        [](int t) { return t == LESS || t == LE || t == GT || t == GE; }, &followsRelExpr);
}

void BrixExprParser::additiveExpr()
{
    operatorChain(&BrixExprParser::multExpr,
                  [](int t) { return t == PLUS || t == MINUS || t == CONCAT; });
}

void BrixExprParser::multExpr()
{
    operatorChain(&BrixExprParser::unaryExpr,
                  [](int t) { return t == MULT || t == DIV || t == MOD; });
}

void BrixExprParser::unaryExpr()
{
    // Every operand passes through here, including each parenthesized one and each sign, so each
    // paren in "((1))" and each sign in "- - 1" adds one level.
    const NestingLevel level(*this);
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    if (t == PLUS || t == MINUS) {
        llk::ASTRefCount<llk::AST> sign = operatorRoot(pair, t);
        // The sign node keeps its token's text and position but gets its own type, so the tree
        // tells a sign apart from binary PLUS or MINUS.
        sign->setType(t == PLUS ? UNARY_PLUS : UNARY_MINUS);
        // The operand is itself a unary expression, so signs may repeat, as in "--1".
        unaryExpr();
        astFactory->addASTChild(pair, returnAST);
    } else if (startsExpr(t)) {
        unaryExpressionNotPlusMinus();
        astFactory->addASTChild(pair, returnAST);
    } else {
        noViableAlt();
    }
    returnAST = pair.root;
}

void BrixExprParser::unaryExpressionNotPlusMinus()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    if (t == LITERAL_not) {
        operatorRoot(pair, LITERAL_not);
        // not applies to a unary operand, so "not a = b" parses as EQ over NOT(a) and b.
        unaryExpr();
        astFactory->addASTChild(pair, returnAST);
    } else if (startsPostfixExpr(t)) {
        postfixExpr();
        astFactory->addASTChild(pair, returnAST);
    } else {
        noViableAlt();
    }
    returnAST = pair.root;
}

void BrixExprParser::postfixExpr()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    atom();
    astFactory->addASTChild(pair, returnAST);
    const int t = LA(1);
    if (t == POWER2) {
        // ** is right-associative: "2 ** 3 ** 2" gives POWER2 over 2 and POWER2(3, 2). Its right
        // side must begin with an atom, so "2 ** -1" is rejected.
        operatorRoot(pair, POWER2);
        // A chain of ** does not pass through unaryExpr again, so each right operand takes its own
        // level here.
        const NestingLevel level(*this);
        postfixExpr();
        astFactory->addASTChild(pair, returnAST);
    } else if (!followsPostfixExpr(t)) {
        noViableAlt();
    }
    returnAST = pair.root;
}

void BrixExprParser::atom()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    switch (LA(1)) {
    case FLOAT_LITERAL:
    case INTEGER_LITERAL:
    case LITERAL_false:
    case LITERAL_null:
    case LITERAL_true:
        constant();
        astFactory->addASTChild(pair, returnAST);
        break;
    case QUOTED_IDENTIFIER:
    case UNQUOTED_IDENTIFIER:
        identifier();
        astFactory->addASTChild(pair, returnAST);
        break;
    case LPAREN:
        // Parentheses make no node; the inner expression's tree is added in their place.
        match(LPAREN);
        argument(pair);
        match(RPAREN);
        break;
    default:
        // Any other token must be a function keyword, or it is an error.
        if (!isFunctionKeyword(LA(1)))
            noViableAlt();
        function();
        astFactory->addASTChild(pair, returnAST);
    }
    returnAST = pair.root;
}

void BrixExprParser::constant()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    switch (const int t = LA(1)) {
    case FLOAT_LITERAL:
    case INTEGER_LITERAL:
    case LITERAL_null:
        leaf(pair, t);
        break;
    case LITERAL_true:
    case LITERAL_false:
        boolLiteral();
        astFactory->addASTChild(pair, returnAST);
        break;
    default:
        noViableAlt();
    }
    returnAST = pair.root;
}

void BrixExprParser::boolLiteral()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    if (t != LITERAL_true && t != LITERAL_false)
        noViableAlt();
    leaf(pair, t);
    returnAST = pair.root;
}

void BrixExprParser::function()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    // These two always take one argument and are parsed by contextFunction, which
    // compoundIdentifier also uses after a dot.
    if (t == LITERAL_hasattribute || t == LITERAL_ischildof) {
        contextFunction();
        astFactory->addASTChild(pair, returnAST);
        returnAST = pair.root;
        return;
    }
    if (!isFunctionKeyword(t))
        noViableAlt();
    const Arity arity = arityOf(t);
    // The keyword leaf is added first, so it becomes the first child of FNC, with the arguments
    // after it.
    leaf(pair, t);
    match(LPAREN);
    for (int i = 0; i < arity.required; ++i) {
        if (i > 0)
            match(COMMA);
        argument(pair);
    }
    // An unbounded function takes more comma-separated arguments until something else follows; the
    // loop below then does nothing, because most is negative.
    if (arity.most < 0) {
        while (LA(1) == COMMA) {
            match(COMMA);
            argument(pair);
        }
    }
    // Optional arguments are taken up to most, and a closing parenthesis ends them early. A
    // surplus comma is left for match(RPAREN) to reject, as in "abs(a, b)".
    for (int i = arity.required; i < arity.most; ++i) {
        const int next = LA(1);
        if (next == RPAREN)
            break;
        if (next != COMMA)
            noViableAlt();
        match(COMMA);
        argument(pair);
    }
    match(RPAREN);
    wrap(pair, FNC, L"FNC");
    returnAST = pair.root;
}

void BrixExprParser::contextFunction()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    if (t != LITERAL_hasattribute && t != LITERAL_ischildof)
        noViableAlt();
    leaf(pair, t);
    match(LPAREN);
    argument(pair);
    match(RPAREN);
    wrap(pair, FNC, L"FNC");
    returnAST = pair.root;
}

void BrixExprParser::identifier()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    const bool name = t == QUOTED_IDENTIFIER || t == UNQUOTED_IDENTIFIER;
    const int next = LA(2);
    // The token after the name decides: a dot begins a compound name, a token in _tokenSet_0 ends
    // a simple one, and anything else is an error.
    if (name && next == DOT)
        compoundIdentifier();
    else if (name && next >= 0 && _tokenSet_0.member(static_cast<unsigned int>(next)))
        simpleIdentifier();
    else
        noViableAlt();
    astFactory->addASTChild(pair, returnAST);
    returnAST = pair.root;
}

void BrixExprParser::simpleIdentifier()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int t = LA(1);
    if (t != QUOTED_IDENTIFIER && t != UNQUOTED_IDENTIFIER)
        noViableAlt();
    leaf(pair, t);
    // Even a lone name is wrapped, so every name this parser accepts sits under SIMPLE_IDENT or
    // COMPOUND_IDENT.
    wrap(pair, SIMPLE_IDENT, L"SIMPLE_IDENT");
    returnAST = pair.root;
}

void BrixExprParser::compoundIdentifier()
{
    returnAST = llk::nullAST;
    llk::ASTPair pair;
    const int first = LA(1);
    if (first != QUOTED_IDENTIFIER && first != UNQUOTED_IDENTIFIER)
        noViableAlt();
    leaf(pair, first);
    // At least one dot follows the first name, since identifier picked this rule on LA(2) being
    // DOT: "a.b.c" gives COMPOUND_IDENT over a, b and c.
    do {
        match(DOT);
        switch (const int t = LA(1)) {
        // A context call may stand at any step after a dot: "a.hasattribute(x)" gives
        // COMPOUND_IDENT over a and FNC(hasattribute, x).
        case LITERAL_hasattribute:
        case LITERAL_ischildof:
            contextFunction();
            astFactory->addASTChild(pair, returnAST);
            break;
        case QUOTED_IDENTIFIER:
        case UNQUOTED_IDENTIFIER:
            leaf(pair, t);
            break;
        default:
            noViableAlt();
        }
    } while (LA(1) == DOT);
    wrap(pair, COMPOUND_IDENT, L"COMPOUND_IDENT");
    returnAST = pair.root;
}
