// A small lexer and parser built on the runtime the way a grammar's generated code uses it:
//   expr : atom (MINUS^ atom)* EOF ;   atom : ID | NOT^ atom | LPAREN! expr RPAREN! ;
#include <gtest/gtest.h>

#include "engine/parser/ast_factory.h"
#include "engine/parser/char_scanner.h"
#include "engine/parser/common_ast.h"
#include "engine/parser/llk_parser.h"
#include "engine/parser/mismatched_token_exception.h"
#include "engine/parser/no_viable_alt_exception.h"
#include "engine/parser/tests/fakes.h"
#include "engine/parser/token_stream_exception.h"

namespace llk {
namespace {

// Token types start at 4, the first user type, and NAMES is indexed by type, so NAMES[4] is "ID"
// and NAMES[8] is "RPAREN". getNumTokens reports those 9 named entries.
enum { ID = 4, NOT, MINUS, LPAREN, RPAREN };
const char* const NAMES[] = {"<0>", "EOF", "<2>", "NULL_TREE_LOOKAHEAD", "ID", "\"not\"", "MINUS",
                             "LPAREN", "RPAREN", nullptr};

class MiniLexer : public CharScanner {
public:
    explicit MiniLexer(InputBuffer& in) : CharScanner(in, false)
    {
        // Identifiers are scanned as ID, and testLiteralsTable then turns the text "not" into NOT.
        // The tests also parse "NOT" and "NoT" as NOT nodes that keep the text as written, even
        // though the scanning loop only tests 'a' to 'z'.
        literals[llk_string("not")] = NOT;
    }

    bool getCaseSensitiveLiterals() const override { return false; }

    TokenRefCount<Token> nextToken() override
    {
        for (;;) {
            // The text is cleared on every pass so that skipped blanks never end up in the text of
            // the token that follows them.
            resetText();
            try {
                const int c = LA(1);
                if (c == ' ' || c == '\t') {
                    consume();
                    continue;
                }
                // A look-ahead of -1 means end of input. uponEOF runs before the EOF token is
                // made, and that token gets no text.
                if (c == -1) {
                    uponEOF();
                    return makeToken(Token::EOF_TYPE);
                }
                int type;
                if (c == '-') {
                    match('-');
                    type = MINUS;
                } else if (c == '(') {
                    match('(');
                    type = LPAREN;
                } else if (c == ')') {
                    match(')');
                    type = RPAREN;
                } else if (c >= 'a' && c <= 'z') {
                    while (LA(1) >= 'a' && LA(1) <= 'z')
                        matchRange('a', 'z');
                    // The whole run of letters is taken before the literal lookup, so "notx" is a
                    // single ID and not NOT followed by x.
                    type = testLiteralsTable(ID);
                } else {
                    // The error records the current file, line and column; for "a - #" the test
                    // expects column 5.
                    throw NoViableAltForCharException(c, getFilename(), getLine(), getColumn());
                }
                TokenRefCount<Token> t = makeToken(type);
                t->setText(getText());
                return t;
            } catch (const RecognitionException& e) {
                throw TokenStreamRecognitionException(e);
            }
        }
    }
};

class MiniParser : public LLkParser {
public:
    explicit MiniParser(TokenStream& lexer) : LLkParser(lexer, 2) {}

    ASTRefCount<AST> getAST() override { return result; }
    const char* getTokenName(int t) const override { return NAMES[t]; }
    const char* const* getTokenNames() const override { return NAMES; }
    int getNumTokens() const override { return 9; }

    void stmt()
    {
        expr();
        // expr must be followed by EOF, so "a b" fails with "expecting EOF, found 'b'" instead of
        // parsing only "a".
        match(Token::EOF_TYPE);
    }

private:
    // Each MINUS becomes the root over the tree built so far, which makes the operator
    // left-associative. For "a - b - c": the pair holds a, then becomes ( - a b ), then the second
    // '-' takes that whole tree as its first child, giving ( - ( - a b ) c ).
    void expr()
    {
        ASTPair pair;
        atom();
        // atom returns its tree through the member result, and the next rule call overwrites it,
        // so the tree is added to the pair right after each call.
        astFactory->addASTChild(pair, result);
        while (LA(1) == MINUS) {
            // The node is made from LT(1) before match consumes that token.
            astFactory->makeASTRoot(pair, astFactory->create(LT(1)));
            match(MINUS);
            atom();
            astFactory->addASTChild(pair, result);
        }
        result = pair.root;
    }

    void atom()
    {
        ASTPair pair;
        switch (LA(1)) {
        case ID:
            astFactory->addASTChild(pair, astFactory->create(LT(1)));
            match(ID);
            break;
        case NOT:
            // NOT becomes the root and the following atom its only child; the recursion accepts
            // chains such as "not not a".
            astFactory->makeASTRoot(pair, astFactory->create(LT(1)));
            match(NOT);
            atom();
            astFactory->addASTChild(pair, result);
            break;
        case LPAREN:
            // The parentheses are matched but never added to the tree, so "a-(b-c)" yields ( - a (
            // - b c ) ).
            match(LPAREN);
            expr();
            astFactory->addASTChild(pair, result);
            match(RPAREN);
            break;
        default:
            // The error carries LT(1) and its position: in "\t)" the ')' after the tab is reported
            // at column 9.
            throw NoViableAltException(LT(1), getFilename());
        }
        result = pair.root;
    }

    ASTRefCount<AST> result;
};

// The input, lexer, parser and factory are all locals destroyed on return; the returned tree must
// outlive them. The factory is set on the parser before stmt, because every rule builds its nodes
// through it.
ASTRefCount<AST> parse(const wchar_t* text)
{
    testing::TextInput input(text);
    MiniLexer lexer(input);
    MiniParser parser(lexer);
    ASTFactory factory;
    factory.setMaxNodeType(RPAREN);
    parser.setASTFactory(&factory);
    parser.stmt();
    return parser.getAST();
}

// Returns the text of any LLkException thrown while parsing, or "<parsed>" when parsing succeeds.
// An input that wrongly parses therefore shows up as a readable mismatch.
llk_string failure(const wchar_t* text)
{
    try {
        parse(text);
    } catch (const LLkException& e) {
        return e.toString();
    }
    return llk_string(L"<parsed>");
}

// In toStringList each node begins with a space and each subtree is wrapped in parentheses.
TEST(Recognizer, BuildsTreesThatOutliveLexerParserAndFactory)
{
    const struct {
        const wchar_t* text;
        const wchar_t* tree;
    } cases[] = {
        {L"a", L" a"},
        {L"a - b - c", L" ( - ( - a b ) c )"},
        {L"a-(b-c)", L" ( - a ( - b c ) )"},
        {L"NOT a - Not b", L" ( - ( NOT a ) ( Not b ) )"},
        {L"\tnotx", L" notx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text)->toStringList(), c.tree) << c.text;
}

TEST(Recognizer, NodesKeepTheirTokensTypeAndKeywordsAreFoundWithoutRegardToCase)
{
    const ASTRefCount<AST> t = parse(L"NoT a");
    EXPECT_EQ(t->getType(), NOT);
    EXPECT_EQ(t->getText(), L"NoT");
    EXPECT_EQ(t->getFirstChild()->getType(), ID);
}

TEST(Recognizer, ErrorsReadWithTheirPositions)
{
    const struct {
        const wchar_t* text;
        const wchar_t* message;
    } cases[] = {
        {L"a - #", L"line 1:5: unexpected char: '#'"},
        {L"(a b", L"line 1:4: expecting RPAREN, found 'b'"},
        {L"a b", L"line 1:3: expecting EOF, found 'b'"},
        {L"a -", L"line 1:4: unexpected end of file"},
        {L"\t)", L"line 1:9: unexpected token: )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.text), c.message) << c.text;
}

} // namespace
} // namespace llk
