// The framework's C++ interface for hosts, its entry points of C linkage: start-up, shut-down,
// configuration, invocation, error information, asynchronous calls and the makers and releasers
// of the values that cross the interface. Included on its own; the NoStl twins take C strings.
//
// Every function returns a result code: 0 (PRC_OK) for success, a negative PRC_ERR_* code
// otherwise; -38 a time-limited call ran out of time, -51 asynchronous calls are not set up,
// -52 a worker thread could not be started.
#pragma once

#include <pthread.h>
#include <wchar.h>

#include <string>

#include "PeluxTypes.h"
#include "Pelux_Defs.h"
#include "Property.h"

namespace Pelux {
class CSoftwareVersion;
}

#define PELUX_API __attribute__((visibility("default")))

// A native implementation of an interface method: fills `output` and returns 0 or more for
// success, a negative result code for failure. Registered with rtLdrItemAddressStaticAdd under
// (module name, function name) and exported with C linkage under its own name.
typedef int (*ImplementationFunction)(int productId, int securityInterfaceId, int methodId,
                                      const Pelux::CSoftwareVersion* version,
                                      typeProperty* input, typeProperty* output);

// The host's thread functions, shaped like pthread_create, pthread_detach, pthread_join and
// pthread_self.
typedef int (*PeluxThreadCreateFunction)(pthread_t* thread, const pthread_attr_t* attributes,
                                         void* (*start)(void*), void* argument);
typedef int (*PeluxThreadDetachFunction)(pthread_t thread);
typedef int (*PeluxThreadJoinFunction)(pthread_t thread, void** result);
typedef pthread_t (*PeluxThreadSelfFunction)();

extern "C" {

// ---- start-up, shut-down and configuration ----

// Brings the framework up (nested calls only count). 0, or -1 when a start-up step failed.
// Called from a worker thread (a callback of an asynchronous call): -4, nothing done.
PELUX_API int Pelux_Init();
// Counts down; the last matching call shuts the framework down, waiting for running workers.
// 0; called from a worker thread: -4, nothing done.
PELUX_API int Pelux_Deinit();
// Stores the settings of the map: "Impl Base Folder" (the data-file folder, an absolute path; a
// relative one is stored but refused by Pelux_Init), "Use Q5 Bridges" (integer) and "Callback
// teardown" (0 or 1). 0; -3 for a null settings pointer.
PELUX_API int Pelux_Config(typeProperty* settings);

// ---- invocation and error information ----

// Runs one interface method: synchronously, time-limited (args->getTimeout() >= 1) or with a
// completion callback (args->getCallback()). Input, output and args may be null. An empty
// version is taken as "0". After a time-limited call returned -38 the worker owns and deletes
// input, output and args.
PELUX_API int Pelux_InvokeMethod(int productId, int securityInterfaceId, int methodId,
                                 const std::wstring& productVersion, typeProperty* input,
                                 typeProperty* output, typeInvocationArgs* args);
// The same with the version as the address of a wide C string (null or empty string: "0").
PELUX_API int Pelux_NoStlInvokeMethod(int productId, int securityInterfaceId, int methodId,
                                      const wchar_t** productVersion, typeProperty* input,
                                      typeProperty* output, typeInvocationArgs* args);

// The calling thread's error code and trail text (0 and "" when none), then clears the trail.
PELUX_API int Pelux_GetLastErrorInfo(int& code, std::wstring& text);
// The description of a result code from the data tables: 0, -6 none, -1 several, -14 no tables
// loaded (before Pelux_Init, after a failed one and after the last Pelux_Deinit).
PELUX_API int Pelux_GetErrorDescription(int code, std::wstring& description);
// The input and output signatures of a method: 0, -6 no such method, -1 several rows.
PELUX_API int Pelux_GetMethodParameterSignature(int securityInterfaceId, int methodId,
                                                std::wstring& signatureIn,
                                                std::wstring& signatureOut);

// Twins of the three functions above that hand out new wide C strings (free them with
// Pelux_FreeTypeChar); on failure the caller's pointers are left as they were.
PELUX_API int Pelux_NoStlGetLastErrorInfo(int& code, wchar_t** text);
PELUX_API int Pelux_NoStlGetErrorDescription(int code, wchar_t** description);
PELUX_API int Pelux_NoStlGetMethodParameterSignature(int securityInterfaceId, int methodId,
                                                     wchar_t** signatureIn,
                                                     wchar_t** signatureOut);

// ---- asynchronous calls ----

// Sets the host's thread functions up; create, join and self are required (else -1), detach
// may be null. Must be called again after every complete shut-down.
PELUX_API int Pelux_InitCallbacks2(PeluxThreadCreateFunction create,
                                   PeluxThreadDetachFunction detach,
                                   PeluxThreadJoinFunction join, PeluxThreadSelfFunction self);
// Not supported: -30.
PELUX_API int Pelux_InitCallbacks();
// Joins and forgets the finished workers, appending one report map per worker to `report`
// ("ID", "ProductID", "ProductVersion", "InterfaceID", "MethodID", "CreationTime").
PELUX_API int Pelux_CleanupCallbacks(typeProperty* report);
// Joins and forgets the finished workers and reports the running ones (same maps).
PELUX_API int Pelux_GetActiveCallbacks(typeProperty* report);
// Not supported: -30.
PELUX_API int Pelux_TerminateActiveCallbacks();

// ---- value makers and releasers ----
// Each takes the address of the caller's pointer. Creating returns 0 with the new value (-3 for
// a null address); freeing a null value does nothing and returns 0.

PELUX_API int Pelux_CreateTypeProperty(typeProperty** value);
PELUX_API int Pelux_FreeTypeProperty(typeProperty** value);
PELUX_API int Pelux_CreateTypeInvocationArgs(typeInvocationArgs** args);
PELUX_API int Pelux_FreeTypeInvocationArgs(typeInvocationArgs** args);
PELUX_API int Pelux_CreateTypeByteStream(typeByteStream** stream);
PELUX_API int Pelux_FreeTypeByteStream(typeByteStream** stream);
// -1 with a null pointer when the value cannot be made.
PELUX_API int Pelux_CreateTypeTime(typeTime** time);
// These three also set the caller's pointer to null.
PELUX_API int Pelux_FreeTypeTime(typeTime** time);
PELUX_API int Pelux_FreeTypeChar(wchar_t** text);
PELUX_API int Pelux_FreeTypeStructMapKey(typeStructMapKey** head);

}  // extern "C"
