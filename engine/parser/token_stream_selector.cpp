/*
 * Delegates nextToken to whichever registered stream is selected, while push saves the current one
 * on a stack for pop to restore.
 */
#include "engine/parser/token_stream_selector.h"

#include "engine/parser/token_stream_exception.h"

namespace llk {

TokenStreamSelector::TokenStreamSelector() = default;

TokenStreamSelector::~TokenStreamSelector() = default;

void TokenStreamSelector::addInputStream(TokenStream* stream, const llk_string& key)
{
    inputStreamNames[key] = stream;
}

TokenStream* TokenStreamSelector::getCurrentStream() const
{
    return input;
}

TokenStream* TokenStreamSelector::getStream(const llk_string& sname)
{
    const auto found = inputStreamNames.find(sname);
    if (found == inputStreamNames.end())
        throw llk_string(L"TokenStream ") + sname + L" not found";
    return found->second;
}

TokenRefCount<Token> TokenStreamSelector::nextToken()
{
    // No stream is selected at first, so select or push must run before the first token is
    // requested.
    return input->nextToken();
}

TokenStream* TokenStreamSelector::pop()
{
    // Must follow a matching push; the stack is not checked for being empty.
    TokenStream* stream = streamStack.top();
    streamStack.pop();
    select(stream);
    return stream;
}

void TokenStreamSelector::push(TokenStream* stream)
{
    streamStack.push(input);
    select(stream);
}

void TokenStreamSelector::push(const llk_string& sname)
{
    // The current stream is saved before the name is looked up, so an unknown name throws with
    // that entry already on the stack.
    streamStack.push(input);
    select(sname);
}

void TokenStreamSelector::retry()
{
    throw TokenStreamRetryException();
}

void TokenStreamSelector::select(TokenStream* stream)
{
    input = stream;
}

void TokenStreamSelector::select(const llk_string& sname)
{
    input = getStream(sname);
}

} // namespace llk
