/*
 * Splits a job statement's text into tokens and parses one statement against a declarative grammar
 * into record actions or one syntax error. ReadSecrets lexes the whole text once to mark secret
 * spans and the first refused character. It then widens secrecy to every token touched by a macro
 * reference that reaches into a secret. StatementScanner lexes lazily, only as far as At is asked,
 * and Refused jumps straight to the refused character found earlier. ParseStatement finds the
 * statement by its first word and emits its code action, then tries each form with a fresh Matcher
 * from token 1, keeping the first success or else the failure that got furthest.
 */
#include "host/orvik/statement_parser.h"

#include "abi/connection_text.h"
#include "abi/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

namespace orvik::host {
namespace {

constexpr char kSecretText[] = "********";

// ASCII digits only, with no locale involved, unlike std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string_view text) { return Macros::Upper(text); }

// A token's text as a message shows it: a secret one masked.
std::string Shown(const OrvikToken& token) { return token.secret ? kSecretText : token.text; }

// Whether an upper-cased word is one of the "|"-separated aliases.
bool AliasMatches(const char* aliases, std::string_view word)
{
    // A null alias list matches nothing; the caller upper-cases the word, so each alias is
    // compared exactly.
    if (!aliases)
        return false;
    std::string_view rest(aliases);
    while (!rest.empty()) {
        // substr(0, npos) takes the whole rest, so the last alias needs no trailing bar:
        // "CON|CONNECTION" against "CONNECTION" fails on "CON", drops 4 bytes and matches.
        const size_t bar = rest.find('|');
        if (rest.substr(0, bar) == word)
            return true;
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    return false;
}

// The first alias is the spelling shown where a message lists what was expected; a null list gives
// an empty string.
std::string FirstAlias(const char* aliases)
{
    const std::string_view all(aliases ? aliases : "");
    return std::string(all.substr(0, all.find('|')));
}

// Drops duplicates but keeps first-seen order: {"=", "=", "/"} gives "one of: =, /", while a
// single distinct item is returned bare.
std::string JoinAlternatives(const std::vector<std::string>& items)
{
    std::vector<std::string> unique;
    for (const std::string& item : items) {
        bool seen = false;
        for (const std::string& u : unique)
            seen = seen || u == item;
        if (!seen)
            unique.push_back(item);
    }
    if (unique.size() == 1)
        return unique.front();
    std::string text = "one of:";
    for (size_t i = 0; i < unique.size(); ++i)
        text += (i == 0 ? " " : ", ") + unique[i];
    return text;
}

// Matches one grammar form from a token index, advancing m_pos and appending actions. No means the
// element is absent and nothing was taken, Yes means it was taken, and Fail means m_error is set
// and matching stops.
class Matcher {
public:
    enum class R { No, Yes, Fail };

    Matcher(TokenSource& tokens, size_t start) : m_tokens(tokens), m_pos(start) {}

    // Parts run in order and a Fail ends the form. If tokens remain after the last part, the form
    // fails at that token, listing what could have come next.
    bool Form(const OrvikGrammarForm& form)
    {
        int lastMatched = -1;
        for (int i = 0; i < form.partCount; ++i) {
            const R r = Part(form.parts[i]);
            if (r == R::Fail)
                return false;
            if (r == R::Yes)
                lastMatched = i;
        }
        // No token left means the whole statement was consumed.
        if (!At(m_pos))
            return true;
        std::vector<std::string> expected;
        // Lists the parts after the last one that matched, plus that one when it is an options
        // part, since options may repeat. For example, with parts 0..3 and part 1 an options part
        // that matched, parts 1, 2 and 3 are listed.
        for (int i = lastMatched < 0 ? 0 : lastMatched; i < form.partCount; ++i) {
            const OrvikGrammarPart& part = form.parts[i];
            if (i > lastMatched || part.kind == ORVIK_PART_OPTIONS)
                Expect(part, expected);
        }
        // ";" stands for the end of the statement in the expected list.
        expected.emplace_back(";");
        Fail(m_pos, expected);
        return false;
    }

    size_t Position() const { return m_pos; }
    size_t ErrorPosition() const { return m_errorPos; }
    // What a syntax error expected; empty for the other errors.
    const std::vector<std::string>& Expected() const { return m_expected; }
    // ParseStatement moves these out once the form succeeds or is chosen as the best failure.
    std::vector<RecordAction>& Actions() { return m_actions; }
    std::optional<SyntaxError>& Error() { return m_error; }

private:
    const OrvikToken* At(size_t i) { return m_tokens.At(i); }

    // Past the last token the position is the statement's end, so end-of-statement errors point
    // there.
    SourcePos PositionOf(size_t i)
    {
        const OrvikToken* t = At(i);
        return t ? SourcePos{t->line, t->column} : m_tokens.End();
    }

    bool IsName(size_t i) { return At(i) && At(i)->kind == ORVIK_TOKEN_NAME; }
    bool IsSpecial(size_t i, char c)
    {
        // Special tokens are one character, so the first byte identifies them.
        return At(i) && At(i)->kind == ORVIK_TOKEN_SPECIAL && At(i)->text[0] == c;
    }
    bool IsWord(size_t i, const char* aliases)
    {
        // Keywords are case-insensitive because the name is upper-cased before the alias compare.
        return IsName(i) && AliasMatches(aliases, Upper(At(i)->text));
    }

    // Keeps the list so ParseStatement can merge what several forms expected at the same token;
    // the message takes the joined list and the found token as described.
    R Fail(size_t i, const std::vector<std::string>& expected)
    {
        m_expected = expected;
        return FailWith(i, kMsgSyntax, {JoinAlternatives(expected), DescribeToken(At(i))});
    }
    R Fail(size_t i, const char* expected) { return Fail(i, std::vector<std::string>{expected}); }

    // Each failure overwrites the last; m_errorPos is the token index that ParseStatement uses to
    // rank forms.
    R FailWith(size_t i, int message, std::vector<std::string> args)
    {
        m_error = SyntaxError{PositionOf(i), message, std::move(args)};
        m_errorPos = i;
        return R::Fail;
    }

    // Describes what an element would begin with: a positional one by its value type, a data set
    // by its "/", others by their first keyword alias.
    static void Expect(const OrvikGrammarElement& e, std::vector<std::string>& expected)
    {
        if (e.kind == ORVIK_ELEMENT_POSITIONAL)
            expected.emplace_back(e.valueType == ORVIK_VALUE_TEXT ? "a quoted string" : "an integer");
        else if (e.kind == ORVIK_ELEMENT_DATASET)
            expected.emplace_back("/");
        else
            expected.push_back(FirstAlias(e.keywords));
    }

    static void Expect(const OrvikGrammarPart& part, std::vector<std::string>& expected)
    {
        for (int i = 0; i < part.elementCount; ++i)
            Expect(part.elements[i], expected);
    }

    // A ONE part takes the first element that does not answer No and fails listing all its
    // elements if none did and a minimum is set. Any other part kind makes repeated passes until a
    // pass matches nothing, counting matching passes against the minimum.
    R Part(const OrvikGrammarPart& part)
    {
        if (part.kind == ORVIK_PART_ONE) {
            for (int i = 0; i < part.elementCount; ++i) {
                const R r = Element(part.elements[i]);
                if (r != R::No)
                    return r;
            }
            if (part.minimum > 0) {
                std::vector<std::string> expected;
                Expect(part, expected);
                return Fail(m_pos, expected);
            }
            return R::No;
        }
        int count = 0;
        // Each pass restarts at element 0, so the part's elements may appear in any order and more
        // than once.
        for (bool matched = true; matched;) {
            matched = false;
            for (int i = 0; i < part.elementCount && !matched; ++i) {
                const R r = Element(part.elements[i]);
                if (r == R::Fail)
                    return r;
                matched = r == R::Yes;
            }
            count += matched ? 1 : 0;
        }
        if (count < part.minimum) {
            std::vector<std::string> expected;
            Expect(part, expected);
            return Fail(m_pos, expected);
        }
        return count > 0 ? R::Yes : R::No;
    }

    // Requires the special character at m_pos and consumes it, or fails naming that character.
    R Expect(char c)
    {
        if (!IsSpecial(m_pos, c))
            return Fail(m_pos, std::vector<std::string>{std::string(1, c)});
        ++m_pos;
        return R::Yes;
    }

    // An integer token into a double.
    R Integer(double& value)
    {
        // Only INTEGER tokens qualify; a decimal or exponent NUMBER token fails as "an integer". A
        // leading '+' is stripped because from_chars takes '-' but not '+', so "+12" gives 12.0. A
        // value outside long long fails with kMsgNumberRange, showing the token masked if secret.
        const OrvikToken* t = At(m_pos);
        if (!t || t->kind != ORVIK_TOKEN_INTEGER)
            return Fail(m_pos, "an integer");
        std::string_view digits(t->text, static_cast<size_t>(t->length));
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        long long n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return FailWith(m_pos, kMsgNumberRange, {Shown(*t)});
        value = static_cast<double>(n);
        ++m_pos;
        return R::Yes;
    }

    // Builds one action from the token at m_pos. Items keep their quoted text as written, while
    // plain values are unquoted. The item length check counts the token's bytes, quotes included,
    // a maxLength of zero or less sets no limit, and the error is placed on the item itself
    // because m_pos has not moved yet.
    R Value(const OrvikGrammarElement& e, int actionKind)
    {
        RecordAction action;
        action.kind = actionKind;
        action.slot = e.slot;
        action.valueType = e.valueType;
        if (e.valueType == ORVIK_VALUE_NUMBER) {
            // Read before Integer advances past the token.
            action.secret = At(m_pos) && At(m_pos)->secret;
            if (Integer(action.number) == R::Fail)
                return R::Fail;
        } else {
            const OrvikToken* t = At(m_pos);
            if (!t || t->kind != ORVIK_TOKEN_STRING)
                return Fail(m_pos, "a quoted string");
            action.text = actionKind == ORVIK_ACTION_ITEM ? std::string(t->text) : Unquote(t->text);
            action.secret = t->secret != 0;
            if (actionKind == ORVIK_ACTION_ITEM && e.maxLength > 0 && t->length > e.maxLength)
                return FailWith(m_pos, kMsgItemTooLong, {Shown(*t), std::to_string(e.maxLength)});
            ++m_pos;
        }
        m_actions.push_back(std::move(action));
        return R::Yes;
    }

    // Reads "(" then integers or "a TO b [BY s]" ranges up to ")". A comma is skipped only after a
    // number has been taken, so separators are optional between entries and a leading comma fails
    // as not an integer.
    R NumberList(const OrvikGrammarElement& e)
    {
        RecordAction action;
        action.kind = ORVIK_ACTION_NUMBER_LIST;
        action.slot = e.slot;
        action.valueType = ORVIK_VALUE_NUMBER;
        if (Expect('(') == R::Fail)
            return R::Fail;
        while (!IsSpecial(m_pos, ')')) {
            if (!action.numbers.empty() && IsSpecial(m_pos, ','))
                ++m_pos;
            const size_t start = m_pos;
            double first = 0;
            // Running out of tokens before ")" reports ")" as expected.
            if (!At(m_pos))
                return Fail(m_pos, ")");
            if (Integer(first) == R::Fail)
                return R::Fail;
            if (!IsWord(m_pos, "TO")) {
                // A single number past the limit fails on the entry's first token.
                if (action.numbers.size() >= kMaxListNumbers)
                    return FailWith(start, kMsgBadRange, {std::to_string(first), std::to_string(kMaxListNumbers)});
                action.numbers.push_back(first);
                continue;
            }
            ++m_pos;
            double last = 0;
            double step = 1;
            if (Integer(last) == R::Fail)
                return R::Fail;
            if (IsWord(m_pos, "BY")) {
                ++m_pos;
                if (Integer(step) == R::Fail)
                    return R::Fail;
            }
            // Rebuilds the range as written: start+1 is TO and start+2 the last value. A step
            // exists only when more than three tokens were taken, and then m_pos-1 is it; Shown
            // masks secret parts.
            const std::string range = Shown(*At(start)) + " TO " + Shown(*At(start + 2)) +
                                      (m_pos - start > 3 ? " BY " + Shown(*At(m_pos - 1)) : "");
            // span counts the steps. 1 TO 10 BY 3 gives span 3 and 4 numbers (1, 4, 7, 10); 10 TO
            // 1 BY -3 gives 10, 7, 4, 1. A zero step or a step pointing away from the last value
            // (span < 0) fails, and span+1 bounds the count: 1 TO 10 BY 4 checks 3.25 and yields
            // 1, 5, 9.
            const double span = (last - first) / (step == 0 ? 1 : step);
            if (step == 0 || span < 0 || action.numbers.size() + span + 1 > kMaxListNumbers)
                return FailWith(start, kMsgBadRange, {range, std::to_string(kMaxListNumbers)});
            // The loop's direction follows the sign of the step.
            for (double v = first; step > 0 ? v <= last : v >= last; v += step)
                action.numbers.push_back(v);
        }
        // Consumes the closing ")" and emits the whole list as one action.
        ++m_pos;
        m_actions.push_back(std::move(action));
        return R::Yes;
    }

    // Each item becomes its own ITEM action through Value; the list itself adds none. The limit is
    // checked before reading, so the error points at the first item beyond it.
    R ItemList(const OrvikGrammarElement& e)
    {
        if (Expect('(') == R::Fail)
            return R::Fail;
        size_t items = 0;
        while (!IsSpecial(m_pos, ')')) {
            if (items > 0 && IsSpecial(m_pos, ','))
                ++m_pos;
            if (!At(m_pos))
                return Fail(m_pos, ")");
            if (items == kMaxListItems)
                return FailWith(m_pos, kMsgTooManyItems, {std::to_string(kMaxListItems)});
            if (Value(e, ORVIK_ACTION_ITEM) == R::Fail)
                return R::Fail;
            ++items;
        }
        ++m_pos;
        return R::Yes;
    }

    // Matches "/KEYWORD=name[.name][(options)]" and answers No, taking nothing, unless both "/"
    // and the keyword are present. Options are copied token by token with a space before each one
    // except after "(" or before ")". For example, LIB.FILE(A,B) becomes "LIB.FILE(A , B)".
    R DataSet(const OrvikGrammarElement& e)
    {
        if (!IsSpecial(m_pos, '/') || !IsWord(m_pos + 1, e.keywords))
            return R::No;
        m_pos += 2;
        if (Expect('=') == R::Fail)
            return R::Fail;
        if (!IsName(m_pos))
            return Fail(m_pos, "a data set name");
        std::string name = At(m_pos++)->text;
        if (IsSpecial(m_pos, '.')) {
            ++m_pos;
            if (!IsName(m_pos))
                return Fail(m_pos, "a data set name");
            name += std::string(".") + At(m_pos++)->text;
        }
        if (IsSpecial(m_pos, '(')) {
            std::string options;
            int depth = 0;
            do {
                // Running out of tokens inside the options fails expecting ")".
                if (!At(m_pos))
                    return Fail(m_pos, ")");
                const OrvikToken* t = At(m_pos++);
                // The first token is "(", so depth starts at 1 and the loop ends at its matching
                // ")".
                depth += IsSpecial(m_pos - 1, '(') ? 1 : IsSpecial(m_pos - 1, ')') ? -1 : 0;
                if (!options.empty() && options.back() != '(' && t->text[0] != ')')
                    options.push_back(' ');
                options += t->text;
            } while (depth > 0);
            name += options;
        }
        RecordAction action;
        action.kind = ORVIK_ACTION_VALUE;
        action.slot = e.slot;
        action.valueType = ORVIK_VALUE_TEXT;
        action.text = std::move(name);
        m_actions.push_back(std::move(action));
        return R::Yes;
    }

    // Positional elements match by token kind alone and answer No on a mismatch, so optional ones
    // can be skipped. Data sets go to DataSet, and every other kind needs its keyword, which is
    // consumed before its "=" and value.
    R Element(const OrvikGrammarElement& e)
    {
        switch (e.kind) {
        case ORVIK_ELEMENT_POSITIONAL: {
            const OrvikToken* t = At(m_pos);
            const int wanted = e.valueType == ORVIK_VALUE_TEXT ? ORVIK_TOKEN_STRING : ORVIK_TOKEN_INTEGER;
            if (!t || t->kind != wanted)
                return R::No;
            return Value(e, ORVIK_ACTION_VALUE);
        }
        case ORVIK_ELEMENT_DATASET:
            return DataSet(e);
        default:
            break;
        }
        // Without the keyword nothing is consumed.
        if (!IsWord(m_pos, e.keywords))
            return R::No;
        ++m_pos;
        switch (e.kind) {
        case ORVIK_ELEMENT_FLAG:
            m_actions.push_back(Switch(e.switchNumber));
            return R::Yes;
        // A choice takes "=" then one of its words, each mapped to a switch; an unknown word fails
        // listing each word's first alias.
        case ORVIK_ELEMENT_CHOICE: {
            if (Expect('=') == R::Fail)
                return R::Fail;
            for (int i = 0; i < e.wordCount; ++i) {
                if (IsWord(m_pos, e.words[i].words)) {
                    ++m_pos;
                    m_actions.push_back(Switch(e.words[i].switchNumber));
                    return R::Yes;
                }
            }
            std::vector<std::string> words;
            for (int i = 0; i < e.wordCount; ++i)
                words.push_back(FirstAlias(e.words[i].words));
            return Fail(m_pos, words);
        }
        case ORVIK_ELEMENT_VALUE:
            if (Expect('=') == R::Fail)
                return R::Fail;
            return Value(e, ORVIK_ACTION_VALUE);
        case ORVIK_ELEMENT_NUMBER_LIST:
            if (Expect('=') == R::Fail)
                return R::Fail;
            return NumberList(e);
        case ORVIK_ELEMENT_ITEM_LIST:
            if (Expect('=') == R::Fail)
                return R::Fail;
            return ItemList(e);
        default:
            // An unhandled element kind is reported at its keyword, the token just consumed.
            return Fail(m_pos - 1, "a known element");
        }
    }

    static RecordAction Switch(int number)
    {
        RecordAction action;
        action.kind = ORVIK_ACTION_SWITCH;
        action.switchNumber = number;
        return action;
    }

    // The token source must outlive the matcher; m_pos starts at 1 in ParseStatement, past the
    // statement keyword.
    TokenSource& m_tokens;
    size_t m_pos;
    std::vector<RecordAction> m_actions;
    std::optional<SyntaxError> m_error;
    std::vector<std::string> m_expected;
    size_t m_errorPos = 0;
};

// `upper` must already be upper-case ASCII; only `text` is folded.
bool EqualsUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i])
            return false;
    }
    return true;
}

// What a character can begin, by its byte: one look-up per character of a long statement.
enum CharClass : unsigned char { kOther, kNameStart, kDigit, kSign, kQuote, kSpecial };

// Built once, on the first call, and the first test that holds decides a byte's class. '\0' is
// excluded because strchr would find the terminator and call it special.
CharClass ClassOf(char c)
{
    static const std::array<CharClass, 256> classes = [] {
        std::array<CharClass, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            table[static_cast<size_t>(b)] = IsNameStart(c)                  ? kNameStart
                                            : IsDigit(c)                    ? kDigit
                                            : c == '-' || c == '+'          ? kSign
                                            : c == '\'' || c == '"'         ? kQuote
                                            : c != '\0' && std::strchr("(),/=.", c) ? kSpecial
                                                                            : kOther;
        }
        return table;
    }();
    return classes[static_cast<unsigned char>(c)];
}

// The kind of the token that begins at a character other than a blank, and where it ends.
int Lex(const std::string& text, size_t i, size_t& end)
{
    // A token is one character unless a case below extends `end`.
    const CharClass type = ClassOf(text[i]);
    end = i + 1;
    switch (type) {
    case kSpecial:
        return ORVIK_TOKEN_SPECIAL;
    case kNameStart:
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        return ORVIK_TOKEN_NAME;
    case kQuote:
        // Without a closing quote the token runs to the end of the text and is invalid;
        // ParseStatement reports it as an unterminated string because it begins with a quote.
        end = QuotedEnd(text, i);
        if (end != std::string::npos)
            return ORVIK_TOKEN_STRING;
        end = text.size();
        return ORVIK_TOKEN_INVALID;
    // A sign begins a number only when a digit follows it: "-5" is an integer, while a lone "-"
    // falls through to a single invalid character.
    case kSign:
        if (end >= text.size() || !IsDigit(text[end]))
            break;
        [[fallthrough]];
    case kDigit: {
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        int kind = ORVIK_TOKEN_INTEGER;
        // A decimal part needs a digit after the '.', so "5." reads as the integer 5 followed by a
        // special ".".
        if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
            end += 1;
            while (end < text.size() && IsDigit(text[end]))
                ++end;
            kind = ORVIK_TOKEN_NUMBER;
        }
        // An exponent is taken only when digits follow the 'e' and its optional sign; otherwise
        // the 'e' is left for the next token.
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
            size_t exp = end + 1;
            if (exp < text.size() && (text[exp] == '+' || text[exp] == '-'))
                ++exp;
            if (exp < text.size() && IsDigit(text[exp])) {
                end = exp;
                while (end < text.size() && IsDigit(text[end]))
                    ++end;
                kind = ORVIK_TOKEN_NUMBER;
            }
        }
        return kind;
    }
    case kOther:
        break;
    }
    // One character, with the continuation bytes of its UTF-8 form.
    end = orvik_utf8_char_end(text.data(), text.size(), i);
    return ORVIK_TOKEN_INVALID;
}

// Calls `visit(kind, begin, end)` for every token that begins in the text from `from` up to
// `until`, past refused characters too.
template <class Visit>
void LexAll(const std::string& text, size_t from, size_t until, Visit visit)
{
    // Only the space byte separates tokens; any other byte, a tab included, goes to Lex.
    for (size_t i = from; i < std::min(until, text.size());) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = i;
        const int kind = Lex(text, i, end);
        visit(kind, i, end);
        i = end;
    }
}

// The values of the passwords of a connection text written as the quoted token [begin, end).
// The text is read between its quotes as written: a doubled quote inside is no character the
// reading looks at.
void ConnectionSecrets(const std::string& text, size_t begin, size_t end, std::vector<TextSpan>& secrets)
{
    // The span includes both quotes, so the inner text skips one byte at each end; pair offsets
    // are relative to it and are shifted back by begin+1. Empty password values add no span.
    const char* inner = text.data() + begin + 1;
    const size_t length = end - begin - 2;
    size_t at = 0;
    OrvikConnectionPair pair{};
    while (orvik_connection_next(inner, length, &at, &pair)) {
        if (orvik_connection_is_password(inner, &pair) && pair.valueEnd > pair.valueStart)
            secrets.push_back(TextSpan{begin + 1 + pair.valueStart, begin + 1 + pair.valueEnd});
    }
}

// Two sorted lists of pieces apart from each other, as one.
std::vector<TextSpan> Merged(const std::vector<TextSpan>& a, const std::vector<TextSpan>& b)
{
    // Both inputs are sorted by begin and do not overlap; on equal begins std::merge takes `a`
    // first.
    std::vector<TextSpan> out;
    out.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
               [](const TextSpan& x, const TextSpan& y) { return x.begin < y.begin; });
    return out;
}

} // namespace

void ReadSecrets(JobStatement& statement)
{
    // secretsRead is set first, so a scanner built on this statement does not read the secrets
    // again.
    statement.secrets.clear();
    statement.refused = std::string::npos;
    statement.secretsRead = true;
    const std::string& text = statement.text;
    // The two previous tokens are kept so that, at each token, the pattern NAME "=" value can be
    // tested.
    struct Seen {
        int kind = -1;
        size_t begin = 0;
        size_t end = 0;
    };
    Seen before;
    Seen last;
    std::vector<TextSpan> secrets;
    LexAll(text, 0, text.size(), [&](int kind, size_t begin, size_t end) {
        if (kind == ORVIK_TOKEN_INVALID && statement.refused == std::string::npos)
            statement.refused = begin;
        // With "PW = 'x'", at 'x' the tokens before are PW and "=", so 'x' with its quotes is
        // secret. A PASSWORD value of any token kind is secret, while a CONNECTION value is
        // searched only when it is a quoted string.
        if (last.kind == ORVIK_TOKEN_SPECIAL && text[last.begin] == '=' && before.kind == ORVIK_TOKEN_NAME) {
            const std::string_view key(text.data() + before.begin, before.end - before.begin);
            if (EqualsUpper(key, "PASSWORD") || EqualsUpper(key, "PW"))
                secrets.push_back(TextSpan{begin, end});
            else if (kind == ORVIK_TOKEN_STRING && (EqualsUpper(key, "CONNECTION") || EqualsUpper(key, "CON")))
                ConnectionSecrets(text, begin, end, secrets);
        }
        before = last;
        last = Seen{kind, begin, end};
    });
    // Spans are in text order because LexAll visits tokens in order.
    statement.secrets = secrets;
    if (secrets.empty())
        return;

    // The macro references that a secret holds a character of.
    const std::vector<JobStatement::Run>& runs = statement.Runs();
    std::set<int> references;
    for (const TextSpan& span : secrets) {
        // Walks from the run before RunAfter(span.begin) through every run starting before the
        // span's end, collecting the nonzero references.
        for (auto run = statement.RunAfter(span.begin) - 1; run != runs.end() && run->start < span.end; ++run) {
            if (run->at.reference != 0)
                references.insert(run->at.reference);
        }
    }
    if (references.empty())
        return;
    // Every other token that holds a character of one of them is secret whole.
    std::vector<TextSpan> spread;
    // Tokens and runs both go forward in text order, so one iterator advances to the last run
    // starting at or before each token.
    auto run = runs.begin();
    LexAll(text, 0, text.size(), [&](int, size_t begin, size_t end) {
        while (run + 1 != runs.end() && (run + 1)->start <= begin)
            ++run;
        // Tokens already secret are skipped so `spread` never repeats a span.
        if (statement.Secret(begin, end))
            return;
        for (auto r = run; r != runs.end() && r->start < end; ++r) {
            if (references.count(r->at.reference)) {
                spread.push_back(TextSpan{begin, end});
                return;
            }
        }
    });
    statement.secrets = Merged(secrets, spread);
}

// ---- The scanner -------------------------------------------------------------------------------

StatementScanner::StatementScanner(JobStatement& statement, size_t from) : m_statement(statement), m_pos(from)
{
    // Secrets are read once per statement, however many scanners are built on it.
    if (!statement.secretsRead)
        ReadSecrets(statement);
}

// Hands out text from fixed blocks: a new block of at least 64 KiB, or text+1 bytes for longer
// text, is taken when the current one cannot hold the text and its NUL. Earlier blocks are kept,
// so earlier pointers stay valid.
const char* StatementScanner::Keep(std::string_view text)
{
    constexpr size_t kBlock = 64 * 1024;
    if (m_blocks.empty() || m_blockSize - m_blockUsed < text.size() + 1) {
        m_blockSize = std::max(kBlock, text.size() + 1);
        m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
        m_blockUsed = 0;
    }
    char* kept = m_blocks.back().get() + m_blockUsed;
    std::memcpy(kept, text.data(), text.size());
    kept[text.size()] = '\0';
    m_blockUsed += text.size() + 1;
    return kept;
}

// Positions rely on m_hint, so tokens must be built in text order. A given `text` is used as is,
// otherwise the bytes are copied into the blocks; length is the token's byte count in the
// statement.
OrvikToken StatementScanner::Token(int kind, size_t begin, size_t end, const char* text)
{
    const SourcePos at = m_statement.PositionAt(begin, m_hint);
    OrvikToken token{};
    token.kind = kind;
    token.line = at.line;
    token.column = at.column;
    token.secret = m_statement.Secret(begin, end) ? 1 : 0;
    token.text = text ? text : Keep(std::string_view(m_statement.text).substr(begin, end - begin));
    token.length = static_cast<int64_t>(end - begin);
    return token;
}

// Once an invalid token has been read, m_stopped makes every later call return false.
bool StatementScanner::ReadOne()
{
    const std::string& text = m_statement.text;
    while (m_pos < text.size() && text[m_pos] == ' ')
        ++m_pos;
    if (m_stopped || m_pos >= text.size())
        return false;
    size_t end = m_pos;
    const int kind = Lex(text, m_pos, end);
    m_tokens.push_back(Token(kind, m_pos, end));
    m_pos = end;
    // One refused character is enough: the rest of the statement is not read.
    m_stopped = kind == ORVIK_TOKEN_INVALID;
    if (onToken)
        onToken(m_tokens.back());
    return true;
}

// Reads on until index i exists; the deque keeps earlier token pointers valid while it grows.
const OrvikToken* StatementScanner::At(size_t i)
{
    while (m_tokens.size() <= i) {
        if (!ReadOne())
            return nullptr;
    }
    return &m_tokens[i];
}

// Cached after the first call. A refused character before m_pos, such as one before `from`, is not
// reported.
const OrvikToken* StatementScanner::Refused()
{
    if (m_refused)
        return &*m_refused;
    if (!m_tokens.empty() && m_tokens.back().kind == ORVIK_TOKEN_INVALID)
        return &m_tokens.back();
    const size_t at = m_statement.refused;
    if (at == std::string::npos || at < m_pos)
        return nullptr;
    // Whoever watches the tokens is told those up to the refused one, which are not kept: the
    // parse ends there.
    if (onToken) {
        std::string text;
        // These tokens go to onToken only and are not kept; each text points into a local string
        // valid only during its call.
        LexAll(m_statement.text, m_pos, at, [&](int kind, size_t begin, size_t end) {
            text.assign(m_statement.text, begin, end - begin);
            onToken(Token(kind, begin, end, text.c_str()));
        });
    }
    size_t end = at;
    const int kind = Lex(m_statement.text, at, end);
    m_refused = Token(kind, at, end);
    if (onToken)
        onToken(*m_refused);
    // After this, At returns null past the tokens already read.
    m_pos = m_statement.text.size();
    m_stopped = true;
    return &*m_refused;
}

// The first invalid token anywhere in the list, or null.
const OrvikToken* TokenList::Refused()
{
    for (const OrvikToken& t : m_tokens) {
        if (t.kind == ORVIK_TOKEN_INVALID)
            return &t;
    }
    return nullptr;
}

std::string DescribeToken(const OrvikToken* token)
{
    // A null token, past the last one, reads as the end like the end tokens do.
    if (!token || token->kind == ORVIK_TOKEN_END_OF_STATEMENT || token->kind == ORVIK_TOKEN_END_OF_STEP)
        return "the end of the statement";
    if (token->secret)
        return kSecretText;
    return std::string("\"") + token->text + "\"";
}

StatementParse ParseStatement(const OrvikGrammar& grammar, TokenSource& tokens, bool procedureStatement)
{
    StatementParse result;
    const OrvikToken* head = tokens.At(0);
    // With no tokens, the result is unknown and has no error.
    if (!head)
        return result;
    const OrvikToken first = *head;
    // Only a name is upper-cased; any other first token keeps its text as written.
    const std::string word = first.kind == ORVIK_TOKEN_NAME ? Upper(first.text) : first.text;
    result.keyword = word;
    const std::string procedure = grammar.procedure ? grammar.procedure : "";
    const OrvikGrammarStatement* statement = nullptr;
    // Only a name can begin a statement. The procedure statement is found only when
    // procedureStatement is true, and every other statement only when it is false.
    for (int i = 0; first.kind == ORVIK_TOKEN_NAME && i < grammar.statementCount; ++i) {
        const OrvikGrammarStatement& s = grammar.statements[i];
        const bool isProcedure = AliasMatches(s.keywords, procedure);
        if (isProcedure == procedureStatement && AliasMatches(s.keywords, word)) {
            statement = &s;
            break;
        }
    }
    // The error names the word as found and the grammar's procedure.
    if (!statement) {
        result.error = SyntaxError{{first.line, first.column}, kMsgUnknownStatement,
                                   {DescribeToken(&first), procedure}};
        return result;
    }
    result.known = true;
    // The statement's code action always comes first in the actions.
    RecordAction code;
    code.kind = ORVIK_ACTION_CODE;
    code.slot = ORVIK_STATEMENT_CODE_SLOT;
    code.valueType = ORVIK_VALUE_NUMBER;
    code.number = statement->code;
    result.actions.push_back(code);

    // Checked before any form, so a refused token anywhere outranks syntax errors; a token that
    // begins with a quote is an unterminated string.
    if (const OrvikToken* t = tokens.Refused()) {
        const bool quote = t->text[0] == '\'' || t->text[0] == '"';
        result.error = quote ? SyntaxError{{t->line, t->column}, kMsgUnterminatedString, {}}
                             : SyntaxError{{t->line, t->column}, kMsgBadCharacter, {Shown(*t)}};
        return result;
    }

    // The form that gets furthest decides; forms that fail at the same token add what they
    // expected there.
    std::optional<Matcher> best;
    std::vector<std::string> expected;
    for (int f = 0; f < statement->formCount; ++f) {
        // Each form starts afresh at token 1; a failing form's actions are kept only if it becomes
        // the best.
        Matcher matcher(tokens, 1);
        if (matcher.Form(statement->forms[f])) {
            for (RecordAction& a : matcher.Actions())
                result.actions.push_back(std::move(a));
            return result;
        }
        // A failure at the same token as the best adds its expectations, provided both lists are
        // non-empty. A later failure replaces the best, and on a tie the earlier form keeps its
        // error and actions.
        if (best && matcher.ErrorPosition() == best->ErrorPosition() &&
            !matcher.Expected().empty() && !expected.empty()) {
            expected.insert(expected.end(), matcher.Expected().begin(), matcher.Expected().end());
        } else if (!best || matcher.ErrorPosition() > best->ErrorPosition()) {
            expected = matcher.Expected();
            best.emplace(std::move(matcher));
        }
    }
    for (RecordAction& a : best->Actions())
        result.actions.push_back(std::move(a));
    result.error = best->Error();
    // The merged list replaces the first argument, deduplicated by JoinAlternatives.
    if (!expected.empty() && !result.error->args.empty())
        result.error->args.front() = JoinAlternatives(expected);
    return result;
}

} // namespace orvik::host
