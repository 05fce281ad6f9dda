// Modules of the host's extension handle: shared libraries of the module folder only, found
// by name ("allocore" is "allocore.so" or "liballocore.so" there), their symbols by name, and
// the objects of extension modules. Every module still loaded is released with the table.
#ifndef ORVIK_HOST_ORVIK_MODULES_H
#define ORVIK_HOST_ORVIK_MODULES_H

#include "abi/host.h"

#include <set>
#include <string>

namespace orvik::host {

class Modules {
public:
    explicit Modules(std::string folder) : m_folder(std::move(folder)) {}
    ~Modules();
    Modules(const Modules&) = delete;
    Modules& operator=(const Modules&) = delete;

    // A module by name; null (with the reason in `error`) when the name holds "/", no such
    // file is in the folder or it cannot be loaded.
    OrvikModule* Load(const std::string& name, std::string& error);
    // The same, for an extension: the module must export ORVIK_EXTENSION_ENTRY.
    OrvikModule* LoadExtension(const std::string& name, std::string& error);
    int32_t Release(OrvikModule* module);

    size_t Loaded() const { return m_loaded.size(); }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::set<OrvikModule*> m_loaded;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_MODULES_H
