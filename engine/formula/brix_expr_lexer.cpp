/*
 * Turns formula text into tokens for the formula parser. nextToken picks a rule from the next one
 * or two characters and calls it with createToken true. Each rule appends what it matches to the
 * scanner's text and calls inner rules with createToken false, so those add text but make no
 * token. Each rule ends in finishRule, which leaves the token, or null, in returnToken. White
 * space and comments leave null, so nextToken reads on to the next lexeme. Character classes are
 * bit sets built from the range tables, and keywords come from a table entered into the literals
 * map at construction.
 */
#include "engine/formula/brix_expr_lexer.h"

#include <cstddef>

#include "engine/parser/common_token.h"
#include "engine/parser/no_viable_alt_exception.h"
#include "engine/parser/token_stream_exception.h"

namespace {

// An inclusive range of character codes; a range whose first exceeds its last adds nothing.
struct Range {
    unsigned int first;
    unsigned int last;
};

// Quoted-identifier characters: the space and every later character up to U+FFFD except
// the double quote, the line and paragraph separators and U+FEFF.
constexpr Range QUOTED_CHARS[] = {{0x20, 0x21}, {0x23, 0x2027}, {0x202A, 0xFEFE}, {0xFF00, 0xFFFD}};
// Identifier start characters; upper-case letters arrive folded.
constexpr Range ID_START_CHARS[] = {{'_', '_'},         {'a', 'z'},       {0xC0, 0xD6},
                                    {0xD8, 0xF6},       {0xF8, 0x1FFF},   {0x3040, 0x318F},
                                    {0x3300, 0x337F},   {0x3400, 0x3D2D}, {0x4E00, 0x9FFF},
                                    {0xF900, 0xFAFF}};
constexpr Range DOUBLE_QUOTE[] = {{'"', '"'}};
constexpr Range DIGITS[] = {{'0', '9'}};
// Everything up to U+FFFF but line feed and carriage return.
constexpr Range LINE_CHARS[] = {{0, 0x09}, {0x0B, 0x0C}, {0x0E, 0xFFFF}};
// The same without the asterisk.
constexpr Range BLOCK_COMMENT_CHARS[] = {{0, 0x09}, {0x0B, 0x0C}, {0x0E, 0x29}, {0x2B, 0xFFFF}};

// The set of the characters in the given range tables.
template <std::size_t... N>
llk::BitSet charClass(const Range (&... tables)[N])
{
    // Every code of every range is added one at a time, so {0x23, 0x2027} alone adds 8197 members.
    // The fold runs addTable over each table in order, and overlapping tables set the same bits
    // again.
    llk::BitSet set;
    auto addTable = [&set](const auto& table) {
        for (const Range& r : table)
            for (unsigned int c = r.first; c <= r.last; ++c)
                set.add(c);
    };
    (addTable(tables), ...);
    return set;
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// LA yields -1 at end of input; the sign test stops that from being cast to a huge unsigned code,
// so end of input is never a member.
bool member(const llk::BitSet& set, int c)
{
    return c >= 0 && set.member(static_cast<unsigned int>(c));
}

struct Keyword {
    const char* text;
    int type;
};

// The texts are all lower case, matching the folded input. Each entry is stored under its text, so
// the order of entries does not matter.
const Keyword KEYWORDS[] = {
    {"false", BrixExprTokenTypes::LITERAL_false},
    {"null", BrixExprTokenTypes::LITERAL_null},
    {"true", BrixExprTokenTypes::LITERAL_true},
    {"and", BrixExprTokenTypes::LITERAL_and},
    {"not", BrixExprTokenTypes::LITERAL_not},
    {"or", BrixExprTokenTypes::LITERAL_or},
    {"abs", BrixExprTokenTypes::LITERAL_abs},
    {"degrees", BrixExprTokenTypes::LITERAL_degrees},
    {"exp", BrixExprTokenTypes::LITERAL_exp},
    {"find", BrixExprTokenTypes::LITERAL_find},
    {"max", BrixExprTokenTypes::LITERAL_max},
    {"min", BrixExprTokenTypes::LITERAL_min},
    {"pi", BrixExprTokenTypes::LITERAL_pi},
    {"power", BrixExprTokenTypes::LITERAL_power},
    {"quotient", BrixExprTokenTypes::LITERAL_quotient},
    {"radians", BrixExprTokenTypes::LITERAL_radians},
    {"round", BrixExprTokenTypes::LITERAL_round},
    {"sign", BrixExprTokenTypes::LITERAL_sign},
    {"sqrt", BrixExprTokenTypes::LITERAL_sqrt},
    {"trunc", BrixExprTokenTypes::LITERAL_trunc},
    {"value", BrixExprTokenTypes::LITERAL_value},
    {"hasattribute", BrixExprTokenTypes::LITERAL_hasattribute},
    {"ischildof", BrixExprTokenTypes::LITERAL_ischildof},
    {"isclose", BrixExprTokenTypes::LITERAL_isclose},
    {"iserror", BrixExprTokenTypes::LITERAL_iserror},
    {"isnull", BrixExprTokenTypes::LITERAL_isnull},
    {"left", BrixExprTokenTypes::LITERAL_left},
    {"len", BrixExprTokenTypes::LITERAL_len},
    {"match", BrixExprTokenTypes::LITERAL_match},
    {"mid", BrixExprTokenTypes::LITERAL_mid},
    {"right", BrixExprTokenTypes::LITERAL_right},
    {"str", BrixExprTokenTypes::LITERAL_str},
    {"trim", BrixExprTokenTypes::LITERAL_trim},
    {"if", BrixExprTokenTypes::LITERAL_if},
};

} // namespace

// Adding the double quote itself means two adjacent double quotes also open a quoted identifier,
// one with no characters.
const llk::BitSet BrixExprLexer::_tokenSet_0 = charClass(DOUBLE_QUOTE, QUOTED_CHARS);
const llk::BitSet BrixExprLexer::_tokenSet_1 = charClass(ID_START_CHARS);
const llk::BitSet BrixExprLexer::_tokenSet_2 = charClass(LINE_CHARS);
const llk::BitSet BrixExprLexer::_tokenSet_3 = charClass(BLOCK_COMMENT_CHARS);
const llk::BitSet BrixExprLexer::_tokenSet_4 = charClass(QUOTED_CHARS);
// Digits may follow the first character of an unquoted identifier but cannot begin one; a leading
// digit goes to the number rule instead.
const llk::BitSet BrixExprLexer::_tokenSet_5 = charClass(ID_START_CHARS, DIGITS);

BrixExprLexer::BrixExprLexer(llk::InputBuffer& in) : llk::CharScanner(in, false)
{
    // The keywords must be in the map before the first nextToken, because mUNQUOTED_IDENTIFIER
    // looks every identifier up in it.
    initLiterals();
}

BrixExprLexer::BrixExprLexer(const llk::RefCount<llk::LexerInputState>& state)
    : llk::CharScanner(state, false)
{
    initLiterals();
}

BrixExprLexer::~BrixExprLexer() = default;

void BrixExprLexer::initLiterals()
{
    for (const Keyword& k : KEYWORDS)
        literals[llk::llk_string(k.text)] = k.type;
}

bool BrixExprLexer::getCaseSensitiveLiterals() const
{
    return false;
}

llk::TokenRefCount<llk::Token> BrixExprLexer::nextToken()
{
    for (;;) {
        // The text restarts for every lexeme, so each rule's textStart offset is measured from
        // this lexeme's first character.
        resetText();
        try {
            const int c = LA(1);
            // One character decides most tokens; the rest need LA(2) and are sorted out in the
            // default branch.
            switch (c) {
            case '\t':
            case '\n':
            case '\f':
            case '\r':
            case ' ':
            case 0x2028:
            case 0x2029:
                mWS(true);
                break;
            case '%':
                mMOD(true);
                break;
            case '&':
                mCONCAT(true);
                break;
            case '\'':
                mSQUOTE(true);
                break;
            case '(':
                mLPAREN(true);
                break;
            case ')':
                mRPAREN(true);
                break;
            case '+':
                mPLUS(true);
                break;
            case ',':
                mCOMMA(true);
                break;
            case '-':
                mMINUS(true);
                break;
            case '.':
            // A dot and the digits share one rule, which decides between a number and DOT: in
            // "a.b" the dot is DOT, while ".5" is a FLOAT_LITERAL.
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                mINTEGER_LITERAL(true);
                break;
            case ':':
                mCOLON(true);
                break;
            case '=':
                mEQ(true);
                break;
            default: {
                // Two-character tokens are tested before their one-character prefixes, so "<=" is
                // one LE and not LESS then EQ, and "//" starts a comment instead of two DIVs. A
                // double quote followed by a quoted-identifier character opens a quoted
                // identifier; followed by anything else, including end of input, it is a lone
                // DQUOTE.
                const int c2 = LA(2);
                if (c == '*' && c2 == '*')
                    mPOWER2(true);
                else if (c == '<' && c2 == '>')
                    mNE(true);
                else if (c == '<' && c2 == '=')
                    mLE(true);
                else if (c == '>' && c2 == '=')
                    mGE(true);
                else if (c == '/' && c2 == '/')
                    mSL_COMMENT(true);
                else if (c == '/' && c2 == '*')
                    mML_COMMENT(true);
                else if (c == '"' && member(_tokenSet_0, c2))
                    mQUOTED_IDENTIFIER(true);
                else if (c == '*')
                    mMULT(true);
                else if (c == '/')
                    mDIV(true);
                else if (c == '<')
                    mLESS(true);
                else if (c == '>')
                    mGT(true);
                else if (c == '"')
                    mDQUOTE(true);
                else if (member(_tokenSet_1, c))
                    mUNQUOTED_IDENTIFIER(true);
                else if (c == -1) {
                    uponEOF();
                    returnToken = makeToken(llk::Token::EOF_TYPE);
                } else
                    noViableAlt();
            }
            }
            // Skipped rules leave returnToken null and the loop reads the next lexeme; a rule that
            // cannot match throws instead of returning.
            if (returnToken)
                return returnToken;
        } catch (const llk::RecognitionException& e) {
            throw llk::TokenStreamRecognitionException(e);
        }
    }
}

void BrixExprLexer::finishRule(bool createToken, int ttype, std::size_t textStart)
{
    llk::TokenRefCount<llk::Token> token;
    // Nested calls pass createToken false and skipped rules pass SKIP, and both leave returnToken
    // null. The outermost rule's finishRule runs last, so it alone decides the token.
    if (createToken && ttype != llk::Token::SKIP) {
        token = makeToken(ttype);
        // Only the text from textStart is kept, which is what this rule matched. For a quoted
        // identifier, the quotes have already been erased from text at this point.
        token->setText(text.substr(textStart));
    }
    returnToken = token;
}

void BrixExprLexer::singleCharRule(bool createToken, int ttype, int c)
{
    // The offset is taken before match appends the character, so the token text is exactly that
    // one character.
    const std::size_t start = text.length();
    match(c);
    finishRule(createToken, ttype, start);
}

void BrixExprLexer::literalRule(bool createToken, int ttype, const wchar_t* s)
{
    const std::size_t start = text.length();
    match(s);
    finishRule(createToken, ttype, start);
}

void BrixExprLexer::noViableAlt()
{
    // The exception carries LA(1), the character with which no alternative begins.
    throw llk::NoViableAltForCharException(LA(1), this);
}

void BrixExprLexer::mLPAREN(bool createToken)
{
    singleCharRule(createToken, LPAREN, '(');
}

void BrixExprLexer::mRPAREN(bool createToken)
{
    singleCharRule(createToken, RPAREN, ')');
}

void BrixExprLexer::mMULT(bool createToken)
{
    singleCharRule(createToken, MULT, '*');
}

void BrixExprLexer::mDIV(bool createToken)
{
    singleCharRule(createToken, DIV, '/');
}

void BrixExprLexer::mMOD(bool createToken)
{
    singleCharRule(createToken, MOD, '%');
}

void BrixExprLexer::mPLUS(bool createToken)
{
    singleCharRule(createToken, PLUS, '+');
}

void BrixExprLexer::mMINUS(bool createToken)
{
    singleCharRule(createToken, MINUS, '-');
}

void BrixExprLexer::mPOWER2(bool createToken)
{
    literalRule(createToken, POWER2, L"**");
}

void BrixExprLexer::mCONCAT(bool createToken)
{
    singleCharRule(createToken, CONCAT, '&');
}

void BrixExprLexer::mEQ(bool createToken)
{
    singleCharRule(createToken, EQ, '=');
}

void BrixExprLexer::mNE(bool createToken)
{
    literalRule(createToken, NE, L"<>");
}

void BrixExprLexer::mLE(bool createToken)
{
    literalRule(createToken, LE, L"<=");
}

void BrixExprLexer::mLESS(bool createToken)
{
    singleCharRule(createToken, LESS, '<');
}

void BrixExprLexer::mGE(bool createToken)
{
    literalRule(createToken, GE, L">=");
}

void BrixExprLexer::mGT(bool createToken)
{
    singleCharRule(createToken, GT, '>');
}

void BrixExprLexer::mDQUOTE(bool createToken)
{
    singleCharRule(createToken, DQUOTE, '"');
}

void BrixExprLexer::mSQUOTE(bool createToken)
{
    singleCharRule(createToken, SQUOTE, '\'');
}

void BrixExprLexer::mCOLON(bool createToken)
{
    singleCharRule(createToken, COLON, ':');
}

void BrixExprLexer::mCOMMA(bool createToken)
{
    singleCharRule(createToken, COMMA, ',');
}

void BrixExprLexer::mWS(bool createToken)
{
    const std::size_t start = text.length();
    // Each call takes one character or one line end, so a run of blanks is several skipped
    // lexemes, each a separate pass of the nextToken loop.
    switch (LA(1)) {
    case ' ':
    case '\t':
    case '\f':
    case 0x2028:
    case 0x2029:
        match(LA(1));
        break;
    case '\n':
    case '\r':
        // The line end goes through mEOL with createToken false, so it adds text but no EOL token;
        // the whole WS lexeme is then skipped.
        mEOL(false);
        break;
    default:
        noViableAlt();
    }
    finishRule(createToken, llk::Token::SKIP, start);
}

void BrixExprLexer::mEOL(bool createToken)
{
    const std::size_t start = text.length();
    // CR LF is tested before a lone CR, so the pair is one line end rather than two.
    if (LA(1) == '\r' && LA(2) == '\n')
        match(L"\r\n");
    else if (LA(1) == '\r')
        match('\r');
    else if (LA(1) == '\n')
        match('\n');
    else
        noViableAlt();
    finishRule(createToken, EOL, start);
}

void BrixExprLexer::mSL_COMMENT(bool createToken)
{
    const std::size_t start = text.length();
    match(L"//");
    // The body stops at CR, LF or end of input, so a comment on the last line needs no line end.
    while (member(_tokenSet_2, LA(1)))
        match(_tokenSet_2);
    // The line end belongs to the comment: LF, CR, or CR LF taken together.
    if (LA(1) == '\n') {
        match('\n');
    } else if (LA(1) == '\r') {
        match('\r');
        if (LA(1) == '\n')
            match('\n');
    }
    finishRule(createToken, llk::Token::SKIP, start);
}

void BrixExprLexer::mML_COMMENT(bool createToken)
{
    const std::size_t start = text.length();
    match(L"/*");
    for (;;) {
        const int c = LA(1);
        const int c2 = LA(2);
        // LA(2) is -1 at end of input, making c2InRange false, so a trailing '*' or CR is not
        // taken and the loop ends.
        const bool c2InRange = c2 >= 0 && c2 <= 0xFFFF;
        if (c == '*' && c2 != '/' && c2InRange) {
            match('*');
        } else if (c == '\r' && c2 == '\n') {
            match(L"\r\n");
            // CR LF is matched as one pair, so newline is called once for it.
            newline();
        } else if (c == '\r' && c2InRange) {
            match('\r');
            newline();
        } else if (c == '\n') {
            match('\n');
            newline();
        } else if (member(_tokenSet_3, c)) {
            match(_tokenSet_3);
        } else {
            break;
        }
    }
    match(L"*/");
    finishRule(createToken, llk::Token::SKIP, start);
}

void BrixExprLexer::mINTEGER_LITERAL(bool createToken)
{
    const std::size_t start = text.length();
    int ttype = INTEGER_LITERAL;
    // Traces: "12" is INTEGER_LITERAL; "12.", "12.5", "12e3" and ".5e-2" are FLOAT_LITERAL; a dot
    // before a non-digit is DOT.
    if (LA(1) == '.') {
        match('.');
        if (isDigit(LA(1))) {
            while (isDigit(LA(1)))
                mDIGIT(false);
            // The input is folded, so an upper-case E also starts an exponent.
            if (LA(1) == 'e')
                mExponent(false);
            ttype = FLOAT_LITERAL;
        } else {
            // Only the dot is matched here, so a following letter starts the next token, as in
            // dotted names.
            ttype = DOT;
        }
    } else if (isDigit(LA(1))) {
        while (isDigit(LA(1)))
            mDIGIT(false);
        if (LA(1) == '.') {
            match('.');
            while (isDigit(LA(1)))
                mDIGIT(false);
            if (LA(1) == 'e')
                mExponent(false);
            ttype = FLOAT_LITERAL;
        } else if (LA(1) == 'e') {
            mExponent(false);
            ttype = FLOAT_LITERAL;
        }
    } else {
        noViableAlt();
    }
    finishRule(createToken, ttype, start);
}

void BrixExprLexer::mDIGIT(bool createToken)
{
    const std::size_t start = text.length();
    matchRange('0', '9');
    finishRule(createToken, DIGIT, start);
}

void BrixExprLexer::mExponent(bool createToken)
{
    const std::size_t start = text.length();
    match('e');
    if (LA(1) == '+')
        match('+');
    else if (LA(1) == '-')
        match('-');
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" throw; they
    // are not read as a number followed by a name.
    if (!isDigit(LA(1)))
        noViableAlt();
    while (isDigit(LA(1)))
        mDIGIT(false);
    finishRule(createToken, Exponent, start);
}

void BrixExprLexer::mUNQUOTED_IDENTIFIER(bool createToken)
{
    const std::size_t start = text.length();
    mID_START(false);
    while (member(_tokenSet_5, LA(1)))
        mID_PART(false);
    // The literals table turns an identifier whose text is a keyword into that keyword's type and
    // otherwise keeps UNQUOTED_IDENTIFIER: "abs" gives LITERAL_abs, while "absx" stays an
    // identifier.
    finishRule(createToken, testLiteralsTable(UNQUOTED_IDENTIFIER), start);
}

void BrixExprLexer::mID_START(bool createToken)
{
    const std::size_t start = text.length();
    match(_tokenSet_1);
    finishRule(createToken, ID_START, start);
}

void BrixExprLexer::mID_PART(bool createToken)
{
    const std::size_t start = text.length();
    // These two branches together match exactly _tokenSet_5, the set the caller tests before each
    // call.
    if (member(_tokenSet_1, LA(1)))
        mID_START(false);
    else if (isDigit(LA(1)))
        matchRange('0', '9');
    else
        noViableAlt();
    finishRule(createToken, ID_PART, start);
}

void BrixExprLexer::mQUOTED_IDENTIFIER(bool createToken)
{
    const std::size_t start = text.length();
    mDQUOTE(false);
    // The opening quote is erased right after it is matched, so the token text starts with the
    // first inner character.
    text.erase(start);
    while (member(_tokenSet_4, LA(1)))
        mID_CHAR(false);
    // The closing quote's position is noted so it can be erased after matching. A body can never
    // hold a double quote, because the body stops at the first one; if that quote is missing,
    // mDQUOTE throws.
    const std::size_t end = text.length();
    mDQUOTE(false);
    text.erase(end);
    finishRule(createToken, QUOTED_IDENTIFIER, start);
}

void BrixExprLexer::mID_CHAR(bool createToken)
{
    const std::size_t start = text.length();
    match(_tokenSet_4);
    finishRule(createToken, ID_CHAR, start);
}

void BrixExprLexer::mLETTER(bool createToken)
{
    const std::size_t start = text.length();
    // Accepts '_', a to z, and every code from 0x80 to 0xFFFE.
    const int c = LA(1);
    if (c == '_')
        match('_');
    else if (c >= 'a' && c <= 'z')
        matchRange('a', 'z');
    else if (c >= 0x80 && c <= 0xFFFE)
        matchRange(0x80, 0xFFFE);
    else
        noViableAlt();
    finishRule(createToken, LETTER, start);
}

void BrixExprLexer::mESCAPE_SEQUENCE(bool createToken)
{
    const std::size_t start = text.length();
    match('\\');
    // After the backslash comes a backslash, a double quote, or 'u' with exactly four hex digits;
    // anything else throws.
    switch (LA(1)) {
    case '\\':
    case '"':
        match(LA(1));
        break;
    case 'u':
        match('u');
        for (int i = 0; i < 4; ++i)
            mHEX_DIGIT(false);
        break;
    default:
        noViableAlt();
    }
    finishRule(createToken, ESCAPE_SEQUENCE, start);
}

void BrixExprLexer::mHEX_DIGIT(bool createToken)
{
    const std::size_t start = text.length();
    const int c = LA(1);
    // Only lower-case hex letters are listed, since the folded input turns upper-case ones into
    // these.
    if (isDigit(c))
        matchRange('0', '9');
    else if (c >= 'a' && c <= 'f')
        matchRange('a', 'f');
    else
        noViableAlt();
    finishRule(createToken, HEX_DIGIT, start);
}
