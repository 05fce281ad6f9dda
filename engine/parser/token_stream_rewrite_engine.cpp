/*
 * Wraps an upstream that yields TokenWithIndex tokens. nextToken numbers every token it reads,
 * keeps all but EOF in tokens, and returns the first one outside discardMask. Rewrite operations
 * are held per program name in lists sorted by token index. toStream walks a token range, letting
 * each operation render its output and say where the walk resumes.
 */
#include "engine/parser/token_stream_rewrite_engine.h"

#include <algorithm>
#include <iterator>

#include "engine/parser/token_stream_exception.h"

namespace llk {

const char* const TokenStreamRewriteEngine::DEFAULT_PROGRAM_NAME = "default";

TokenStreamRewriteEngine::TokenStreamRewriteEngine(TokenStream& up)
    : upstream(up), discardMask(64)
{
}

TokenStreamRewriteEngine::TokenStreamRewriteEngine(TokenStream& up, std::size_t n)
    : upstream(up), tokens(n), discardMask(64)
{
}

TokenStreamRewriteEngine::~TokenStreamRewriteEngine() = default;

TokenRefCount<Token> TokenStreamRewriteEngine::nextToken()
{
    TokenRefCount<TokenWithIndex> t;
    do {
        TokenRefCount<Token> read = upstream.nextToken();
        if (!read)
            return read;
        TokenWithIndex* indexed = dynamic_cast<TokenWithIndex*>(read.get());
        if (!indexed)
            throw TokenStreamException(
                llk_string("TokenStreamRewriteEngine needs tokens made by TokenWithIndex::factory"));
        t = indexed;
        t->setIndex(index);
        if (t->getType() != Token::EOF_TYPE)
            tokens.push_back(t);
        // The counter advances for discarded tokens and for EOF too, so indices count every token
        // read.
        ++index;
    } while (discardMask.member(static_cast<unsigned int>(t->getType())));
    return t;
}

void TokenStreamRewriteEngine::rollback(const llk_string& programName,
                                        std::size_t instructionIndex)
{
    const auto found = programs.find(programName);
    if (found == programs.end())
        return;
    operation_list& ops = found->second;
    if (instructionIndex >= ops.size())
        return;
    ops.erase(std::next(ops.begin(), static_cast<std::ptrdiff_t>(instructionIndex)), ops.end());
}

void TokenStreamRewriteEngine::addToSortedRewriteList(const llk_string& programName,
                                                      RewriteOperation* op)
{
    operation_list& ops = programs[programName];
    if (ops.empty() || op->getIndex() >= ops.back()->getIndex()) {
        ops.push_back(op);
        return;
    }
    const auto later = std::find_if(ops.begin(), ops.end(), [op](const RewriteOperation* o) {
        return o->getIndex() > op->getIndex();
    });
    // Inserting before the first strictly greater index keeps ties in insertion order: adding a 3
    // to 1, 3, 3, 7 gives 1, 3, 3, 3, 7.
    ops.insert(later, op);
}

void TokenStreamRewriteEngine::toStream(std::basic_ostream<wchar_t>& out,
                                        const llk_string& programName, std::size_t firstToken,
                                        std::size_t lastToken) const
{
    const auto found = programs.find(programName);
    if (tokens.empty() || found == programs.end())
        return;
    // Clamps the range to the recorded tokens: with four recorded, a lastToken of 100 becomes 3.
    lastToken = std::min(lastToken, tokens.size() - 1);
    const operation_list& ops = found->second;
    auto op = ops.begin();
    std::size_t cursor = firstToken;
    while (cursor <= lastToken) {
        // Operations are taken in list order, and only when their index equals the cursor; one
        // whose index the cursor has already passed holds back every later operation until the
        // loop after the walk.
        while (op != ops.end() && (*op)->getIndex() == cursor) {
            cursor = (*op)->execute(out);
            ++op;
            if (cursor > lastToken)
                break;
        }
        if (cursor <= lastToken)
            ++cursor; // the token itself is passed over; its text is not written
    }
    // Operations left over, whether past lastToken or held back, run here regardless of the range.
    for (; op != ops.end(); ++op)
        (*op)->execute(out);
}

// The two renderings of the recorded tokens write nothing.
void TokenStreamRewriteEngine::originalToStream(std::basic_ostream<wchar_t>&, std::size_t,
                                                std::size_t) const
{
}

void TokenStreamRewriteEngine::toDebugStream(std::basic_ostream<wchar_t>&, std::size_t,
                                             std::size_t) const
{
}

} // namespace llk
