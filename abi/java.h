/*
 * The Java bridge of the QUERY statement: the host's Java extension "quixjni", the Java
 * virtual machine it creates and the native interface through which the procedure calls the
 * static methods of two Java classes, the query bridge brixDataFeed and the console class
 * logOutput.
 *
 * Plain C, our own: only what the procedure uses. An environment is a pointer to a table of
 * functions (OrvikJavaEnv* env; (*env)->findClass(env, ...)), and so is a virtual machine.
 * References (OrvikJavaObject) are local references of the calling thread: they stay valid
 * until deleteLocalRef or the end of the virtual machine. Texts cross as UTF-8.
 *
 * A failing call leaves a pending Java exception (exceptionOccurred), which stays until
 * exceptionDescribe (which writes it to the virtual machine's console) or exceptionClear.
 */
#ifndef ORVIK_ABI_JAVA_H
#define ORVIK_ABI_JAVA_H

#include <stdint.h>

#include "abi/bridge.h" /* ORVIK_ABI_ASSERT */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Classes, methods and signatures ---------------------------------------------------- */

#define ORVIK_JAVA_BRIDGE_CLASS "orvik/brix/brixDataFeed"
#define ORVIK_JAVA_RESULT_CLASS "orvik/brix/JNIresult"
#define ORVIK_JAVA_CONSOLE_CLASS "orvik/util/logOutput"

#define ORVIK_JAVA_STRING_TYPE "Ljava/lang/String;"
#define ORVIK_JAVA_RESULT_TYPE "L" ORVIK_JAVA_RESULT_CLASS ";"

/* brixDataFeed */
#define ORVIK_JAVA_SIG_SET_QUERY_LOC_INFO "(" ORVIK_JAVA_STRING_TYPE ORVIK_JAVA_STRING_TYPE ")I"
#define ORVIK_JAVA_SIG_DO_QUERY                                                                  \
    "(" ORVIK_JAVA_STRING_TYPE ORVIK_JAVA_STRING_TYPE ORVIK_JAVA_STRING_TYPE                     \
        ORVIK_JAVA_STRING_TYPE ORVIK_JAVA_STRING_TYPE ORVIK_JAVA_STRING_TYPE                     \
            ORVIK_JAVA_STRING_TYPE ORVIK_JAVA_STRING_TYPE ")" ORVIK_JAVA_RESULT_TYPE
#define ORVIK_JAVA_SIG_GET_EXCEPTION "(" ORVIK_JAVA_RESULT_TYPE ")" ORVIK_JAVA_STRING_TYPE
#define ORVIK_JAVA_SIG_GET_REPORT "(" ORVIK_JAVA_RESULT_TYPE ")I"
#define ORVIK_JAVA_SIG_GET_COLUMNS "(" ORVIK_JAVA_RESULT_TYPE ")[" ORVIK_JAVA_STRING_TYPE
#define ORVIK_JAVA_SIG_GET_NUM_OF_ROWS "(" ORVIK_JAVA_RESULT_TYPE ")I"
#define ORVIK_JAVA_SIG_GET_RESULTS "(" ORVIK_JAVA_RESULT_TYPE ")[[" ORVIK_JAVA_STRING_TYPE
#define ORVIK_JAVA_SIG_GET_DIMCOST "(" ORVIK_JAVA_RESULT_TYPE "I)D"
#define ORVIK_JAVA_SIG_GET_DIAGNOSTIC "()I"

/* logOutput */
#define ORVIK_JAVA_SIG_SNAP_LOG "()[B"
#define ORVIK_JAVA_SIG_GET_SEPARATION_CHARS "()[B"

/* ---- The native interface ---------------------------------------------------------------- */

#define ORVIK_JAVA_OK 0
#define ORVIK_JAVA_ERROR (-1)

typedef struct OrvikJavaObjectTag* OrvikJavaObject; /* a local reference; null for none */
typedef OrvikJavaObject OrvikJavaClass;
typedef OrvikJavaObject OrvikJavaString;
typedef OrvikJavaObject OrvikJavaArray;
typedef OrvikJavaObject OrvikJavaThrowable;
typedef const struct OrvikJavaMethodTag* OrvikJavaMethod; /* a method id; null for none */

/* One argument of a call, by the type its signature gives it. */
typedef union OrvikJavaValue {
    int32_t i;          /* I */
    double d;           /* D */
    OrvikJavaObject l;  /* L...; and arrays */
} OrvikJavaValue;

static inline OrvikJavaValue orvik_java_int(int32_t i)
{
    OrvikJavaValue v;
    v.d = 0;
    v.i = i;
    return v;
}
static inline OrvikJavaValue orvik_java_double(double d)
{
    OrvikJavaValue v;
    v.d = d;
    return v;
}
static inline OrvikJavaValue orvik_java_object(OrvikJavaObject l)
{
    OrvikJavaValue v;
    v.d = 0;
    v.l = l;
    return v;
}

typedef struct OrvikJavaEnvFunctions OrvikJavaEnvFunctions;
typedef const OrvikJavaEnvFunctions* OrvikJavaEnv;

struct OrvikJavaEnvFunctions {
    /* A class by its full name ("pkg/Name"); null and NoClassDefFoundError when unknown. */
    OrvikJavaClass (*findClass)(OrvikJavaEnv* env, const char* name);
    /* A static method of a class by name and signature; null and NoSuchMethodError. */
    OrvikJavaMethod (*getStaticMethodId)(OrvikJavaEnv* env, OrvikJavaClass cls, const char* name,
                                         const char* signature);
    /* Calls of static methods returning I, an object (L...; or an array) or D; the arguments
       one per parameter of the signature. A thrown exception stays pending; the result is
       then 0 or null. */
    int32_t (*callStaticIntMethod)(OrvikJavaEnv* env, OrvikJavaClass cls, OrvikJavaMethod method,
                                   const OrvikJavaValue* args);
    OrvikJavaObject (*callStaticObjectMethod)(OrvikJavaEnv* env, OrvikJavaClass cls,
                                              OrvikJavaMethod method, const OrvikJavaValue* args);
    double (*callStaticDoubleMethod)(OrvikJavaEnv* env, OrvikJavaClass cls,
                                     OrvikJavaMethod method, const OrvikJavaValue* args);

    /* Strings: a new String of a UTF-8 text (null and OutOfMemoryError when it cannot be
       made); the UTF-8 bytes of a String (null for a null reference), valid until released;
       their length in bytes. */
    OrvikJavaString (*newStringUtf)(OrvikJavaEnv* env, const char* utf8);
    const char* (*getStringUtfChars)(OrvikJavaEnv* env, OrvikJavaString text, uint8_t* isCopy);
    void (*releaseStringUtfChars)(OrvikJavaEnv* env, OrvikJavaString text, const char* chars);
    int32_t (*getStringUtfLength)(OrvikJavaEnv* env, OrvikJavaString text);

    /* Arrays: the length (0 for null); an element of an array of objects as a new local
       reference (null and ArrayIndexOutOfBoundsException outside it); the bytes of a byte
       array, valid until released. */
    int32_t (*getArrayLength)(OrvikJavaEnv* env, OrvikJavaArray array);
    OrvikJavaObject (*getObjectArrayElement)(OrvikJavaEnv* env, OrvikJavaArray array,
                                             int32_t index);
    int8_t* (*getByteArrayElements)(OrvikJavaEnv* env, OrvikJavaArray array, uint8_t* isCopy);
    void (*releaseByteArrayElements)(OrvikJavaEnv* env, OrvikJavaArray array, int8_t* elements,
                                     int32_t mode);

    /* Exceptions: the pending one as a new local reference (null when none); describe it on
       the console and clear it; clear it. */
    OrvikJavaThrowable (*exceptionOccurred)(OrvikJavaEnv* env);
    void (*exceptionDescribe)(OrvikJavaEnv* env);
    void (*exceptionClear)(OrvikJavaEnv* env);

    /* Local references: room for `capacity` more (0, or ORVIK_JAVA_ERROR and
       OutOfMemoryError); deleting one. */
    int32_t (*ensureLocalCapacity)(OrvikJavaEnv* env, int32_t capacity);
    void (*deleteLocalRef)(OrvikJavaEnv* env, OrvikJavaObject object);
};

typedef struct OrvikJavaVmFunctions OrvikJavaVmFunctions;
typedef const OrvikJavaVmFunctions* OrvikJavaVm;

struct OrvikJavaVmFunctions {
    /* The environment of the calling thread, attaching it: ORVIK_JAVA_OK or ORVIK_JAVA_ERROR
       (env null). `args` is reserved (null). */
    int32_t (*attachCurrentThread)(OrvikJavaVm* vm, OrvikJavaEnv** env, void* args);
};

/* ---- The Java extension -------------------------------------------------------------------- */

/* The name under which the host loads the extension (an extension module, ORVIK_EXTENSION_ENTRY
   of abi/host.h hands out its object). */
#define ORVIK_JAVA_EXTENSION_NAME "quixjni"

typedef struct OrvikJavaExtension {
    /* The number of options of the extension's own into *count (0 or 1). */
    int32_t (*optionCount)(struct OrvikJavaExtension* self, int32_t* count);
    /* The extension's own option text, passed first; null when it has none. */
    const char* (*optionText)(struct OrvikJavaExtension* self);
    /* The virtual machine of the process: created from the options ("-D...", "-X...") on the
       first call, the running one on every later call (its options then do not count).
       ORVIK_JAVA_OK, or ORVIK_JAVA_ERROR with *vm null (an option it does not take). */
    int32_t (*createVm)(struct OrvikJavaExtension* self, int32_t count,
                        const char* const* options, OrvikJavaVm** vm);
} OrvikJavaExtension;

#ifdef __cplusplus
} /* extern "C" */
#endif

ORVIK_ABI_ASSERT(sizeof(OrvikJavaValue) == 8, "a Java value has 8 bytes");
ORVIK_ABI_ASSERT(sizeof(OrvikJavaEnvFunctions) == 18 * sizeof(void*),
                 "the environment table has 18 functions");
ORVIK_ABI_ASSERT(sizeof(OrvikJavaVmFunctions) == sizeof(void*), "the Java VM has one function");
ORVIK_ABI_ASSERT(sizeof(OrvikJavaExtension) == 3 * sizeof(void*),
                 "the Java extension object has 3 services");

#endif /* ORVIK_ABI_JAVA_H */
