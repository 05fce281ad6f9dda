#include "host/orvik/statement_parser.h"

#include "abi/utf8.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <set>
#include <utility>

namespace orvik::host {
namespace {

constexpr char kSecretText[] = "********";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string_view text) { return Macros::Upper(text); }

// A token's text as a message shows it: a secret one masked.
std::string Shown(const OrvikToken& token) { return token.secret ? kSecretText : token.text; }

// Whether an upper-cased word is one of the "|"-separated aliases.
bool AliasMatches(const char* aliases, std::string_view word)
{
    if (!aliases)
        return false;
    std::string_view rest(aliases);
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        if (rest.substr(0, bar) == word)
            return true;
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    return false;
}

std::string FirstAlias(const char* aliases)
{
    const std::string_view all(aliases ? aliases : "");
    return std::string(all.substr(0, all.find('|')));
}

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

class Matcher {
public:
    enum class R { No, Yes, Fail };

    Matcher(const std::vector<OrvikToken>& tokens, SourcePos end, size_t start)
        : m_tokens(tokens), m_end(end), m_pos(start)
    {
    }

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
        if (m_pos >= m_tokens.size())
            return true;
        std::vector<std::string> expected;
        for (int i = lastMatched < 0 ? 0 : lastMatched; i < form.partCount; ++i) {
            const OrvikGrammarPart& part = form.parts[i];
            if (i > lastMatched || part.kind == ORVIK_PART_OPTIONS)
                Expect(part, expected);
        }
        expected.emplace_back(";");
        Fail(m_pos, expected);
        return false;
    }

    size_t Position() const { return m_pos; }
    size_t ErrorPosition() const { return m_errorPos; }
    // What a syntax error expected; empty for the other errors.
    const std::vector<std::string>& Expected() const { return m_expected; }
    std::vector<RecordAction>& Actions() { return m_actions; }
    std::optional<SyntaxError>& Error() { return m_error; }

private:
    const OrvikToken* At(size_t i) const { return i < m_tokens.size() ? &m_tokens[i] : nullptr; }

    SourcePos PositionOf(size_t i) const
    {
        const OrvikToken* t = At(i);
        return t ? SourcePos{t->line, t->column} : m_end;
    }

    bool IsName(size_t i) const { return At(i) && At(i)->kind == ORVIK_TOKEN_NAME; }
    bool IsSpecial(size_t i, char c) const
    {
        return At(i) && At(i)->kind == ORVIK_TOKEN_SPECIAL && At(i)->text[0] == c;
    }
    bool IsWord(size_t i, const char* aliases) const
    {
        return IsName(i) && AliasMatches(aliases, Upper(At(i)->text));
    }

    R Fail(size_t i, const std::vector<std::string>& expected)
    {
        m_expected = expected;
        return FailWith(i, kMsgSyntax, {JoinAlternatives(expected), DescribeToken(At(i))});
    }
    R Fail(size_t i, const char* expected) { return Fail(i, std::vector<std::string>{expected}); }

    R FailWith(size_t i, int message, std::vector<std::string> args)
    {
        m_error = SyntaxError{PositionOf(i), message, std::move(args)};
        m_errorPos = i;
        return R::Fail;
    }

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

    R Value(const OrvikGrammarElement& e, int actionKind)
    {
        RecordAction action;
        action.kind = actionKind;
        action.slot = e.slot;
        action.valueType = e.valueType;
        if (e.valueType == ORVIK_VALUE_NUMBER) {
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
            if (!At(m_pos))
                return Fail(m_pos, ")");
            if (Integer(first) == R::Fail)
                return R::Fail;
            if (!IsWord(m_pos, "TO")) {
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
            const std::string range = Shown(*At(start)) + " TO " + Shown(*At(start + 2)) +
                                      (m_pos - start > 3 ? " BY " + Shown(*At(m_pos - 1)) : "");
            const double span = (last - first) / (step == 0 ? 1 : step);
            if (step == 0 || span < 0 || action.numbers.size() + span + 1 > kMaxListNumbers)
                return FailWith(start, kMsgBadRange, {range, std::to_string(kMaxListNumbers)});
            for (double v = first; step > 0 ? v <= last : v >= last; v += step)
                action.numbers.push_back(v);
        }
        ++m_pos;
        m_actions.push_back(std::move(action));
        return R::Yes;
    }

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
                if (!At(m_pos))
                    return Fail(m_pos, ")");
                const OrvikToken* t = At(m_pos++);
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
        if (!IsWord(m_pos, e.keywords))
            return R::No;
        ++m_pos;
        switch (e.kind) {
        case ORVIK_ELEMENT_FLAG:
            m_actions.push_back(Switch(e.switchNumber));
            return R::Yes;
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

    const std::vector<OrvikToken>& m_tokens;
    SourcePos m_end;
    size_t m_pos;
    std::vector<RecordAction> m_actions;
    std::optional<SyntaxError> m_error;
    std::vector<std::string> m_expected;
    size_t m_errorPos = 0;
};

// Appends one scanned token.
void Push(StatementTokens& out, int kind, std::string text, SourcePos at)
{
    out.texts.push_back(std::move(text));
    OrvikToken token{};
    token.kind = kind;
    token.line = at.line;
    token.column = at.column;
    token.text = out.texts.back().c_str();
    token.length = static_cast<int64_t>(out.texts.back().size());
    const size_t n = out.tokens.size();
    if (n >= 2 && out.tokens[n - 1].kind == ORVIK_TOKEN_SPECIAL && out.tokens[n - 1].text[0] == '=' &&
        out.tokens[n - 2].kind == ORVIK_TOKEN_NAME) {
        const std::string key = Upper(out.tokens[n - 2].text);
        // A connection text is secret when it names a password.
        const bool connection = (key == "CONNECTION" || key == "CON") && MaskSecrets(token.text) != token.text;
        token.secret = key == "PASSWORD" || key == "PW" || connection ? 1 : 0;
    }
    out.tokens.push_back(token);
}

// A secret value may come from a macro reference whose value a quote splits into several
// tokens: every token holding a character of a reference that a secret token holds is secret.
void SpreadSecrets(StatementTokens& out, const JobStatement& statement, const std::vector<size_t>& starts)
{
    std::vector<std::pair<int, int>> spans(out.tokens.size()); // the references each token holds, first to last
    std::set<int> secret;
    for (size_t t = 0; t < out.tokens.size(); ++t) {
        const size_t end = t + 1 < starts.size() ? starts[t + 1] : statement.text.size();
        int first = 0;
        int last = 0;
        for (size_t i = starts[t]; i < end; ++i) {
            const int reference = statement.PositionAt(i).reference;
            if (reference != 0) {
                first = first == 0 ? reference : first;
                last = reference;
            }
        }
        spans[t] = {first, last};
        if (out.tokens[t].secret && first != 0) {
            for (int r = first; r <= last; ++r)
                secret.insert(r);
        }
    }
    if (secret.empty())
        return;
    for (size_t t = 0; t < out.tokens.size(); ++t) {
        const auto [first, last] = spans[t];
        if (first != 0 && secret.lower_bound(first) != secret.end() && *secret.lower_bound(first) <= last)
            out.tokens[t].secret = 1;
    }
}

} // namespace

StatementTokens ScanStatement(const JobStatement& statement, size_t from)
{
    StatementTokens out;
    out.end = statement.end;
    const std::string& text = statement.text;
    std::vector<size_t> starts; // where each token begins in the text
    size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        const SourcePos at = statement.PositionAt(i);
        if (c == ' ') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        int kind = ORVIK_TOKEN_INVALID;
        if (IsNameStart(c)) {
            while (end < text.size() && IsNameChar(text[end]))
                ++end;
            kind = ORVIK_TOKEN_NAME;
        } else if (IsDigit(c) || ((c == '-' || c == '+') && end < text.size() && IsDigit(text[end]))) {
            while (end < text.size() && IsDigit(text[end]))
                ++end;
            kind = ORVIK_TOKEN_INTEGER;
            if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
                end += 1;
                while (end < text.size() && IsDigit(text[end]))
                    ++end;
                kind = ORVIK_TOKEN_NUMBER;
            }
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
        } else if (c == '\'' || c == '"') {
            end = QuotedEnd(text, i);
            kind = end == std::string::npos ? ORVIK_TOKEN_INVALID : ORVIK_TOKEN_STRING;
            if (end == std::string::npos)
                end = text.size();
        } else if (std::strchr("(),/=.", c)) {
            kind = ORVIK_TOKEN_SPECIAL;
        } else {
            // One character, with the continuation bytes of its UTF-8 form.
            end = orvik_utf8_char_end(text.data(), text.size(), i);
        }
        Push(out, kind, text.substr(i, end - i), at);
        starts.push_back(i);
        i = end;
        // One refused character is enough: the rest of the statement is not scanned.
        if (kind == ORVIK_TOKEN_INVALID)
            break;
    }
    SpreadSecrets(out, statement, starts);
    return out;
}

std::string DescribeToken(const OrvikToken* token)
{
    if (!token || token->kind == ORVIK_TOKEN_END_OF_STATEMENT || token->kind == ORVIK_TOKEN_END_OF_STEP)
        return "the end of the statement";
    if (token->secret)
        return kSecretText;
    return std::string("\"") + token->text + "\"";
}

StatementParse ParseStatement(const OrvikGrammar& grammar, const std::vector<OrvikToken>& tokens,
                              SourcePos end, bool procedureStatement)
{
    StatementParse result;
    if (tokens.empty())
        return result;
    const OrvikToken& first = tokens.front();
    const std::string word = first.kind == ORVIK_TOKEN_NAME ? Upper(first.text) : first.text;
    result.keyword = word;
    const std::string procedure = grammar.procedure ? grammar.procedure : "";
    const OrvikGrammarStatement* statement = nullptr;
    for (int i = 0; first.kind == ORVIK_TOKEN_NAME && i < grammar.statementCount; ++i) {
        const OrvikGrammarStatement& s = grammar.statements[i];
        const bool isProcedure = AliasMatches(s.keywords, procedure);
        if (isProcedure == procedureStatement && AliasMatches(s.keywords, word)) {
            statement = &s;
            break;
        }
    }
    if (!statement) {
        result.error = SyntaxError{{first.line, first.column}, kMsgUnknownStatement,
                                   {DescribeToken(&first), procedure}};
        return result;
    }
    result.known = true;
    RecordAction code;
    code.kind = ORVIK_ACTION_CODE;
    code.slot = ORVIK_STATEMENT_CODE_SLOT;
    code.valueType = ORVIK_VALUE_NUMBER;
    code.number = statement->code;
    result.actions.push_back(code);

    for (const OrvikToken& t : tokens) {
        if (t.kind == ORVIK_TOKEN_INVALID) {
            const bool quote = t.text[0] == '\'' || t.text[0] == '"';
            result.error = quote ? SyntaxError{{t.line, t.column}, kMsgUnterminatedString, {}}
                                 : SyntaxError{{t.line, t.column}, kMsgBadCharacter, {Shown(t)}};
            return result;
        }
    }

    // The form that gets furthest decides; forms that fail at the same token add what they
    // expected there.
    std::optional<Matcher> best;
    std::vector<std::string> expected;
    for (int f = 0; f < statement->formCount; ++f) {
        Matcher matcher(tokens, end, 1);
        if (matcher.Form(statement->forms[f])) {
            for (RecordAction& a : matcher.Actions())
                result.actions.push_back(std::move(a));
            return result;
        }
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
    if (!expected.empty() && !result.error->args.empty())
        result.error->args.front() = JoinAlternatives(expected);
    return result;
}

} // namespace orvik::host
