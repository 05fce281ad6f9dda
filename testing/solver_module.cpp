#include "testing/solver_module.h"

#include "abi/host.h"

#include <dlfcn.h>

namespace orvik::test {

const char* SolverModule::BuiltPath() { return ORVIK_EQSOLVER_MODULE; }

bool SolverModule::Load()
{
    if (m_object)
        return true;
    Release();
    // Once loaded, the module stays mapped: a calculation loads and releases it once per cycle.
    m_module = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_module)
        return false;
    ++m_loads;
    const auto create =
        reinterpret_cast<OrvikExtensionCreateFn>(dlsym(m_module, ORVIK_EXTENSION_ENTRY));
    m_object = create ? static_cast<EqSolverObject*>(create()) : nullptr;
    return m_object != nullptr;
}

void SolverModule::Release()
{
    if (m_object) {
        m_object->release(m_object);
        m_object = nullptr;
    }
    if (m_module) {
        dlclose(m_module);
        m_module = nullptr;
        ++m_releases;
    }
}

} // namespace orvik::test
