/*
 * Implements the fact engine's exception family and its run handler. Message-number constructors
 * resolve the text when the exception is made. rethrow_run_exception re-raises the exception in
 * flight and sorts it by a chain of handlers, most derived first. Each handler logs a line, posts
 * a report through the request where its kind asks for one, and throws a copy.
 */
#include "engine/fact/request/algo_except.h"

#include "engine/fact/request/xmlcmd.h"
#include "engine/foundation/com_string.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"

#include <exception>

namespace zeltMSCV2 {

namespace {

// The number of the CMSCV2Exception thrown for an exception of unrecognised type.
constexpr long kUnexpectedFailure = 3181;

} // namespace

algo_except::algo_except(const long id)
{
    CComString text;
    // The catalogue text is copied into the message, so the number itself is not kept.
    text.LoadCommonString(static_cast<int>(id), 0);
    m_strMessage = static_cast<const wchar_t*>(text);
}

algo_except::algo_except(const std::wstring& text, bool) : m_strMessage(text) {}

algo_except& algo_except::operator=(const algo_except& other)
{
    // Self-assignment leaves the message as it is.
    if (this != &other)
        m_strMessage = other.m_strMessage;
    return *this;
}

std::wstring algo_except::what() const { return m_strMessage; }

algo_cancel::algo_cancel() : algo_except(L"E_USER_CANCEL", false) {}

void rethrow_run_exception(xmlcmd& cmd)
{
    try {
        // A bare throw re-raises the exception being handled, so this must run inside a catch
        // block; with no exception active, the program calls std::terminate.
        throw;
    } catch (const algo_silent_stop& e) {
        throw algo_silent_stop(e);
    } catch (const algo_invalid_arg& e) {
        g_log.wprintf(L"Argument error: %s", e.what().c_str());
        throw algo_invalid_arg(e);
    } catch (const algo_db_error& e) {
        g_log.wprintf(L"Unexpected database error: %s", e.what().c_str());
        throw algo_db_error(e);
    } catch (const algo_cancel& e) {
        // The message is the line itself; it is an argument here so that a "%" in it stays text.
        g_log.wprintf(L"%ls", e.what().c_str());
        cmd.OperationCancelled();
        cmd.SetOperationCancelStatus(true);
        throw algo_cancel(e);
    } catch (const algo_except& e) {
        g_log.wprintf(L"Unexpected error: %s", e.what().c_str());
        cmd.UnexpectedError(e.what());
        throw algo_except(e);
    } catch (const CMSCV2Exception& e) {
        g_log.wprintf(L"Unexpected error: %s", e.Description());
        throw CMSCV2Exception(e);
    } catch (const CZELTProcException& e) {
        // A failure of the host or the database: its reason goes into the summary.
        g_log.wprintf(L"Unexpected database error: %s", e.Description());
        cmd.HostError(e);
        throw CZELTProcException(e);
    } catch (const std::exception& e) {
        g_log.printf("Unexpected exception: %s", e.what());
        // Only the log keeps the original message; a new, empty std::exception is thrown.
        throw std::exception();
    } catch (...) {
        g_log.printf("Unexpected ... exception");
        // The same object is both reported and thrown.
        const CMSCV2Exception failure(kUnexpectedFailure);
        cmd.UnexpectedError(failure);
        throw failure;
    }
}

} // namespace zeltMSCV2
