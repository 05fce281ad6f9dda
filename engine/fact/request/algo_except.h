// The fact engine's exceptions: one family rooted in algo_except, whose only state is a wide
// message. A member of the family ends the fact-generation run of the current request; problems
// in the model data are reported through the request object instead and the run goes on.
//
//   algo_except
//   +-- algo_logic_err
//   |   +-- algo_invalid_arg
//   |   |   +-- algo_invalid_ptr
//   |   +-- algo_domain_error
//   |   |   +-- algo_model_integrity
//   |   +-- algo_silent_stop
//   +-- algo_runtime_error
//   +-- algo_cancel
//   +-- algo_db_error
//
// Constructors taking a message number store the number's text of the engine's catalogue (the
// empty text when the catalogue has none), not the number.
#ifndef ORVIK_ENGINE_FACT_REQUEST_ALGO_EXCEPT_H
#define ORVIK_ENGINE_FACT_REQUEST_ALGO_EXCEPT_H

#include <string>
#include <utility>

namespace zeltMSCV2 {

class xmlcmd;

class algo_except {
public:
    algo_except() = default;
    // The catalogue text of the message number.
    explicit algo_except(const long id);
    // The text; the flag is not used.
    algo_except(const std::wstring& text, bool);
    algo_except(const algo_except& other) = default;
    algo_except& operator=(const algo_except& other);
    virtual ~algo_except() = default;

    // The message, by value.
    virtual std::wstring what() const;

private:
    std::wstring m_strMessage;
};

// Only a base: forwards a message number or a text.
class algo_logic_err : public algo_except {
protected:
    explicit algo_logic_err(const int id) : algo_except(static_cast<long>(id)) {}
    algo_logic_err(const std::wstring& text, bool flag) : algo_except(text, flag) {}
    algo_logic_err() = default;
};

class algo_invalid_arg : public algo_logic_err {
public:
    explicit algo_invalid_arg(const int id) : algo_logic_err(id) {}
    algo_invalid_arg(const algo_invalid_arg&) = default;

protected:
    algo_invalid_arg(std::wstring text, bool flag) : algo_logic_err(text, flag) {}
};

// A pointer that no page of the object cache owns.
class algo_invalid_ptr : public algo_invalid_arg {
public:
    algo_invalid_ptr(std::wstring text, bool flag) : algo_invalid_arg(std::move(text), flag) {}
};

class algo_domain_error : public algo_logic_err {
public:
    explicit algo_domain_error(const int id) : algo_logic_err(id) {}
};

class algo_model_integrity : public algo_domain_error {
public:
    explicit algo_model_integrity(const int id) : algo_domain_error(id) {}
};

// Stops the run without a further report: the reason was reported before the throw.
class algo_silent_stop : public algo_logic_err {
public:
    algo_silent_stop() = default;
    algo_silent_stop(const algo_silent_stop&) = default;
};

class algo_runtime_error : public algo_except {
public:
    algo_runtime_error(const std::wstring& text, bool flag) : algo_except(text, flag) {}
};

// The user cancelled the operation; the message is "E_USER_CANCEL".
class algo_cancel : public algo_except {
public:
    algo_cancel();
    algo_cancel(const algo_cancel&) = default;
};

class algo_db_error : public algo_except {
public:
    explicit algo_db_error(const int id) : algo_except(static_cast<long>(id)) {}
    algo_db_error(const algo_db_error&) = default;
};

// The handlers that guard a request's whole run, as one function: called from inside a catch
// block of the request driver (with the request object still alive), it classifies the
// exception in flight, writes its line to the engine log, adds the request's report where the
// kind asks for one and throws on:
//   algo_silent_stop                      nothing logged or reported; a copy is thrown
//   algo_invalid_arg (and algo_invalid_ptr) "Argument error: %s"; a copy as algo_invalid_arg
//   algo_db_error                         "Unexpected database error: %s"; a copy
//   algo_cancel                           its message; the cancel report (3254) and the
//                                         acknowledgement of the cancel request; a copy
//   any other algo_except                 "Unexpected error: %s"; report 3089 with the
//                                         algorithm name and the message; a copy as algo_except
//   CMSCV2Exception                       "Unexpected error: %s"; a copy
//   std::exception                        "Unexpected exception: %s"; a new std::exception
//   anything else                         "Unexpected ... exception"; report 3089; a
//                                         CMSCV2Exception with number 3181
[[noreturn]] void rethrow_run_exception(xmlcmd& cmd);

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_REQUEST_ALGO_EXCEPT_H
