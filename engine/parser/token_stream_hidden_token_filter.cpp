/*
 * Filters an upstream token stream with one token of lookahead. Types in the discard mask are
 * dropped, and types in the hide mask are withheld from the caller but linked in. Each visible
 * token is linked before to the last hidden token read ahead of it and after to the first hidden
 * token read behind it. Hidden tokens between two visible ones are chained both ways.
 */
#include "engine/parser/token_stream_hidden_token_filter.h"

#include "engine/parser/common_hidden_stream_token.h"

namespace llk {

namespace {

// Links carry over only between tokens that can hold them.
void linkAfter(const TokenRefCount<Token>& token, const TokenRefCount<Token>& after)
{
    if (CommonHiddenStreamToken* t = CommonHiddenStreamToken::from(token))
        t->setHiddenAfter(after);
}

void linkBefore(const TokenRefCount<Token>& token, const TokenRefCount<Token>& before)
{
    if (CommonHiddenStreamToken* t = CommonHiddenStreamToken::from(token))
        t->setHiddenBefore(before);
}

} // namespace

TokenStreamHiddenTokenFilter::TokenStreamHiddenTokenFilter(TokenStream& up)
    : TokenStreamBasicFilter(up), hideMask(64)
{
}

TokenStreamHiddenTokenFilter::~TokenStreamHiddenTokenFilter() = default;

void TokenStreamHiddenTokenFilter::hide(int ttype)
{
    hideMask.add(static_cast<unsigned int>(ttype));
}

void TokenStreamHiddenTokenFilter::hide(const BitSet& mask)
{
    // Replaces the whole mask, so types added earlier by hide(int) are forgotten.
    hideMask = mask;
}

BitSet TokenStreamHiddenTokenFilter::getDiscardMask() const
{
    return discardMask;
}

BitSet TokenStreamHiddenTokenFilter::getHideMask() const
{
    return hideMask;
}

TokenRefCount<Token> TokenStreamHiddenTokenFilter::getHiddenAfter(TokenRefCount<Token> t) const
{
    const CommonHiddenStreamToken* token = CommonHiddenStreamToken::from(t);
    return token ? token->getHiddenAfter() : nullToken;
}

TokenRefCount<Token> TokenStreamHiddenTokenFilter::getHiddenBefore(TokenRefCount<Token> t) const
{
    const CommonHiddenStreamToken* token = CommonHiddenStreamToken::from(t);
    return token ? token->getHiddenBefore() : nullToken;
}

TokenRefCount<Token> TokenStreamHiddenTokenFilter::getInitialHiddenToken() const
{
    return initialHiddenToken;
}

TokenRefCount<Token> TokenStreamHiddenTokenFilter::LA(int) const
{
    return lookahead;
}

void TokenStreamHiddenTokenFilter::consume()
{
    lookahead = upstream.nextToken();
}

bool TokenStreamHiddenTokenFilter::hidden() const
{
    return lookahead && hideMask.member(static_cast<unsigned int>(lookahead->getType()));
}

bool TokenStreamHiddenTokenFilter::filtered() const
{
    // A type in both masks is treated as hidden, because hidden() is tested first here and in the
    // loops.
    return hidden() ||
           (lookahead && discardMask.member(static_cast<unsigned int>(lookahead->getType())));
}

void TokenStreamHiddenTokenFilter::consumeFirst()
{
    consume();
    TokenRefCount<Token> p;
    while (filtered()) {
        if (hidden()) {
            if (p) {
                linkAfter(p, lookahead);
                linkBefore(lookahead, p);
            }
            p = lookahead;
            // Only the last hidden token of the leading run stays pending, and the first visible
            // token's before-link goes to it.
            pendingHidden = p;
            if (!initialHiddenToken)
                initialHiddenToken = p;
        }
        consume();
    }
}

TokenRefCount<Token> TokenStreamHiddenTokenFilter::nextToken()
{
    if (!lookahead)
        consumeFirst();
    TokenRefCount<Token> monitored = lookahead;
    // Example: for A ws1 ws2 B with ws hidden, the second call returns B with its before-link set
    // to ws2, which the first call left pending.
    linkBefore(monitored, pendingHidden);
    pendingHidden = nullToken;
    consume();
    TokenRefCount<Token> p = monitored;
    while (filtered()) {
        if (hidden()) {
            linkAfter(p, lookahead);
            // The first hidden token after a visible one gets no before-link back to that visible
            // token; only later ones link back to the previous hidden token.
            if (p != monitored)
                linkBefore(lookahead, p);
            p = lookahead;
            pendingHidden = lookahead;
        }
        consume();
    }
    return monitored;
}

} // namespace llk
