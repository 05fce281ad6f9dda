/*
 * Implements the lexer base over a shared LexerInputState. LA reads through its input buffer, and
 * consume appends the character to text and moves the column. Each match operation tests LA(1),
 * throws MismatchedCharException on failure and consumes on success. A token rule calls resetText
 * at its start, which records the start position that makeToken stamps on the new token.
 */
#include "engine/parser/char_scanner.h"

#include "engine/parser/common_token.h"
#include "engine/parser/mismatched_char_exception.h"

namespace llk {

namespace {

constexpr std::size_t TEXT_GROWTH = 256;

} // namespace

int strcasecmp(const wchar_t* a, const wchar_t* b)
{
    // Stops at the first position whose folded characters differ. Reaching a terminator while both
    // are still equal means both texts ended together.
    for (;; ++a, ++b) {
        const int ca = foldCase(*a);
        const int cb = foldCase(*b);
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
        if (ca == 0)
            return 0;
    }
}

bool CharScannerLiteralsLess::operator()(const llk_string& x, const llk_string& y) const
{
    // The answer of getCaseSensitiveLiterals must not change while the map holds entries, because
    // the map's order was built with it.
    if (scanner->getCaseSensitiveLiterals())
        return x < y;
    return strcasecmp(x.c_str(), y.c_str()) < 0;
}

CharScanner::CharScanner(InputBuffer& cb, bool cs)
    : CharScanner(RefCount<LexerInputState>(new LexerInputState(cb)), cs)
{
}

CharScanner::CharScanner(InputBuffer* cb, bool cs)
    : CharScanner(RefCount<LexerInputState>(new LexerInputState(cb)), cs)
{
}

CharScanner::CharScanner(const RefCount<LexerInputState>& state, bool cs)
    : caseSensitive(cs), literals(CharScannerLiteralsLess(this)), inputState(state)
{
    setTokenObjectFactory(&CommonToken::factory);
}

CharScanner::~CharScanner() = default;

void CharScanner::append(wchar_t c)
{
    if (!saveConsumedInput)
        return;
    // Reserves capacity in steps of TEXT_GROWTH each time the length reaches a multiple of it,
    // including at zero.
    if (text.length() % TEXT_GROWTH == 0)
        text.reserve(text.length() + TEXT_GROWTH);
    text.push_back(c);
}

void CharScanner::append(const llk_string& s)
{
    if (saveConsumedInput)
        text.append(s);
}

void CharScanner::commit()
{
    inputState->input->commit();
}

void CharScanner::recover(const RecognitionException&, const BitSet& tokenSet)
{
    // Consumes the current character even when it is in tokenSet, then skips to the first
    // character in tokenSet or to end of input.
    consume();
    consumeUntil(tokenSet);
}

int CharScanner::LA(unsigned int i)
{
    const int c = inputState->input->LA(i);
    return caseSensitive ? c : toLower(c);
}

void CharScanner::consume()
{
    // While guessing, the input still advances but text and column stay untouched, so rewinding
    // after a guess leaves no trace in them.
    if (inputState->guessing == 0) {
        const int c = LA(1);
        // Without case sensitivity, text keeps the character as read, not its lowered LA form; the
        // lowered c decides the tab test.
        append(static_cast<wchar_t>(caseSensitive ? c : inputState->input->LA(1)));
        if (c == '\t')
            tab();
        else
            ++inputState->column;
    }
    inputState->input->consume();
}

void CharScanner::consumeUntil(int c)
{
    // -1 marks end of input. With case sensitivity off, c is compared with the lowered character.
    for (int la = LA(1); la != -1 && la != c; la = LA(1))
        consume();
}

void CharScanner::consumeUntil(const BitSet& set)
{
    for (int la = LA(1); la != -1 && !set.member(static_cast<unsigned int>(la)); la = LA(1))
        consume();
}

unsigned int CharScanner::mark()
{
    return inputState->input->mark();
}

void CharScanner::rewind(unsigned int pos)
{
    inputState->input->rewind(pos);
}

void CharScanner::match(int c)
{
    const int la = LA(1);
    if (la != c)
        throw MismatchedCharException(la, c, false, this);
    consume();
}

void CharScanner::match(const BitSet& b)
{
    const int la = LA(1);
    // At end of input LA is -1, which converts to a huge unsigned value beyond any set's size, so
    // the match fails.
    if (!b.member(static_cast<unsigned int>(la)))
        throw MismatchedCharException(la, b, false, this);
    consume();
}

template <class Char>
void CharScanner::matchText(const Char* s)
{
    for (; *s != 0; ++s) {
        int expected = static_cast<int>(*s);
        // Narrow characters go through unsigned char, so a byte such as 0xE9 compares as 233, not
        // as a negative value.
        if constexpr (sizeof(Char) == 1)
            expected = static_cast<unsigned char>(*s);
        match(expected);
    }
}

void CharScanner::match(const char* s)
{
    matchText(s);
}

void CharScanner::match(const wchar_t* s)
{
    matchText(s);
}

void CharScanner::match(const llk_string& s)
{
    for (wchar_t c : s)
        match(static_cast<int>(c));
}

void CharScanner::matchNot(int c)
{
    const int la = LA(1);
    if (la == c)
        throw MismatchedCharException(la, c, true, this);
    consume();
}

void CharScanner::matchRange(int c1, int c2)
{
    const int la = LA(1);
    if (la < c1 || la > c2)
        throw MismatchedCharException(la, c1, c2, false, this);
    consume();
}

bool CharScanner::getCaseSensitive() const
{
    return caseSensitive;
}

void CharScanner::setCaseSensitive(bool t)
{
    caseSensitive = t;
}

int CharScanner::getLine() const
{
    return inputState->line;
}

int CharScanner::getColumn() const
{
    return inputState->column;
}

void CharScanner::setLine(int l)
{
    inputState->line = l;
}

void CharScanner::setColumn(int c)
{
    inputState->column = c;
}

const llk_string& CharScanner::getFilename() const
{
    return inputState->filename;
}

void CharScanner::setFilename(const llk_string& f)
{
    inputState->filename = f;
}

bool CharScanner::getCommitToPath() const
{
    return commitToPath;
}

void CharScanner::setCommitToPath(bool commit)
{
    commitToPath = commit;
}

const llk_string& CharScanner::getText() const
{
    return text;
}

void CharScanner::setText(const llk_string& s)
{
    text = s;
}

void CharScanner::resetText()
{
    text.clear();
    inputState->tokenStartColumn = inputState->column;
    inputState->tokenStartLine = inputState->line;
}

TokenRefCount<Token> CharScanner::getTokenObject() const
{
    return returnToken;
}

void CharScanner::newline()
{
    ++inputState->line;
    inputState->column = 1;
}

void CharScanner::tab()
{
    const int c = getColumn();
    // Moves to the next stop after column c, with columns counted from 1. With tabSize 8, columns
    // 1 and 5 go to 9, and column 9 goes to 17.
    setColumn(tabSize * ((c - 1) / tabSize + 1) + 1);
}

void CharScanner::reportError(const RecognitionException&) {}

void CharScanner::reportError(const llk_string&) {}

void CharScanner::reportWarning(const llk_string&) {}

InputBuffer& CharScanner::getInputBuffer()
{
    return *inputState->input;
}

RefCount<LexerInputState> CharScanner::getInputState()
{
    return inputState;
}

void CharScanner::setInputState(RefCount<LexerInputState> state)
{
    inputState = state;
}

void CharScanner::setTokenObjectFactory(TokenFactory factory)
{
    tokenObjectFactory = factory;
}

int CharScanner::testLiteralsTable(int ttype) const
{
    return testLiteralsTable(text, ttype);
}

int CharScanner::testLiteralsTable(const llk_string& s, int ttype) const
{
    // The lookup uses the map's comparator, so case is ignored when the literals are not
    // case-sensitive.
    const auto found = literals.find(s);
    return found == literals.end() ? ttype : found->second;
}

int CharScanner::toLower(int c) const
{
    return foldCase(c);
}

void CharScanner::uponEOF() {}

void CharScanner::traceIndent() {}

void CharScanner::traceIn(const wchar_t*)
{
    // Depth rises before the indent on entry and falls after it on exit, so a rule's entry and
    // exit are indented alike.
    ++traceDepth;
    traceIndent();
}

void CharScanner::traceOut(const wchar_t*)
{
    traceIndent();
    --traceDepth;
}

TokenRefCount<Token> CharScanner::makeToken(int t)
{
    // Stamps the start line and column recorded by resetText, not the current position.
    TokenRefCount<Token> token = tokenObjectFactory();
    token->setType(t);
    token->setColumn(inputState->tokenStartColumn);
    token->setLine(inputState->tokenStartLine);
    return token;
}

} // namespace llk
