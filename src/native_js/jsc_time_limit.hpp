#pragma once
// JavaScriptCore exports its execution-time limit but leaves it out of the public headers it
// installs; these are the two prototypes (and the callback type) as the library defines them.
#include <JavaScriptCore/JavaScript.h>

extern "C" {

// Called on the script's own thread each time the limit has run out; true terminates the script.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);

// `limit` is in seconds of execution. If the callback answers false without setting a new limit,
// the script runs on with none, so a callback that wants to be asked again must re-arm it.
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}
