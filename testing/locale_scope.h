// Switches the process locale for a scope and restores the previous one when the scope ends.
#ifndef ORVIK_TESTING_LOCALE_SCOPE_H
#define ORVIK_TESTING_LOCALE_SCOPE_H

#include <clocale>
#include <string>

namespace orvik::test {

class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, m_previous.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    // False when the system has no such locale (the previous one stays in force).
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_LOCALE_SCOPE_H
