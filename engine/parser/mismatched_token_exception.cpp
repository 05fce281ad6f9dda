/*
 * Builds the message for a parser or tree parser mismatch. Every public constructor delegates to
 * one of two private ones. The tree form places the error at "<AST>" with no line or column and
 * takes the node's text; the token form takes the file name, line, column and text from the token.
 * Each then stores a kind chosen by matchNot, plus the expected type, range or set. getMessage
 * turns types into names through the caller's name table, which is kept only as a pointer.
 */
#include "engine/parser/mismatched_token_exception.h"

namespace llk {

namespace {

const wchar_t* const MISMATCHED_TOKEN = L"Mismatched Token";

llk_string treeText(const ASTRefCount<AST>& node)
{
    // An empty node handle still yields text, so the tree form can be built for a missing node.
    return node ? node->toString() : llk_string(L"<empty tree>");
}

} // namespace

// mismatchKind stays 0, so getMessage returns this message unchanged.
MismatchedTokenException::MismatchedTokenException()
    : RecognitionException(llk_string("Mismatched Token: expecting any AST node"),
                           llk_string("<AST>"), -1, -1)
{
}

// The node's text is captured now, so later changes to the node do not alter the message.
MismatchedTokenException::MismatchedTokenException(const char* const* names, int count,
                                                   ASTRefCount<AST> n, int kind)
    : RecognitionException(MISMATCHED_TOKEN, L"<AST>", -1, -1), node(n), tokenText(treeText(n)),
      mismatchKind(kind), tokenNames(names), numTokens(count)
{
}

// The token is dereferenced for its line, column and text, so its handle must not be empty.
MismatchedTokenException::MismatchedTokenException(const char* const* names, int count,
                                                   TokenRefCount<Token> t,
                                                   const llk_string& fileName, int kind)
    : RecognitionException(MISMATCHED_TOKEN, fileName, t->getLine(), t->getColumn()), token(t),
      tokenText(t->getText()), mismatchKind(kind), tokenNames(names), numTokens(count)
{
}

MismatchedTokenException::MismatchedTokenException(const char* const* names, const int count,
                                                   ASTRefCount<AST> n, int expecting,
                                                   bool matchNot)
    : MismatchedTokenException(names, count, n, matchNot ? ExpectNotToken : ExpectToken)
{
    expected = expecting;
}

MismatchedTokenException::MismatchedTokenException(const char* const* names, const int count,
                                                   ASTRefCount<AST> n, int lower, int up,
                                                   bool matchNot)
    : MismatchedTokenException(names, count, n, matchNot ? ExpectNotRange : ExpectRange)
{
    // The lower bound goes into expected and the upper into upper; getMessage prints them joined
    // by "..".
    expected = lower;
    upper = up;
}

MismatchedTokenException::MismatchedTokenException(const char* const* names, const int count,
                                                   ASTRefCount<AST> n, BitSet set, bool matchNot)
    : MismatchedTokenException(names, count, n, matchNot ? ExpectNotSet : ExpectSet)
{
    expectedSet = std::move(set);
}

MismatchedTokenException::MismatchedTokenException(const char* const* names, const int count,
                                                   TokenRefCount<Token> t, int expecting,
                                                   bool matchNot, const llk_string& fileName)
    : MismatchedTokenException(names, count, t, fileName, matchNot ? ExpectNotToken : ExpectToken)
{
    expected = expecting;
}

MismatchedTokenException::MismatchedTokenException(const char* const* names, const int count,
                                                   TokenRefCount<Token> t, int lower, int up,
                                                   bool matchNot, const llk_string& fileName)
    : MismatchedTokenException(names, count, t, fileName, matchNot ? ExpectNotRange : ExpectRange)
{
    expected = lower;
    upper = up;
}

MismatchedTokenException::MismatchedTokenException(const char* const* names, const int count,
                                                   TokenRefCount<Token> t, BitSet set,
                                                   bool matchNot, const llk_string& fileName)
    : MismatchedTokenException(names, count, t, fileName, matchNot ? ExpectNotSet : ExpectSet)
{
    expectedSet = std::move(set);
}

MismatchedTokenException::~MismatchedTokenException() = default;

llk_string MismatchedTokenException::tokenName(int type) const
{
    // This test runs before the bounds test, so this type never indexes the name table.
    if (type == Token::INVALID_TYPE)
        return llk_string(L"<Set of tokens>");
    // Types outside 0..numTokens-1 print as numbers: with 10 names, type 12 gives "<12>".
    if (type < 0 || type >= numTokens)
        return llk_string(L"<") + type + L">";
    // The names are narrow; they are widened byte by byte through the char* constructor.
    return llk_string(tokenNames[type]);
}

llk_string MismatchedTokenException::getMessage() const
{
    // The token's text is quoted as is, so a found token "if" reads , found 'if'.
    const llk_string found = L", found '" + tokenText + L"'";
    switch (mismatchKind) {
    case ExpectToken:
        // If the table names type 5 "ID" and the text is "x", this gives: expecting ID, found 'x'.
        return L"expecting " + tokenName(expected) + found;
    case ExpectNotToken:
        // No found part is added for this kind.
        return L"expecting anything but " + tokenName(expected) + L"; got it anyway";
    case ExpectRange:
        return L"expecting token in range: " + tokenName(expected) + llk_string("..") +
               tokenName(upper) + found;
    case ExpectNotRange:
        return L"expecting token NOT in range: " + tokenName(expected) + L".." +
               tokenName(upper) + found;
    case ExpectSet:
    case ExpectNotSet: {
        llk_string text = llk_string(L"expecting ") + (mismatchKind == ExpectNotSet ? L"NOT " : L"") +
                          L"one of (";
        // Each name is preceded by a space, so types named A and B give: expecting one of ( A B),
        // found 'x'.
        for (unsigned int m : expectedSet.toArray())
            text = text + L" " + tokenName(static_cast<int>(m));
        return text + L")" + found;
    }
    default:
        // A kind of 0, as from the default constructor, returns the stored message.
        return message;
    }
}

} // namespace llk
