/*
 * Feeds a step's statements to the parser one token at a time and routes its semantic actions into
 * a RecordFiller. The static routines recover the StepParse from the opaque anchor. NextToken
 * opens a statement through Begin when none is open, replays the scanner's tokens by index, then
 * emits an end token through End. End closes the statement, so the next call opens another, until
 * the host has none left.
 */
#include "host/orvik/step_parse.h"

#include "host/orvik/host.h"

namespace orvik::host {

int32_t StepParse::TokenRoutine(void* anchor, OrvikToken* token)
{
    return anchor && token ? static_cast<StepParse*>(anchor)->NextToken(token) : ORVIK_RC_INVALID;
}

int32_t StepParse::SemanticRoutine(void* anchor, OrvikStatementRecord* record,
                                   const OrvikAction* action)
{
    return anchor ? static_cast<StepParse*>(anchor)->Apply(record, action) : ORVIK_RC_INVALID;
}

StatementScanner* StepParse::Begin()
{
    m_scanner.reset();
    m_inStatement = false;
    if (!m_host.NextStepStatement(m_statement))
        return nullptr;
    // Records are cleared only once a next statement exists, so the last statement's texts stay
    // readable after the step ends.
    m_records.Clear();
    m_scanner.emplace(m_statement);
    m_next = 0;
    m_inStatement = true;
    return &*m_scanner;
}

OrvikToken StepParse::End()
{
    OrvikToken token{};
    token.kind = ORVIK_TOKEN_END_OF_STATEMENT;
    token.line = m_statement.end.line;
    token.column = m_statement.end.column;
    token.text = ";";
    token.length = 1;
    m_inStatement = false;
    return token;
}

int32_t StepParse::NextToken(OrvikToken* token)
{
    *token = OrvikToken{};
    if (!m_inStatement && !Begin()) {
        token->kind = ORVIK_TOKEN_END_OF_STEP;
        token->text = "";
        return ORVIK_RC_OK;
    }
    if (const OrvikToken* t = m_scanner->At(m_next)) {
        ++m_next;
        *token = *t;
        return ORVIK_RC_OK;
    }
    *token = End();
    return ORVIK_RC_OK;
}

int32_t StepParse::Apply(OrvikStatementRecord* record, const OrvikAction* action)
{
    return m_records.Apply(record, action);
}

} // namespace orvik::host
