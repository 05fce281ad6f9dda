// The engine's exceptions: CZELTProcException (a message number of the engine's catalogue and
// an optional wide description), CMSCV2Exception (the same shape for the fact engine) and
// _CALC_com_error (a COM-style status code).
#ifndef ORVIK_ENGINE_FOUNDATION_EXCEPTIONS_H
#define ORVIK_ENGINE_FOUNDATION_EXCEPTIONS_H

#include <exception>
#include <string>

// Codes of refusals that the engine raises itself.
inline constexpr long kSqlRefused = 3089;               // a statement that cannot be sent whole
inline constexpr long kInvalidArgument = 0x80070057L;   // a caller's value the engine cannot take

// A message number and a wide description, both copied with every copy. The tag keeps the
// exception classes built on it distinct types that handlers can tell apart.
template <class Tag>
class CCodedException {
public:
    CCodedException() = default;
    explicit CCodedException(long code) : m_nCode(code) {}
    explicit CCodedException(const wchar_t* text) : m_strDescription(text ? text : L"") {}
    CCodedException(long code, const wchar_t* text)
        : m_nCode(code), m_strDescription(text ? text : L"") {}

    long Error() const { return m_nCode; }
    // Never null: an exception without a description gives the empty text.
    const wchar_t* Description() const { return m_strDescription.c_str(); }

private:
    long m_nCode = 0;
    std::wstring m_strDescription;
};

// The engine's exception: thrown on a failed host call, a cancelled operation and the like.
class CZELTProcException : public CCodedException<CZELTProcException> {
public:
    using CCodedException::CCodedException;
};

// The fact engine's exception: the same fields and operations, a type of its own.
class CMSCV2Exception : public CCodedException<CMSCV2Exception> {
public:
    using CCodedException::CCodedException;
};

// A COM-style error: one status code (negative for failures). what() is the standard one.
class _CALC_com_error : public std::exception {
public:
    explicit _CALC_com_error(long status) : m_nStatus(status) {}
    _CALC_com_error(const _CALC_com_error&) = default;
    _CALC_com_error& operator=(const _CALC_com_error&) = default;
    ~_CALC_com_error() override = default;

    long Error() const { return m_nStatus; }

private:
    long m_nStatus;
};

#endif // ORVIK_ENGINE_FOUNDATION_EXCEPTIONS_H
