// The stand-in Java virtual machine of the extension quixjni: objects (strings, arrays, query
// results, exceptions, classes) held by local references, the classes of the query bridge and
// of the console with their static methods (host/java/bridge_classes.cpp), a pending exception,
// and a console that collects what the machine prints until the console class snaps it.
//
// It serves the native interface of abi/java.h to one thread at a time. Classes are found by
// their simple name, the last part of the name asked for; methods by name and exact
// signature.
//
// Options: "-D<name>=<value>" sets a system property; "-X...", "-verbose...", "-ea", "-da",
// "-esa" and "-dsa" are taken and have no effect; anything else is refused. In a build with
// the test switches (ORVIK_TEST_SWITCHES) two properties make the machine fail on purpose, for
// tests of the callers' failure paths: with quixjni.missing=<name>,... the classes and methods
// of those names are not found, with quixjni.throwing=<method>,... those methods throw when
// they are called. Without the switches they are plain properties.
#ifndef ORVIK_HOST_JAVA_JAVA_VM_H
#define ORVIK_HOST_JAVA_JAVA_VM_H

#include "abi/java.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::java {

struct Object {
    virtual ~Object() = default;
};
using ObjectPtr = std::shared_ptr<Object>;

struct StringObject : Object {
    explicit StringObject(std::string text) : utf8(std::move(text)) {}
    std::string utf8;
};

struct ByteArray : Object {
    std::vector<int8_t> bytes;
};

struct ObjectArray : Object {
    std::vector<ObjectPtr> items;  // a null item is a null reference
};

struct Throwable : Object {
    Throwable(std::string t, std::string m) : type(std::move(t)), message(std::move(m)) {}
    std::string type;     // "java.lang.NoSuchMethodError"
    std::string message;
};

class Vm;
struct ClassDef;

// A static method: its name, signature, the kind of its result ('I', 'D' or 'L' for an
// object or array) and its body.
struct MethodDef {
    const char* name;
    const char* signature;
    char returns;
    OrvikJavaValue (*body)(Vm& vm, const OrvikJavaValue* args);
};

struct ClassDef {
    const char* simpleName;
    const MethodDef* methods;
    int methodCount;
};

struct ClassObject : Object {
    explicit ClassObject(const ClassDef* d) : def(d) {}
    const ClassDef* def;
};

// The classes the machine knows (host/java/bridge_classes.cpp).
const std::vector<const ClassDef*>& KnownClasses();

class Vm {
public:
    // A machine from its options; null with the reason in `error` for an option it refuses.
    static std::unique_ptr<Vm> Create(const std::vector<std::string>& options, std::string& error);
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    OrvikJavaVm* Interface() { return &m_vm.table; }
    OrvikJavaEnv* Env() { return &m_env.table; }
    static Vm* Of(OrvikJavaEnv* env);
    static Vm* Of(OrvikJavaVm* vm);

    // Room promised by ensureLocalCapacity: local references beyond those in use.
    static constexpr size_t kLocalCapacity = size_t{1} << 20;

    // References.
    OrvikJavaObject NewLocal(ObjectPtr object);
    ObjectPtr Resolve(OrvikJavaObject ref) const;
    void DeleteLocal(OrvikJavaObject ref);
    size_t LocalCount() const { return m_locals.size() - m_free.size(); }

    // Exceptions.
    void Throw(std::string type, std::string message);
    bool Pending() const { return static_cast<bool>(m_pending); }
    void ClearPending() { m_pending.reset(); }
    const Throwable* PendingException() const { return m_pending.get(); }

    // The console: Print adds a line (with the line separator); TakeConsole hands out what
    // was printed since its last call.
    void Print(std::string_view line);
    std::string TakeConsole();
    static constexpr std::string_view kLineSeparator = "\n";

    // A system property; empty when it is not set.
    std::string Property(const std::string& name) const;
    bool Missing(std::string_view name) const { return m_missing.count(std::string(name)) > 0; }
    bool Throwing(std::string_view name) const { return m_throwing.count(std::string(name)) > 0; }

    // The native interface's functions, on this machine.
    OrvikJavaClass FindClass(const char* name);
    OrvikJavaMethod GetStaticMethodId(OrvikJavaClass cls, const char* name, const char* signature);
    OrvikJavaValue Call(OrvikJavaClass cls, OrvikJavaMethod method, const OrvikJavaValue* args, char returns);
    void Describe();

    // Strings and arrays for method bodies.
    OrvikJavaObject NewString(std::string text) { return NewLocal(std::make_shared<StringObject>(std::move(text))); }
    // The text of a String argument; null for a null reference (or an object that is none).
    const std::string* StringOf(OrvikJavaObject ref) const;

private:
    Vm();

    // What the interface's pointers point to: the table first, then the machine.
    struct EnvHandle {
        OrvikJavaEnv table;
        Vm* vm;
    };
    struct VmHandle {
        OrvikJavaVm table;
        Vm* vm;
    };

    EnvHandle m_env;
    VmHandle m_vm;
    std::vector<ObjectPtr> m_locals;    // by reference number - 1; null when free
    std::vector<size_t> m_free;         // free reference numbers - 1
    std::shared_ptr<Throwable> m_pending;
    std::string m_console;
    std::map<std::string, std::string> m_properties;
    std::set<std::string> m_missing;
    std::set<std::string> m_throwing;
};

} // namespace orvik::java

#endif // ORVIK_HOST_JAVA_JAVA_VM_H
