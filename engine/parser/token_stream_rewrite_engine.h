// Passes the tokens of an upstream through, records them with their positions, and keeps
// named programs of rewrite operations that render the recorded tokens with changes.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <ostream>
#include <vector>

#include "engine/parser/bit_set.h"
#include "engine/parser/token_stream.h"
#include "engine/parser/token_with_index.h"

namespace llk {

class TokenStreamRewriteEngine : public TokenStream {
public:
    static const char* const DEFAULT_PROGRAM_NAME;
    static constexpr std::size_t PROGRAM_INIT_SIZE = 100;
    static constexpr std::size_t MIN_TOKEN_INDEX = 0;

    // An operation of a program; users derive their own and own them.
    class RewriteOperation {
    public:
        virtual ~RewriteOperation() = default;
        // Renders the operation; returns the token index at which rendering continues.
        virtual std::size_t execute(std::basic_ostream<wchar_t>& out) = 0;
        // The token index at which the operation applies.
        virtual std::size_t getIndex() const = 0;
    };

    using operation_list = std::list<RewriteOperation*>;

    explicit TokenStreamRewriteEngine(TokenStream& upstream);
    // The token list starts with n empty entries.
    TokenStreamRewriteEngine(TokenStream& upstream, std::size_t n);
    ~TokenStreamRewriteEngine() override;

    // Records and returns the next token that is not discarded. Throws TokenStreamException
    // when the upstream delivers a token that is not a TokenWithIndex.
    TokenRefCount<Token> nextToken() override;
    // Drops the program's operations from instructionIndex on (they are not destroyed).
    void rollback(const llk_string& programName, std::size_t instructionIndex);
    // Adds op to the program, ordered by token index, after operations of the same index.
    void addToSortedRewriteList(const llk_string& programName, RewriteOperation* op);
    // Renders tokens firstToken..lastToken through the program.
    void toStream(std::basic_ostream<wchar_t>& out, const llk_string& programName,
                  std::size_t firstToken, std::size_t lastToken) const;
    // Renderings of the recorded tokens start..end-1; both write nothing.
    void originalToStream(std::basic_ostream<wchar_t>& out, std::size_t start,
                          std::size_t end) const;
    void toDebugStream(std::basic_ostream<wchar_t>& out, std::size_t start, std::size_t end) const;

protected:
    TokenStream& upstream;
    std::size_t index = MIN_TOKEN_INDEX;
    std::vector<TokenRefCount<TokenWithIndex>> tokens;
    std::map<llk_string, operation_list> programs;
    BitSet discardMask;
};

} // namespace llk
