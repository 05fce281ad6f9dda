/*
 * Builds the exceptions raised when no alternative of a decision fits a tree node, a token or a
 * scanned character. Each constructor passes the shared "NoViableAlt" name and a position to
 * RecognitionException. getMessage chooses its text from whichever of token or node is set, or
 * from the found character.
 */
#include "engine/parser/no_viable_alt_exception.h"

#include "engine/parser/char_scanner.h"

namespace llk {

namespace {

llk_string noViableAlt()
{
    return llk_string("NoViableAlt");
}

} // namespace

// Tree errors have no position, so line and column are -1. The token stays empty, and getMessage
// relies on that to take the node branch.
NoViableAltException::NoViableAltException(ASTRefCount<AST> n)
    : RecognitionException(noViableAlt(), llk_string("<AST>"), -1, -1), node(n)
{
}

NoViableAltException::NoViableAltException(TokenRefCount<Token> t, const llk_string& fileName)
    : RecognitionException(noViableAlt(), fileName, t->getLine(), t->getColumn()), token(t)
{
}

NoViableAltException::~NoViableAltException() = default;

llk_string NoViableAltException::getMessage() const
{
    // The token is tested first, so the node is only read when no token was given; an empty node
    // means the subtree ran out.
    if (token) {
        switch (token->getType()) {
        case Token::EOF_TYPE:
            return llk_string(L"unexpected end of file");
        case Token::NULL_TREE_LOOKAHEAD:
            return llk_string(L"unexpected end of tree");
        default:
            return L"unexpected token: " + token->getText();
        }
    }
    if (!node)
        return llk_string(L"unexpected end of subtree");
    return L"unexpected AST node: " + node->toString();
}

// Delegates so that file name, line and column are read from the scanner at the moment of the
// throw.
NoViableAltForCharException::NoViableAltForCharException(int c, CharScanner* scanner)
    : NoViableAltForCharException(c, scanner->getFilename(), scanner->getLine(),
                                  scanner->getColumn())
{
}

NoViableAltForCharException::NoViableAltForCharException(int c, const llk_string& fileName,
                                                         int l, int col)
    : RecognitionException(noViableAlt(), fileName, l, col), foundChar(c)
{
}

NoViableAltForCharException::~NoViableAltForCharException() = default;

llk_string NoViableAltForCharException::getMessage() const
{
    return llk_string("unexpected char: ") + charName(foundChar);
}

} // namespace llk
