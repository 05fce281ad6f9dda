// Feeds one parser from several named token streams and switches between them, with a stack
// for nesting. The streams are not owned.
#pragma once

#include <deque>
#include <map>
#include <stack>

#include "engine/parser/llk_string.h"
#include "engine/parser/token_stream.h"

namespace llk {

class TokenStreamSelector : public TokenStream {
public:
    TokenStreamSelector();
    ~TokenStreamSelector() override;

    // Registers the stream under the key, replacing one registered before.
    void addInputStream(TokenStream* stream, const llk_string& key);
    TokenStream* getCurrentStream() const;
    // Throws the text "TokenStream <name> not found" (an llk_string) for an unknown name.
    TokenStream* getStream(const llk_string& sname);
    TokenRefCount<Token> nextToken() override;
    TokenStream* pop();
    void push(TokenStream* stream);
    void push(const llk_string& sname);
    // Throws TokenStreamRetryException.
    void retry();
    void select(TokenStream* stream);
    void select(const llk_string& sname);

protected:
    std::map<llk_string, TokenStream*> inputStreamNames;
    TokenStream* input = nullptr;
    std::stack<TokenStream*, std::deque<TokenStream*>> streamStack;
};

} // namespace llk
