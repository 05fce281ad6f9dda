/*
 * Provides a Java native interface in-process: two function tables hand out handles that carry a
 * pointer back to a Vm, and each C function recovers that Vm through Vm::Of and forwards to it.
 * Objects live in a table of local references whose handles are slot numbers, and freed slots are
 * reused. FindClass and GetStaticMethodId look up the ClassDef and MethodDef tables from
 * KnownClasses, and Call checks the class, method and return kind before running the method body.
 * Errors leave one pending Throwable, which callers read with ExceptionOccurred and drop with
 * ExceptionClear or Describe. Create reads the start options, keeps -D options as properties and,
 * when test switches are built in, reads lists of names to treat as missing or throwing.
 */
#include "host/java/java_vm.h"

#include <cstdint>
#include <cstring>
#include <sstream>

namespace orvik::java {
namespace {

#if ORVIK_TEST_SWITCHES
// Comma-separated lists of names read from these properties.
constexpr char kPropertyMissing[] = "quixjni.missing";
constexpr char kPropertyThrowing[] = "quixjni.throwing";
#endif

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Whether the machine takes an option that is not a system property.
bool TakenOption(std::string_view option)
{
    // Each flag is taken alone or followed by a colon, so "-ea:pkg" is accepted and "-eax" is not.
    static constexpr std::string_view kTaken[] = {"-ea", "-da", "-esa", "-dsa"};
    for (std::string_view t : kTaken) {
        if (option == t || StartsWith(option, std::string(t) + ":"))
            return true;
    }
    // A bare "-X" is refused while "-Xmx1g" is accepted; anything starting with "-verbose" is
    // accepted.
    return (StartsWith(option, "-X") && option.size() > 2) || StartsWith(option, "-verbose");
}

#if ORVIK_TEST_SWITCHES
// Splits on commas and skips empty pieces: "a,,b," gives {a, b}.
std::set<std::string> Names(const std::string& list)
{
    std::set<std::string> names;
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (!name.empty())
            names.insert(name);
    }
    return names;
}
#endif

// Keeps the text after the last slash or dot: "java/lang/String" and "java.lang.String" both give
// "String".
std::string_view SimpleName(std::string_view name)
{
    const size_t slash = name.find_last_of("/.");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// ---- The native interface's C functions ---------------------------------------------------------

OrvikJavaClass FindClass(OrvikJavaEnv* env, const char* name) { return Vm::Of(env)->FindClass(name); }

OrvikJavaMethod GetStaticMethodId(OrvikJavaEnv* env, OrvikJavaClass cls, const char* name, const char* signature)
{
    return Vm::Of(env)->GetStaticMethodId(cls, name, signature);
}

int32_t CallStaticInt(OrvikJavaEnv* env, OrvikJavaClass cls, OrvikJavaMethod method, const OrvikJavaValue* args)
{
    // Each call kind passes its own return letter, which Call compares with the method's.
    return Vm::Of(env)->Call(cls, method, args, 'I').i;
}

OrvikJavaObject CallStaticObject(OrvikJavaEnv* env, OrvikJavaClass cls, OrvikJavaMethod method,
                                 const OrvikJavaValue* args)
{
    return Vm::Of(env)->Call(cls, method, args, 'L').l;
}

double CallStaticDouble(OrvikJavaEnv* env, OrvikJavaClass cls, OrvikJavaMethod method, const OrvikJavaValue* args)
{
    return Vm::Of(env)->Call(cls, method, args, 'D').d;
}

OrvikJavaString NewStringUtf(OrvikJavaEnv* env, const char* utf8)
{
    // A null text gives a null reference without raising an exception.
    if (!utf8)
        return nullptr;
    return Vm::Of(env)->NewString(utf8);
}

const char* GetStringUtfChars(OrvikJavaEnv* env, OrvikJavaString text, uint8_t* isCopy)
{
    // The returned pointer points into the string object's own storage, so the release function
    // below has nothing to free.
    if (isCopy)
        *isCopy = 0;
    const std::string* s = Vm::Of(env)->StringOf(text);
    return s ? s->c_str() : nullptr;
}

void ReleaseStringUtfChars(OrvikJavaEnv*, OrvikJavaString, const char*) {}

int32_t GetStringUtfLength(OrvikJavaEnv* env, OrvikJavaString text)
{
    const std::string* s = Vm::Of(env)->StringOf(text);
    // Length in bytes of the stored UTF-8 text; 0 for anything that is not a string.
    return s ? static_cast<int32_t>(s->size()) : 0;
}

// Counts object arrays and byte arrays; any other reference gives 0 without raising an exception.
int32_t GetArrayLength(OrvikJavaEnv* env, OrvikJavaArray array)
{
    const ObjectPtr object = Vm::Of(env)->Resolve(array);
    if (const auto* items = dynamic_cast<const ObjectArray*>(object.get()))
        return static_cast<int32_t>(items->items.size());
    if (const auto* bytes = dynamic_cast<const ByteArray*>(object.get()))
        return static_cast<int32_t>(bytes->bytes.size());
    return 0;
}

OrvikJavaObject GetObjectArrayElement(OrvikJavaEnv* env, OrvikJavaArray array, int32_t index)
{
    Vm* vm = Vm::Of(env);
    const ObjectPtr object = vm->Resolve(array);
    const auto* items = dynamic_cast<const ObjectArray*>(object.get());
    if (!items) {
        vm->Throw("java.lang.NullPointerException", "not an array of objects");
        return nullptr;
    }
    if (index < 0 || static_cast<size_t>(index) >= items->items.size()) {
        vm->Throw("java.lang.ArrayIndexOutOfBoundsException",
                  "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(items->items.size()));
        return nullptr;
    }
    // Every element fetched takes a new local slot.
    return vm->NewLocal(items->items[static_cast<size_t>(index)]);
}

int8_t* GetByteArrayElements(OrvikJavaEnv* env, OrvikJavaArray array, uint8_t* isCopy)
{
    if (isCopy)
        *isCopy = 0;
    const ObjectPtr object = Vm::Of(env)->Resolve(array);
    auto* bytes = dynamic_cast<ByteArray*>(object.get());
    // Points straight into the array's bytes, so the release function below does nothing.
    return bytes ? bytes->bytes.data() : nullptr;
}

void ReleaseByteArrayElements(OrvikJavaEnv*, OrvikJavaArray, int8_t*, int32_t) {}

OrvikJavaThrowable ExceptionOccurred(OrvikJavaEnv* env)
{
    Vm* vm = Vm::Of(env);
    // Returns a new local holding a copy of the pending exception; the exception stays pending
    // until cleared or described.
    return vm->Pending() ? vm->NewLocal(std::make_shared<Throwable>(*vm->PendingException())) : nullptr;
}

void ExceptionDescribe(OrvikJavaEnv* env) { Vm::Of(env)->Describe(); }

void ExceptionClear(OrvikJavaEnv* env) { Vm::Of(env)->ClearPending(); }

int32_t EnsureLocalCapacity(OrvikJavaEnv* env, int32_t capacity)
{
    Vm* vm = Vm::Of(env);
    // Only checks the request against kLocalCapacity; no slots are reserved.
    if (capacity < 0 || static_cast<size_t>(capacity) > Vm::kLocalCapacity) {
        vm->Throw("java.lang.OutOfMemoryError", "no room for " + std::to_string(capacity) + " local references");
        return ORVIK_JAVA_ERROR;
    }
    return ORVIK_JAVA_OK;
}

void DeleteLocalRef(OrvikJavaEnv* env, OrvikJavaObject object) { Vm::Of(env)->DeleteLocal(object); }

// Filled by position, so the order must match the field order of the function table type.
const OrvikJavaEnvFunctions kEnvFunctions = {
    &FindClass,          &GetStaticMethodId,     &CallStaticInt,        &CallStaticObject,
    &CallStaticDouble,   &NewStringUtf,          &GetStringUtfChars,    &ReleaseStringUtfChars,
    &GetStringUtfLength, &GetArrayLength,        &GetObjectArrayElement, &GetByteArrayElements,
    &ReleaseByteArrayElements, &ExceptionOccurred, &ExceptionDescribe,  &ExceptionClear,
    &EnsureLocalCapacity, &DeleteLocalRef,
};

// The one env of this Vm is handed to every caller; a null Vm handle leaves *env null and reports
// an error.
int32_t AttachCurrentThread(OrvikJavaVm* vm, OrvikJavaEnv** env, void*)
{
    if (!env)
        return ORVIK_JAVA_ERROR;
    *env = vm ? Vm::Of(vm)->Env() : nullptr;
    return *env ? ORVIK_JAVA_OK : ORVIK_JAVA_ERROR;
}

const OrvikJavaVmFunctions kVmFunctions = {&AttachCurrentThread};

} // namespace

// Both handles carry this pointer, which is what Vm::Of reads back from a handle.
Vm::Vm() : m_env{&kEnvFunctions, this}, m_vm{&kVmFunctions, this} {}

Vm::~Vm() = default;

// "-Dname=value" stores value under name, "-Dname" stores empty text, and "-Da=b=c" stores "b=c"
// under "a"; a bare "-D" falls through to TakenOption and is refused. The first unrecognised
// option sets error and returns null.
std::unique_ptr<Vm> Vm::Create(const std::vector<std::string>& options, std::string& error)
{
    std::unique_ptr<Vm> vm(new Vm);
    for (const std::string& option : options) {
        if (StartsWith(option, "-D") && option.size() > 2) {
            const size_t equals = option.find('=');
            const std::string name = option.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            vm->m_properties[name] = equals == std::string::npos ? std::string() : option.substr(equals + 1);
        } else if (!TakenOption(option)) {
            error = "Unrecognized option: " + option;
            return nullptr;
        }
    }
#if ORVIK_TEST_SWITCHES
    vm->m_missing = Names(vm->Property(kPropertyMissing));
    vm->m_throwing = Names(vm->Property(kPropertyThrowing));
#endif
    return vm;
}

// Valid only for the handles built in the constructor, which carry the Vm pointer.
Vm* Vm::Of(OrvikJavaEnv* env) { return reinterpret_cast<EnvHandle*>(env)->vm; }

Vm* Vm::Of(OrvikJavaVm* vm) { return reinterpret_cast<VmHandle*>(vm)->vm; }

// A reference is its slot index plus one, so 0 stays null; the slot freed last is reused first.
// Example: two objects get 1 and 2; deleting 1 and adding another gives 1 again.
OrvikJavaObject Vm::NewLocal(ObjectPtr object)
{
    if (!object)
        return nullptr;
    size_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
        m_locals[index] = std::move(object);
    } else {
        index = m_locals.size();
        m_locals.push_back(std::move(object));
    }
    return reinterpret_cast<OrvikJavaObject>(static_cast<uintptr_t>(index + 1));
}

ObjectPtr Vm::Resolve(OrvikJavaObject ref) const
{
    const auto number = reinterpret_cast<uintptr_t>(ref);
    // Zero, numbers past the table and deleted slots, which hold a null pointer, all resolve to
    // null.
    if (number == 0 || number > m_locals.size())
        return nullptr;
    return m_locals[number - 1];
}

void Vm::DeleteLocal(OrvikJavaObject ref)
{
    const auto number = reinterpret_cast<uintptr_t>(ref);
    // Deleting an already deleted reference is ignored, so one slot never enters the free list
    // twice.
    if (number == 0 || number > m_locals.size() || !m_locals[number - 1])
        return;
    m_locals[number - 1].reset();
    m_free.push_back(number - 1);
}

void Vm::Throw(std::string type, std::string message)
{
    // Replaces any exception already pending; only one is held at a time.
    m_pending = std::make_shared<Throwable>(std::move(type), std::move(message));
}

void Vm::Describe()
{
    if (!m_pending)
        return;
    // Prints as Exception in thread "main" type: message, dropping the colon when the message is
    // empty, then clears the exception.
    Print("Exception in thread \"main\" " + m_pending->type +
          (m_pending->message.empty() ? std::string() : ": " + m_pending->message));
    m_pending.reset();
}

void Vm::Print(std::string_view line)
{
    m_console.append(line);
    m_console.append(kLineSeparator);
}

// Swapping leaves the console empty for the next print.
std::string Vm::TakeConsole()
{
    std::string text;
    text.swap(m_console);
    return text;
}

std::string Vm::Property(const std::string& name) const
{
    const auto found = m_properties.find(name);
    // An unknown property reads as empty text, the same as one given as "-Dname".
    return found == m_properties.end() ? std::string() : found->second;
}

const std::string* Vm::StringOf(OrvikJavaObject ref) const
{
    const auto* s = dynamic_cast<const StringObject*>(Resolve(ref).get());
    return s ? &s->utf8 : nullptr;
}

OrvikJavaClass Vm::FindClass(const char* name)
{
    // Only the simple name is compared, so any package prefix finds the same class; each
    // successful call creates a new local reference.
    const std::string_view simple = SimpleName(name ? name : "");
    // Missing, fed by the test switch list, can hide a known class.
    if (!Missing(simple)) {
        for (const ClassDef* def : KnownClasses()) {
            if (simple == def->simpleName)
                return NewLocal(std::make_shared<ClassObject>(def));
        }
    }
    Throw("java.lang.NoClassDefFoundError", name ? name : "");
    return nullptr;
}

OrvikJavaMethod Vm::GetStaticMethodId(OrvikJavaClass cls, const char* name, const char* signature)
{
    const auto* owner = dynamic_cast<const ClassObject*>(Resolve(cls).get());
    if (!owner || !name || !signature) {
        Throw("java.lang.NullPointerException", "no class or method name");
        return nullptr;
    }
    if (!Missing(name)) {
        for (int i = 0; i < owner->def->methodCount; ++i) {
            const MethodDef& m = owner->def->methods[i];
            // Name and signature must both match exactly; the method id is the address of the
            // entry in its class's table.
            if (std::strcmp(m.name, name) == 0 && std::strcmp(m.signature, signature) == 0)
                return reinterpret_cast<OrvikJavaMethod>(&m);
        }
    }
    Throw("java.lang.NoSuchMethodError", std::string(name) + signature);
    return nullptr;
}

OrvikJavaValue Vm::Call(OrvikJavaClass cls, OrvikJavaMethod method, const OrvikJavaValue* args, char returns)
{
    OrvikJavaValue none{};
    none.l = nullptr;
    const auto* owner = dynamic_cast<const ClassObject*>(Resolve(cls).get());
    const auto* m = reinterpret_cast<const MethodDef*>(method);
    // The method pointer must lie inside this class's own table, so an id from another class is
    // refused.
    const bool ownMethod = owner && m && m >= owner->def->methods && m < owner->def->methods + owner->def->methodCount;
    // Null arguments are allowed only for a signature that begins with "()".
    if (!ownMethod || m->returns != returns || (!args && std::strncmp(m->signature, "()", 2) != 0)) {
        Throw("java.lang.IllegalArgumentException", "a method called on a class that has none such");
        return none;
    }
    // A method named in the throwing list raises IllegalStateException instead of running.
    if (Throwing(m->name)) {
        Throw("java.lang.IllegalStateException", std::string(m->name) + " failed");
        return none;
    }
    return m->body(*this, args);
}

} // namespace orvik::java
