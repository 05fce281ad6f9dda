// The equation solver module as the host holds it: the built eqsolver module, opened by file,
// its solver object made by the module's object-creation service, both released together.
// The fake host serves the solver slots (28 to 30) through one of these.
#ifndef ORVIK_TESTING_SOLVER_MODULE_H
#define ORVIK_TESTING_SOLVER_MODULE_H

#include "abi/eqsolver.h"

#include <string>

namespace orvik::test {

class SolverModule {
public:
    // The module file of this build.
    static const char* BuiltPath();

    explicit SolverModule(std::string path = BuiltPath()) : m_path(std::move(path)) {}
    ~SolverModule() { Release(); }
    SolverModule(const SolverModule&) = delete;
    SolverModule& operator=(const SolverModule&) = delete;

    // The file the next Load opens.
    void SetPath(std::string path) { m_path = std::move(path); }
    // Opens the module and asks it for its solver object: true when both are at hand. A
    // module without an object stays open until Release.
    bool Load();
    // Releases the object, then the module; nothing when neither is held.
    void Release();
    bool HasObject() const { return m_object != nullptr; }
    const EqSolverObject& Object() const { return *m_object; }

    // Modules opened and released.
    int Loads() const { return m_loads; }
    int Releases() const { return m_releases; }

private:
    std::string m_path;
    void* m_module = nullptr;
    EqSolverObject* m_object = nullptr;
    int m_loads = 0;
    int m_releases = 0;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_SOLVER_MODULE_H
