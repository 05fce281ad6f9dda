/*
 * Tests the formula lexer through formula_testing::lexAll, whose expected strings show each token
 * as type, quoted text and line:column, and an error as text after '!'. Direct checks cover end of
 * input, recovery after an error, rules called on their own, and StringBuffer.
 */
#include <gtest/gtest.h>

#include "engine/formula/tests/formula_fixture.h"

namespace {

using formula_testing::lexAll;

// One text and the whole rendering expected for it, with the EOF token or the error included.
struct LexCase {
    std::wstring text;
    const wchar_t* tokens;
};

void expectLexes(std::initializer_list<LexCase> cases)
{
    // Each case is checked on its own, so one mismatch does not hide the rest, and the failure
    // message shows the text.
    for (const LexCase& c : cases)
        EXPECT_EQ(lexAll(c.text), c.tokens) << "text: " << testing::PrintToString(c.text);
}

TEST(BrixExprLexer, OperatorsTakeTheLongestMatch)
{
    // The longest pair wins: '<>' is NE only when its two characters are adjacent, and '***' gives
    // POWER2 then MULT. Columns count from 1, so the EOF after '<=>=<>' sits at column 7, one past
    // the last character.
    expectLexes({
        {L"a<>b", L"UNQUOTED_IDENTIFIER'a'@1:1 NE'<>'@1:2 UNQUOTED_IDENTIFIER'b'@1:4 EOF''@1:5"},
        {L"a< >b",
         L"UNQUOTED_IDENTIFIER'a'@1:1 LESS'<'@1:2 GT'>'@1:4 UNQUOTED_IDENTIFIER'b'@1:5 EOF''@1:6"},
        {L"2**3", L"INTEGER_LITERAL'2'@1:1 POWER2'**'@1:2 INTEGER_LITERAL'3'@1:4 EOF''@1:5"},
        {L"***", L"POWER2'**'@1:1 MULT'*'@1:3 EOF''@1:4"},
        {L"<=>=<>", L"LE'<='@1:1 GE'>='@1:3 NE'<>'@1:5 EOF''@1:7"},
        {L"()*/%+-&=,", L"LPAREN'('@1:1 RPAREN')'@1:2 MULT'*'@1:3 DIV'/'@1:4 MOD'%'@1:5 "
                        L"PLUS'+'@1:6 MINUS'-'@1:7 CONCAT'&'@1:8 EQ'='@1:9 COMMA','@1:10 EOF''@1:11"},
        // Tokens that lex but that no formula accepts.
        {L"' : \"", L"SQUOTE'''@1:1 COLON':'@1:3 DQUOTE'\"'@1:5 EOF''@1:6"},
    });
}

TEST(BrixExprLexer, NumbersAreUnsignedAndKeepTheirTextAsWritten)
{
    // Numbers carry no sign and keep their spelling, so '1.' and '1E+5' stay as written. A dot
    // starts a number only when a digit follows, which is why '.5' after a name is a number and
    // '1.2.3' splits into '1.2' and '.3'. A letter or '_' after digits ends the number and starts
    // a name.
    expectLexes({
        {L"1", L"INTEGER_LITERAL'1'@1:1 EOF''@1:2"},
        {L"1.", L"FLOAT_LITERAL'1.'@1:1 EOF''@1:3"},
        {L"1.5", L"FLOAT_LITERAL'1.5'@1:1 EOF''@1:4"},
        {L".5", L"FLOAT_LITERAL'.5'@1:1 EOF''@1:3"},
        {L"1e5", L"FLOAT_LITERAL'1e5'@1:1 EOF''@1:4"},
        {L"1E+5", L"FLOAT_LITERAL'1E+5'@1:1 EOF''@1:5"},
        {L"1.5e-3", L"FLOAT_LITERAL'1.5e-3'@1:1 EOF''@1:7"},
        {L".5E2", L"FLOAT_LITERAL'.5E2'@1:1 EOF''@1:5"},
        {L"1.e2", L"FLOAT_LITERAL'1.e2'@1:1 EOF''@1:5"},
        {L"-7", L"MINUS'-'@1:1 INTEGER_LITERAL'7'@1:2 EOF''@1:3"},
        {L".", L"DOT'.'@1:1 EOF''@1:2"},
        {L"a.b", L"UNQUOTED_IDENTIFIER'a'@1:1 DOT'.'@1:2 UNQUOTED_IDENTIFIER'b'@1:3 EOF''@1:4"},
        // A dot followed by a digit starts a number, also after a name.
        {L"a.5", L"UNQUOTED_IDENTIFIER'a'@1:1 FLOAT_LITERAL'.5'@1:2 EOF''@1:4"},
        {L"1.2.3", L"FLOAT_LITERAL'1.2'@1:1 FLOAT_LITERAL'.3'@1:4 EOF''@1:6"},
        {L"12xy", L"INTEGER_LITERAL'12'@1:1 UNQUOTED_IDENTIFIER'xy'@1:3 EOF''@1:5"},
        {L"1_a", L"INTEGER_LITERAL'1'@1:1 UNQUOTED_IDENTIFIER'_a'@1:2 EOF''@1:4"},
    });
}

TEST(BrixExprLexer, AnExponentNeedsDigitsAndTheErrorNamesTheCharacterAfterEOrSign)
{
    // Once 'e' follows a number, a digit must follow the 'e' or its sign. The error column is that
    // of the character after them: '2east' fails at column 3 on 'a'. Tokens lexed before the error
    // still show in the rendering.
    expectLexes({
        {L"1e", L"! line 1:3: unexpected char: EOF"},
        {L"1e+", L"! line 1:4: unexpected char: EOF"},
        {L"2east", L"! line 1:3: unexpected char: 'a'"},
        {L"x + 1E-y", L"UNQUOTED_IDENTIFIER'x'@1:1 PLUS'+'@1:3 ! line 1:8: unexpected char: 'y'"},
        {L".5e", L"! line 1:4: unexpected char: EOF"},
    });
}

TEST(BrixExprLexer, KeywordsAreWholeUnquotedIdentifiersInAnyCase)
{
    // A keyword must be the whole unquoted name; it matches in any case and keeps its written
    // text, while inside a longer name or in quotes it stays an identifier. Every character counts
    // one column, so after the two-character name at column 7 the next name starts at column 10.
    expectLexes({
        {L"IF If if iff",
         L"\"if\"'IF'@1:1 \"if\"'If'@1:4 \"if\"'if'@1:7 UNQUOTED_IDENTIFIER'iff'@1:10 EOF''@1:13"},
        {L"if2 _if", L"UNQUOTED_IDENTIFIER'if2'@1:1 UNQUOTED_IDENTIFIER'_if'@1:5 EOF''@1:8"},
        {L"\"if\"", L"QUOTED_IDENTIFIER'if'@1:1 EOF''@1:5"},
        {L"NOT HasAttribute null", L"\"not\"'NOT'@1:1 \"hasattribute\"'HasAttribute'@1:5 "
                                   L"\"null\"'null'@1:18 EOF''@1:22"},
        {L"A_1 _", L"UNQUOTED_IDENTIFIER'A_1'@1:1 UNQUOTED_IDENTIFIER'_'@1:5 EOF''@1:6"},
        // Letters beyond Latin-1 are not folded: a dotless i does not make "if".
        {L"\u0131f", L"UNQUOTED_IDENTIFIER'\u0131f'@1:1 EOF''@1:3"},
        {L"\u00c4rger \u4e2d1 \u0130x",
         L"UNQUOTED_IDENTIFIER'\u00c4rger'@1:1 UNQUOTED_IDENTIFIER'\u4e2d1'@1:7 "
         L"UNQUOTED_IDENTIFIER'\u0130x'@1:10 EOF''@1:12"},
    });
}

TEST(BrixExprLexer, QuotedIdentifiersHaveNoEscapeAndEndAtTheNextQuote)
{
    // A quoted identifier's text drops the quotes, so an empty one ends with EOF at column 3, and
    // two adjacent quoted names stay two tokens rather than an escaped quote. A tab after a quote
    // stops it from opening a name and moves the column to 9, where the second DQUOTE sits.
    expectLexes({
        {L"\"\"", L"QUOTED_IDENTIFIER''@1:1 EOF''@1:3"},
        {L"\"a b.'c,\"", L"QUOTED_IDENTIFIER'a b.'c,'@1:1 EOF''@1:10"},
        {L"\"a\"\"b\"", L"QUOTED_IDENTIFIER'a'@1:1 QUOTED_IDENTIFIER'b'@1:4 EOF''@1:7"},
        // A double quote that cannot open an identifier stands alone.
        {L"a\"", L"UNQUOTED_IDENTIFIER'a'@1:1 DQUOTE'\"'@1:2 EOF''@1:3"},
        {L"\"\t\"", L"DQUOTE'\"'@1:1 DQUOTE'\"'@1:9 EOF''@1:10"},
        {L"\"\u2028", L"DQUOTE'\"'@1:1 EOF''@1:3"},
        // Opened but not closed.
        {L"\"ab", L"! line 1:4: expecting ''\"'', found 'EOF'"},
        {L"x \"a\tb\"", L"UNQUOTED_IDENTIFIER'x'@1:1 ! line 1:5: expecting ''\"'', found '0x09'"},
    });
}

TEST(BrixExprLexer, WhiteSpaceAndCommentsAreDropped)
{
    expectLexes({
        {L"", L"EOF''@1:1"},
        {L" \t/* c */ // x", L"EOF''@1:21"},
        {L"x // c", L"UNQUOTED_IDENTIFIER'x'@1:1 EOF''@1:7"},
        {L"// c\r\nx", L"UNQUOTED_IDENTIFIER'x'@1:7 EOF''@1:8"},
        {L"//\rx", L"UNQUOTED_IDENTIFIER'x'@1:4 EOF''@1:5"},
        {L"/*/ */x", L"UNQUOTED_IDENTIFIER'x'@1:7 EOF''@1:8"},
        {L"/***/x", L"UNQUOTED_IDENTIFIER'x'@1:6 EOF''@1:7"},
        {L"x\u2028\u2029\fy", L"UNQUOTED_IDENTIFIER'x'@1:1 UNQUOTED_IDENTIFIER'y'@1:5 EOF''@1:6"},
        // Inside comments a vertical tab and a no-break space are ordinary characters.
        {L"/*\v\u00a0*/a // \v\u00a0", L"UNQUOTED_IDENTIFIER'a'@1:7 EOF''@1:14"},
        {L"/* open", L"! line 1:8: expecting ''*'', found 'EOF'"},
        {L"/* open *", L"! line 1:10: expecting ''/'', found 'EOF'"},
    });
}

TEST(BrixExprLexer, LinesAdvanceOnlyInsideBlockComments)
{
    // Outside block comments a newline only advances the column: in 'a\r\nb', b is at column 4.
    // Inside a block comment '\n', '\r\n' and a lone '\r' each start a new line at column 1, and a
    // tab then jumps to column 9.
    expectLexes({
        {L"a\nb", L"UNQUOTED_IDENTIFIER'a'@1:1 UNQUOTED_IDENTIFIER'b'@1:3 EOF''@1:4"},
        {L"a\r\nb", L"UNQUOTED_IDENTIFIER'a'@1:1 UNQUOTED_IDENTIFIER'b'@1:4 EOF''@1:5"},
        {L"/*\n*/b", L"UNQUOTED_IDENTIFIER'b'@2:3 EOF''@2:4"},
        {L"/*\r\n*/b", L"UNQUOTED_IDENTIFIER'b'@2:3 EOF''@2:4"},
        {L"/*\r*/b", L"UNQUOTED_IDENTIFIER'b'@2:3 EOF''@2:4"},
        {L"/*\n\r\n\r*/\tb", L"UNQUOTED_IDENTIFIER'b'@4:9 EOF''@4:10"},
        {L"\tb", L"UNQUOTED_IDENTIFIER'b'@1:9 EOF''@1:10"},
        {L"a\tb", L"UNQUOTED_IDENTIFIER'a'@1:1 UNQUOTED_IDENTIFIER'b'@1:9 EOF''@1:10"},
        {L"/*\n*/ #", L"! line 2:4: unexpected char: '#'"},
    });
}

TEST(BrixExprLexer, CharactersThatStartNoTokenAreErrorsAtTheirPosition)
{
    // Errors show printable ASCII characters in quotes and other characters in hex, from the
    // character's low byte only, which is why U+10041 shows as 'A' and U+1F600 as 0x00. The first
    // character of the punctuation run already fails, so the rest is never reached.
    expectLexes({
        {L"a \v", L"UNQUOTED_IDENTIFIER'a'@1:1 ! line 1:3: unexpected char: 0x0B"},
        {L"a \u00a0", L"UNQUOTED_IDENTIFIER'a'@1:1 ! line 1:3: unexpected char: 0xA0"},
        {L"x \u00d7", L"UNQUOTED_IDENTIFIER'x'@1:1 ! line 1:3: unexpected char: 0xD7"},
        {L"a \U0001F600", L"UNQUOTED_IDENTIFIER'a'@1:1 ! line 1:3: unexpected char: 0x00"},
        // Not folded to a letter: the low byte of U+10041 is 'A'.
        {L"\U00010041", L"! line 1:1: unexpected char: 'A'"},
        {L"a#", L"UNQUOTED_IDENTIFIER'a'@1:1 ! line 1:2: unexpected char: '#'"},
        {L"\\", L"! line 1:1: unexpected char: '\\'"},
        {L"!$;?[]{}^|~`", L"! line 1:1: unexpected char: '!'"},
        {std::wstring(1, L'\0'), L"! line 1:1: unexpected char: 0x00"},
        // A character above U+FFFF ends a comment's body.
        {L"/*\U0001F600*/", L"! line 1:3: expecting ''*'', found '0x00'"},
        {L"//x\U0001F600", L"! line 1:4: unexpected char: 0x00"},
    });
}

TEST(BrixExprLexer, EndOfInputRepeats)
{
    // Input holding only white space and a comment yields EOF on the first call and on every later
    // one, always with empty text.
    StringBuffer input(L" // only a comment");
    BrixExprLexer lexer(input);
    for (int i = 0; i < 3; ++i) {
        llk::TokenRefCount<llk::Token> t = lexer.nextToken();
        EXPECT_EQ(t->getType(), llk::Token::EOF_TYPE);
        EXPECT_EQ(t->getText(), L"");
    }
}

TEST(BrixExprLexer, AnErrorKeepsTheCharactersConsumedBeforeIt)
{
    // The failed exponent consumes '1e+', and the space is then dropped, so the next call starts
    // at 'x' in column 5.
    StringBuffer input(L"1e+ x");
    BrixExprLexer lexer(input);
    EXPECT_THROW(lexer.nextToken(), llk::TokenStreamRecognitionException);
    llk::TokenRefCount<llk::Token> t = lexer.nextToken();
    EXPECT_EQ(t->getText(), L"x");
    EXPECT_EQ(t->getColumn(), 5);
}

TEST(BrixExprLexer, RulesThatNothingReachesStillMatchTheirForms)
{
    using Rule = void (BrixExprLexer::*)(bool);
    const struct {
        Rule rule;
        const wchar_t* text;
        int type;
        const wchar_t* tokenText;
    } cases[] = {
        {&BrixExprLexer::mESCAPE_SEQUENCE, L"\\u00aF", BrixExprTokenTypes::ESCAPE_SEQUENCE, L"\\u00aF"},
        {&BrixExprLexer::mESCAPE_SEQUENCE, L"\\\"", BrixExprTokenTypes::ESCAPE_SEQUENCE, L"\\\""},
        {&BrixExprLexer::mLETTER, L"\u00e9", BrixExprTokenTypes::LETTER, L"\u00e9"},
        {&BrixExprLexer::mLETTER, L"Q", BrixExprTokenTypes::LETTER, L"Q"},
        {&BrixExprLexer::mEOL, L"\r\n", BrixExprTokenTypes::EOL, L"\r\n"},
    };
    for (const auto& c : cases) {
        StringBuffer input(c.text);
        BrixExprLexer lexer(input);
        (lexer.*c.rule)(true);
        llk::TokenRefCount<llk::Token> t = lexer.getTokenObject();
        ASSERT_TRUE(t) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(t->getType(), c.type);
        EXPECT_EQ(t->getText(), c.tokenText);
    }

    StringBuffer input(L"\\x");
    BrixExprLexer lexer(input);
    // A character after the backslash that fits no escape alternative throws the character-level
    // no-viable-alternative exception.
    EXPECT_THROW(lexer.mESCAPE_SEQUENCE(true), llk::NoViableAltForCharException);
}

TEST(BrixExprLexer, RulesCalledWithoutCreateFlagBuildNoToken)
{
    StringBuffer input(L"abc");
    BrixExprLexer lexer(input);
    // With the flag false the rule still consumes the input and records its text, but makes no
    // token.
    lexer.mUNQUOTED_IDENTIFIER(false);
    EXPECT_FALSE(lexer.getTokenObject());
    EXPECT_EQ(lexer.getText(), L"abc");
}

TEST(StringBuffer, YieldsTheCharactersThenEndOfInputForEver)
{
    // The test expects U+1F600 back whole, so it needs a wchar_t wide enough to hold that
    // character in one unit; after the end, -1 repeats.
    StringBuffer buffer(L"a\U0001F600");
    EXPECT_EQ(buffer.getChar(), 'a');
    EXPECT_EQ(buffer.getChar(), 0x1F600);
    EXPECT_EQ(buffer.getChar(), -1);
    EXPECT_EQ(buffer.getChar(), -1);

    // An empty text returns -1 on its first call.
    StringBuffer empty(L"");
    EXPECT_EQ(empty.getChar(), -1);
    EXPECT_EQ(empty.getChar(), -1);
}

} // namespace
