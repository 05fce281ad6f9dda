/*
 * Loads shared libraries from one folder by plain name and hands each out as an OrvikModule whose
 * function table (symbol lookup, release, object creation) works on the library behind it. Load
 * builds a LoadedModule around the OrvikModule it gives out, and the table's functions cast that
 * pointer back to reach the library handle and the owning Modules. The set m_loaded holds the
 * handles Release accepts. LoadExtension loads the same way, then requires the entry symbol and
 * keeps the library mapped. Every handle still in the set is closed when the table is destroyed.
 */
#include "host/orvik/modules.h"

#include "host/orvik/transcode.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace orvik::host {
namespace {

// The OrvikModule must stay the first member, because Of turns a module pointer back into this
// record with a plain cast.
struct LoadedModule {
    OrvikModule base;
    void* library;
    Modules* owner;
    std::string path;
};

LoadedModule* Of(OrvikModule* module) { return reinterpret_cast<LoadedModule*>(module); }

// Converts the wide name to narrow text and looks it up in this module's library. A name that
// fails conversion, is empty or holds a NUL yields null, because dlsym would stop at the NUL and
// look up a shorter name.
void* FindSymbol(OrvikModule* self, const wchar_t* name, int32_t length, int32_t)
{
    std::string narrow;
    if (!self || !name || length <= 0 || !ToNarrow(std::wstring_view(name, static_cast<size_t>(length)), narrow))
        return nullptr;
    if (narrow.find('\0') != std::string::npos)
        return nullptr;
    // Clears any pending dlerror, so a later dlerror call reports only this lookup.
    dlerror();
    return dlsym(Of(self)->library, narrow.c_str());
}

int32_t ReleaseModule(OrvikModule* self)
{
    // Hands the module back to the table that loaded it, which closes the library and frees the
    // record.
    return self ? Of(self)->owner->Release(self) : ORVIK_RC_INVALID;
}

void* CreateObject(OrvikModule* self)
{
    if (!self)
        return nullptr;
    dlerror();
    // Each call looks the entry up again and makes a fresh object; a module without the entry
    // gives null.
    auto create = reinterpret_cast<OrvikExtensionCreateFn>(
        dlsym(Of(self)->library, ORVIK_EXTENSION_ENTRY));
    return create ? create() : nullptr;
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

Modules::~Modules()
{
    // Release erases the handle from the set each time, so the loop ends once every handle is
    // closed.
    while (!m_loaded.empty())
        Release(*m_loaded.begin());
}

OrvikModule* Modules::Load(const std::string& name, std::string& error)
{
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error = "a module name is a plain name";
        return nullptr;
    }
    // Tries name.so first, then libname.so: for "x" in folder F, that is F/x.so, else F/libx.so.
    std::string path = m_folder + "/" + name + ".so";
    if (!IsFile(path))
        path = m_folder + "/lib" + name + ".so";
    if (!IsFile(path)) {
        error = "no module " + name + " in " + m_folder;
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and not at a later
    // call; RTLD_LOCAL keeps this library's symbols from resolving other modules' references.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = reason ? reason : "the module cannot be loaded";
        return nullptr;
    }
    auto* module =
        new LoadedModule{{&FindSymbol, &ReleaseModule, &CreateObject}, library, this, path};
    m_loaded.insert(&module->base);
    return &module->base;
}

OrvikModule* Modules::LoadExtension(const std::string& name, std::string& error)
{
    OrvikModule* module = Load(name, error);
    if (!module)
        return nullptr;
    dlerror();
    // A module without the entry is released again, so a failed call leaves nothing loaded.
    if (!dlsym(Of(module)->library, ORVIK_EXTENSION_ENTRY)) {
        error = "module " + name + " is not an extension";
        Release(module);
        return nullptr;
    }
    // An extension stays mapped once loaded: the engine takes the solver and lets it go once per
    // cycle of a calculation, and mapping it with its libraries each time costs far more than the
    // solve. Its objects are still made and released on every request.
    if (void* kept = dlopen(Of(module)->path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(kept);
    return module;
}

int32_t Modules::Release(OrvikModule* module)
{
    // Only handles this table gave out and has not yet released are closed; releasing the same
    // handle a second time returns ORVIK_RC_INVALID without touching the library.
    if (m_loaded.erase(module) == 0)
        return ORVIK_RC_INVALID;
    LoadedModule* loaded = Of(module);
    // The record is freed even when dlclose fails; the failure only changes the return code.
    const int failed = dlclose(loaded->library);
    delete loaded;
    return failed ? ORVIK_RC_INVALID : ORVIK_RC_OK;
}

} // namespace orvik::host
