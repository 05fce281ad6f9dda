/*
 * Runs the formula parser on wide-character formulas and compares each result with an expected
 * string. The fixture's outcome helper gives a printed prefix tree, "<null>" or an error text
 * naming the token and its column. The parse helper gives the tree itself, which typeTree prints
 * as node type names. The cases pin operator levels and associativity, prefix signs, dotted
 * identifiers, the argument counts of functions and the nesting limit. They also pin node
 * positions, the token-name table and the set of tokens allowed after an identifier, and check
 * that a parser fed through a token buffer builds the same tree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/formula/tests/formula_fixture.h"
#include "engine/parser/token_buffer.h"

namespace {

using formula_testing::outcome;
using formula_testing::parse;
using T = BrixExprTokenTypes;

// One formula and what outcome must give for it: a printed tree, "<null>" when no tree is built,
// or an error text.
struct ParseCase {
    const wchar_t* text;
    const wchar_t* expected;
};

// Runs every case through outcome and prints the failing formula quoted and escaped, so tabs and
// newlines in it stay visible in the message.
void expectOutcomes(std::initializer_list<ParseCase> cases)
{
    for (const ParseCase& c : cases)
        EXPECT_EQ(outcome(c.text), c.expected) << "formula: " << testing::PrintToString(std::wstring(c.text));
}

// The tree with the type name of every node: NAME(child,child).
std::wstring typeTree(const llk::ASTRefCount<llk::AST>& node)
{
    // Builds the string depth first: a leaf gives only its type name, and a node with children
    // adds them in sibling order, so a unary minus over an integer prints as
    // UNARY_MINUS(INTEGER_LITERAL).
    std::wstring s = formula_testing::typeName(node->getType());
    if (llk::ASTRefCount<llk::AST> child = node->getFirstChild()) {
        s += L'(';
        for (; child; child = child->getNextSibling())
            s += typeTree(child) + (child->getNextSibling() ? L"," : L"");
        s += L')';
    }
    return s;
}

TEST(BrixExprParser, AFormulaWithoutTokensGivesTheNullTree)
{
    // The lexer skips whitespace and both comment forms, so all three inputs reach end of input at
    // once and build no tree.
    expectOutcomes({{L"", L"<null>"}, {L" \t\r\n", L"<null>"}, {L"/* a */ // b", L"<null>"}});
}

TEST(BrixExprParser, BinaryOperatorsBindByLevelAndAssociateToTheLeft)
{
    // Trees print in prefix form as " ( op left right )", and each chain such as 1 - 2 - 3 nests
    // its earlier pair on the left. & shares the level of + and keeps left association, and
    // keyword operators keep the case they were typed in, as the "AND" case shows.
    expectOutcomes({
        {L"1 - 2 - 3", L" ( - ( - 1 2 ) 3 )"},
        {L"a - b - c",
         L" ( - ( - ( SIMPLE_IDENT a ) ( SIMPLE_IDENT b ) ) ( SIMPLE_IDENT c ) )"},
        {L"1 & 2 + 3", L" ( + ( & 1 2 ) 3 )"},
        {L"1 + 2 * 3", L" ( + 1 ( * 2 3 ) )"},
        {L"1 * 2 + 3", L" ( + ( * 1 2 ) 3 )"},
        {L"1 % 2 / 3 * 4", L" ( * ( / ( % 1 2 ) 3 ) 4 )"},
        {L"true or false and null", L" ( or true ( and false null ) )"},
        {L"true and false or null", L" ( or ( and true false ) null )"},
        {L"1 or 2 or 3", L" ( or ( or 1 2 ) 3 )"},
        {L"1 and 2 AND 3", L" ( AND ( and 1 2 ) 3 )"},
        {L"1 + 2 < 3 * 4 = true", L" ( = ( < ( + 1 2 ) ( * 3 4 ) ) true )"},
        {L"1 < 2 = 3 < 4", L" ( = ( < 1 2 ) ( < 3 4 ) )"},
        {L"1 <> 2 and 3 >= 4 or 5 <= 6 and 7 > 8",
         L" ( or ( and ( <> 1 2 ) ( >= 3 4 ) ) ( and ( <= 5 6 ) ( > 7 8 ) ) )"},
        {L"((1 + 2)) * 3", L" ( * ( + 1 2 ) 3 )"},
        {L"(a)", L" ( SIMPLE_IDENT a )"},
    });
}

TEST(BrixExprParser, PowerIsRightAssociativeAndBindsTighterThanSigns)
{
    // Power takes its right operand recursively, so 2 ** 3 ** 2 is 2 ** 9. That right operand may
    // not start with a sign or "not" unless it is in parentheses, and the error names that token
    // at column 6.
    expectOutcomes({
        {L"2 ** 3 ** 2", L" ( ** 2 ( ** 3 2 ) )"},
        {L"-2 ** 2", L" ( - ( ** 2 2 ) )"},
        {L"2 * 3 ** 2", L" ( * 2 ( ** 3 2 ) )"},
        {L"2 ** (-1)", L" ( ** 2 ( - 1 ) )"},
        {L"2 ** -1", L"NoViableAlt '-' @6"},
        {L"2 ** not x", L"NoViableAlt 'not' @6"},
    });
}

TEST(BrixExprParser, PrefixOperatorsNestAndApplyToTheWholeOperand)
{
    // Each prefix operator takes a whole prefixed operand, so signs stack. "not" binds tighter
    // than "=" and "and", so "not a = b" compares (not a) with b.
    expectOutcomes({
        {L"--1", L" ( - ( - 1 ) )"},
        {L"--a", L" ( - ( - ( SIMPLE_IDENT a ) ) )"},
        {L"+-not 1", L" ( + ( - ( not 1 ) ) )"},
        {L"NOT not TRUE", L" ( NOT ( not TRUE ) )"},
        {L"1 - -2", L" ( - 1 ( - 2 ) )"},
        {L"not a = b", L" ( = ( not ( SIMPLE_IDENT a ) ) ( SIMPLE_IDENT b ) )"},
        {L"not a and b", L" ( and ( not ( SIMPLE_IDENT a ) ) ( SIMPLE_IDENT b ) )"},
    });
}

TEST(BrixExprParser, IdentifiersAreWrappedAndDottedPartsAreCollected)
{
    // Quoted and unquoted names both become SIMPLE_IDENT when alone and COMPOUND_IDENT when
    // dotted. Only some function keywords, such as ischildof and hasattribute, may follow a dot. A
    // bare function keyword such as value is taken as the start of a call, so it fails at end of
    // input, column 6, expecting a parenthesis.
    expectOutcomes({
        {L"\"value\"", L" ( SIMPLE_IDENT value )"},
        {L"a.b", L" ( COMPOUND_IDENT a b )"},
        {L"a.b.c", L" ( COMPOUND_IDENT a b c )"},
        {L"Source.Cost * 2", L" ( * ( COMPOUND_IDENT Source Cost ) 2 )"},
        {L"a.ischildof(x)", L" ( COMPOUND_IDENT a ( FNC ischildof ( SIMPLE_IDENT x ) ) )"},
        {L"\"Cost Pool\".HasAttribute(\"Size\").\"x y\"",
         L" ( COMPOUND_IDENT Cost Pool ( FNC HasAttribute ( SIMPLE_IDENT Size ) ) x y )"},
        {L"a.abs(x)", L"NoViableAlt 'abs' @3"},
        {L"a.", L"NoViableAlt '' @3"},
        {L"a.b c", L"NoViableAlt 'c' @5"},
        // The choice between a simple and a dotted name fails on the second token but is
        // reported at the first.
        {L"a b", L"NoViableAlt 'a' @1"},
        {L"a : b", L"NoViableAlt 'a' @1"},
        {L"\"x\" \"", L"NoViableAlt 'x' @1"},
        {L"value", L"Mismatched '' @6 expecting LPAREN"},
    });
}

TEST(BrixExprParser, FunctionsAreFncTreesOfTheKeywordAndTheArguments)
{
    // An FNC tree holds the keyword, then the arguments in order. A wrong count fails at the first
    // token past what the function allows: round needs a second argument, so ")" at column 8 is
    // mismatched, expecting COMMA.
    expectOutcomes({
        {L"pi()", L" ( FNC pi )"},
        {L"abs(-1) + 1", L" ( + ( FNC abs ( - 1 ) ) 1 )"},
        {L"if(a > 1, \"x\", 2)", L" ( FNC if ( > ( SIMPLE_IDENT a ) 1 ) ( SIMPLE_IDENT x ) 2 )"},
        {L"max(1, min(2, 3), 4)", L" ( FNC max 1 ( FNC min 2 3 ) 4 )"},
        {L"hasattribute(\"Size\")", L" ( FNC hasattribute ( SIMPLE_IDENT Size ) )"},
        {L"pi(1)", L"Mismatched '1' @4 expecting RPAREN"},
        {L"round(1)", L"Mismatched ')' @8 expecting COMMA"},
        {L"max()", L"NoViableAlt ')' @5"},
        {L"mid(s, 1", L"NoViableAlt '' @9"},
        {L"find(a, b, c, d)", L"Mismatched ',' @13 expecting RPAREN"},
        {L"str(1, 2 3)", L"NoViableAlt '3' @10"},
    });
}

TEST(BrixExprParser, EveryFunctionTakesItsNumberOfArguments)
{
    // The fewest and most arguments each keyword accepts.
    const struct {
        const wchar_t* keyword;
        int fewest;
        int most; // 9: no limit
    } cases[] = {
        {L"abs", 1, 1},     {L"degrees", 1, 1},  {L"exp", 1, 1},       {L"find", 2, 3},
        {L"max", 1, 9},     {L"min", 1, 9},      {L"pi", 0, 0},        {L"power", 2, 2},
        {L"quotient", 2, 2}, {L"radians", 1, 1}, {L"round", 2, 2},     {L"sign", 1, 1},
        {L"sqrt", 1, 1},    {L"trunc", 1, 1},    {L"value", 1, 1},     {L"hasattribute", 1, 1},
        {L"ischildof", 1, 1}, {L"isclose", 2, 3}, {L"iserror", 1, 1},  {L"isnull", 1, 1},
        {L"left", 2, 2},    {L"len", 1, 1},      {L"match", 2, 2},     {L"mid", 2, 3},
        {L"right", 2, 2},   {L"str", 1, 3},      {L"trim", 1, 1},      {L"if", 3, 3},
    };
    for (const auto& c : cases) {
        // Each keyword is tried with 0 to 4 arguments, written as the integers 0, 1, 2 and so on,
        // with the matching tree built alongside.
        for (int n = 0; n <= 4; ++n) {
            std::wstring text = std::wstring(c.keyword) + L"(";
            std::wstring tree = L" ( FNC " + std::wstring(c.keyword);
            for (int i = 0; i < n; ++i) {
                text += (i ? L", " : L"") + std::to_wstring(i);
                tree += L" " + std::to_wstring(i);
            }
            text += L")";
            tree += L" )";
            const std::wstring result = outcome(text);
            // Inside the allowed range the exact FNC tree is required. Outside it, the only
            // requirement is that no tree comes back: every printed tree here begins with " (",
            // while error texts and "<null>" do not.
            if (n >= c.fewest && n <= c.most)
                EXPECT_EQ(result, tree) << testing::PrintToString(text);
            else
                EXPECT_NE(result.substr(0, 2), L" (") << testing::PrintToString(text);
        }
    }
}

TEST(BrixExprParser, SyntaxErrorsNameTheLookaheadTokenAndItsColumn)
{
    // "Mismatched" means one particular token was required, and "NoViableAlt" means no alternative
    // fits. Both show the token's text ('' at end of input) and its 1-based column. The tab moves
    // the column so the second 1 lands at 11, and the newline inside the comment restarts the
    // column count.
    expectOutcomes({
        // One equality operator and one relational operator at most.
        {L"a = b = c", L"Mismatched '=' @7 expecting EOF"},
        {L"(a = b = c)", L"Mismatched '=' @8 expecting RPAREN"},
        {L"a < b < c", L"NoViableAlt '<' @7"},
        {L"1 2", L"NoViableAlt '2' @3"},
        {L"1)", L"Mismatched ')' @2 expecting EOF"},
        {L")", L"NoViableAlt ')' @1"},
        {L"(1", L"Mismatched '' @3 expecting RPAREN"},
        {L"1 +", L"NoViableAlt '' @4"},
        {L"1 : 2", L"NoViableAlt ':' @3"},
        {L"'x'", L"NoViableAlt ''' @1"},
        {L"\t1 1", L"NoViableAlt '1' @11"},
        {L"/*\n*/ 1 1", L"NoViableAlt '1' @6"},
        // Lexical errors pass through the parser, also from the second look-ahead token.
        {L"1 + #", L"Lexical line 1:5: unexpected char: '#'"},
        {L"a $", L"Lexical line 1:3: unexpected char: '$'"},
    });
}

// Concatenates n copies of piece; an n of zero or less gives an empty string.
std::wstring repeated(const wchar_t* piece, int n)
{
    std::wstring s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

TEST(BrixExprParser, OperandsNestAtMostMaxNestingLevelsDeep)
{
    // m - 1 levels parse, and m levels fail with a recognition error at the token met once m
    // levels are open. The error column therefore grows with the length of the repeated piece: 1
    // character per level for "(", 3 for "2**", 4 for "not ". The 100000-parenthesis case fails at
    // the same column as m parentheses, so the limit stops the recursion early.
    const int m = BrixExprParser::MAX_NESTING;
    const struct {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {repeated(L"(", m - 1) + L"1" + repeated(L")", m - 1), L" 1"},
        {repeated(L"(", m) + L"1" + repeated(L")", m),
         L"Recognition line 1:257: expression nested too deeply"},
        {repeated(L"(", 100000), L"Recognition line 1:257: expression nested too deeply"},
        {repeated(L"-", m - 1) + L"x", L"<ok>"},
        {repeated(L"not ", m) + L"x", L"Recognition line 1:1025: expression nested too deeply"},
        {repeated(L"2**", m - 1) + L"2", L"<ok>"},
        {repeated(L"2**", m) + L"2", L"Recognition line 1:769: expression nested too deeply"},
        {repeated(L"abs(", m - 1) + L"1" + repeated(L")", m - 1), L"<ok>"},
        {L"a." + repeated(L"ischildof(a.", m) + L"b" + repeated(L")", m),
         L"Recognition line 1:3073: expression nested too deeply"},
        // Long operator chains and argument lists are not nesting.
        {repeated(L"1+", 5000) + L"1", L"<ok>"},
        {L"max(" + repeated(L"1,", 5000) + L"1)", L"<ok>"},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters are printed, so that a failure message for the very long
        // inputs stays readable.
        const std::string shown = testing::PrintToString(c.text.substr(0, 40));
        // "<ok>" marks cases that need only to parse without throwing, where the tree is too large
        // to write out.
        if (c.expected == L"<ok>")
            EXPECT_NO_THROW(parse(c.text)) << shown;
        else
            EXPECT_EQ(outcome(c.text), c.expected) << shown;
    }
}

TEST(BrixExprParser, SignNodesChangeTypeButKeepTextAndPosition)
{
    const struct {
        const wchar_t* text;
        const wchar_t* types;
    } cases[] = {
        {L"-a.b + abs(1.5) & not true",
         L"CONCAT(PLUS(UNARY_MINUS(COMPOUND_IDENT(UNQUOTED_IDENTIFIER,UNQUOTED_IDENTIFIER)),"
         L"FNC(\"abs\",FLOAT_LITERAL)),\"not\"(\"true\"))"},
        {L"+\"x\" ** 2 - null", L"MINUS(UNARY_PLUS(POWER2(SIMPLE_IDENT(QUOTED_IDENTIFIER),"
                               L"INTEGER_LITERAL)),\"null\")"},
    };
    // Signs become UNARY_MINUS and UNARY_PLUS, while the binary forms keep MINUS and PLUS. Keyword
    // tokens print as their quoted text, and the parts of a compound identifier keep their
    // identifier token types.
    for (const auto& c : cases)
        EXPECT_EQ(typeTree(parse(c.text)), c.types) << testing::PrintToString(std::wstring(c.text));

    llk::ASTRefCount<llk::AST> sign = parse(L"/*\n*/  - 1");
    EXPECT_EQ(sign->getType(), T::UNARY_MINUS);
    EXPECT_EQ(sign->getText(), L"-");
    EXPECT_EQ(sign->getLine(), 2);
    EXPECT_EQ(sign->getColumn(), 5);
}

TEST(BrixExprParser, TokenNodesCarryTheirPositionAndMadeNodesNone)
{
    llk::ASTRefCount<llk::AST> fnc = parse(L"  abs(y.z)");
    llk::ASTRefCount<llk::AST> keyword = fnc->getFirstChild();
    llk::ASTRefCount<llk::AST> compound = keyword->getNextSibling();
    llk::ASTRefCount<llk::AST> z = compound->getFirstChild()->getNextSibling();
    const struct {
        llk::AST* node;
        int line;
        int column;
    } cases[] = {{fnc, 0, 0}, {keyword, 1, 3}, {compound, 0, 0}, {z, 1, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.node->getLine(), c.line) << std::wstring(c.node->getText());
        EXPECT_EQ(c.node->getColumn(), c.column) << std::wstring(c.node->getText());
        // Every node must be a BRIXAST, and its cached object id starts with type -1.
        auto* node = dynamic_cast<BRIXAST*>(c.node);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->cachedOid.type, -1);
    }
    EXPECT_EQ(parse(L"x")->getLine(), 0);
}

TEST(BrixExprParser, TokenNamesCoverTheVocabularyAndNothingElse)
{
    StringBuffer input(L"");
    BrixExprLexer lexer(input);
    BrixExprParser parser(lexer);
    // The name table holds 81 names, for indexes 0 to 80, with a null entry after them; any index
    // outside that range, negative ones included, gives null.
    EXPECT_EQ(parser.getNumTokens(), 81);
    EXPECT_STREQ(parser.getTokenName(80), "DOT");
    EXPECT_STREQ(parser.getTokenName(0), "<0>");
    EXPECT_STREQ(parser.getTokenName(T::LITERAL_abs), "\"abs\"");
    EXPECT_EQ(parser.getTokenName(81), nullptr);
    EXPECT_EQ(parser.getTokenName(200), nullptr);
    EXPECT_EQ(parser.getTokenName(-1), nullptr);
    EXPECT_EQ(parser.getTokenName(INT_MIN), nullptr);
    EXPECT_EQ(parser.getTokenNames(), BrixExprParser::tokenNames);
    EXPECT_EQ(BrixExprParser::tokenNames[81], nullptr);

    // Every keyword's name is its text in quotes, and the lexer gives it that type.
    for (int type = T::LITERAL_false; type <= T::LITERAL_if; ++type) {
        // Keyword types run contiguously from LITERAL_false to LITERAL_if. Each name with its
        // quotes removed must lex back to the same type, which ties the name table to the lexer's
        // keywords.
        std::string name = BrixExprParser::tokenNames[type];
        // Two quotes plus at least one character, so the text sliced out below is never empty.
        ASSERT_GE(name.size(), 3u);
        EXPECT_EQ(name.front(), '"');
        EXPECT_EQ(name.back(), '"');
        StringBuffer keyword(std::wstring(name.begin() + 1, name.end() - 1));
        BrixExprLexer keywordLexer(keyword);
        EXPECT_EQ(keywordLexer.nextToken()->getType(), type) << name;
    }
}

TEST(BrixExprParser, TheSetOfTokensAfterAnIdentifier)
{
    // What may follow an identifier: end of input, "and", "or", every binary operator symbol, and
    // the closing ")" and ",".
    const std::vector<unsigned int> expected = {
        T::EOF_, T::LITERAL_and, T::LITERAL_or, T::RPAREN, T::MULT, T::DIV, T::MOD, T::PLUS,
        T::MINUS, T::POWER2, T::CONCAT, T::EQ, T::NE, T::LE, T::LESS, T::GE, T::GT, T::COMMA};
    EXPECT_EQ(BrixExprParser::_tokenSet_0.toArray(), expected);
}

TEST(BrixExprParser, TheTokenBufferFormParsesTheSame)
{
    StringBuffer input(L"a.b ** 2");
    BrixExprLexer lexer(input);
    // The parser reads through a TokenBuffer instead of the lexer directly, and a BRIXAST factory
    // is registered and set by hand before stmt parses the whole input.
    llk::TokenBuffer tokens(lexer);
    BrixExprParser parser(tokens);
    llk::ASTFactory factory(L"BRIXAST", &BRIXAST::factory);
    parser.initializeASTFactory(factory);
    parser.setASTFactory(&factory);
    parser.stmt();
    EXPECT_EQ(parser.getAST()->toStringTree(), L" ( ** ( COMPOUND_IDENT a b ) 2 )");
    // getAST returns the same node on repeated calls.
    EXPECT_EQ(parser.getAST().get(), parser.getAST().get());
}

} // namespace
