# The Maker core compiled a second time, with emscripten, into the module the Maker geometry
# script carries: one compile per source file (so ninja runs them in parallel), then one link into
# a single classic script with the WebAssembly inlined and compiled synchronously.
find_program(EMCC emcc REQUIRED)
set(MAKER_WASM_DIR ${CMAKE_BINARY_DIR}/maker-core)
set(MAKER_CORE_JS ${MAKER_WASM_DIR}/maker-core.js)
# emcc must see nlohmann-json but nothing else of /usr/include.
file(MAKE_DIRECTORY ${MAKER_WASM_DIR}/include)
file(CREATE_LINK /usr/include/nlohmann ${MAKER_WASM_DIR}/include/nlohmann SYMBOLIC)

# The catalog the core reads, as a byte array (the native build embeds it with .incbin).
file(READ ${CMAKE_SOURCE_DIR}/data/maker-catalog.json MAKER_CATALOG_HEX HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," MAKER_CATALOG_BYTES "${MAKER_CATALOG_HEX}")
file(CONFIGURE OUTPUT ${MAKER_WASM_DIR}/maker_catalog.inc CONTENT "${MAKER_CATALOG_BYTES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/maker-catalog.json)

file(GLOB MAKER_WASM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/maker/*.cpp ${CMAKE_SOURCE_DIR}/src/maker_wasm/*.cpp)
list(FILTER MAKER_WASM_SOURCES EXCLUDE REGEX "/glyphs_freetype\\.cpp$")
foreach(common_source trig text_classes record_reader json sha256_portable)
  list(APPEND MAKER_WASM_SOURCES ${CMAKE_SOURCE_DIR}/src/common/${common_source}.cpp)
endforeach()

# Debian's emcc runs its optimiser under node with Debian's acorn.
set(EMCC_RUN ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${EMCC})
# C++ exceptions are not caught (a throw stops the module, and the script brings up a fresh one):
# catching them would route most calls through JavaScript trampolines, and the core throws only
# when memory runs out.
set(MAKER_WASM_FLAGS -std=c++20 -O2 -ffp-contract=off -fno-fast-math -Wall
  -include ${CMAKE_SOURCE_DIR}/src/maker_wasm/compat.hpp
  -I${CMAKE_SOURCE_DIR}/src -I${MAKER_WASM_DIR}/include -I${MAKER_WASM_DIR})
file(GLOB_RECURSE MAKER_WASM_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/maker/*.hpp ${CMAKE_SOURCE_DIR}/src/common/*.hpp
  ${CMAKE_SOURCE_DIR}/src/maker_wasm/*.hpp)
# One build of the core: its objects under DIR/objects and the module DIR/maker-core.js, made by
# TARGET, each compile and the link given the extra flags.
function(maker_core_module dir target compile_flags link_flags)
  set(objects "")
  foreach(source ${MAKER_WASM_SOURCES})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${dir}/objects/${object_name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/objects
      COMMAND ${EMCC_RUN} ${MAKER_WASM_FLAGS} ${compile_flags} -c ${source} -o ${object}
      DEPENDS ${source} ${MAKER_WASM_HEADERS} ${MAKER_WASM_DIR}/maker_catalog.inc
      COMMENT "Compiling ${relative} to WebAssembly (${target})"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/maker-core.js
    COMMAND ${EMCC_RUN} ${objects} -o ${dir}/maker-core.js ${link_flags}
      -sMODULARIZE=1 -sEXPORT_NAME=VarnokMakerCore -sWASM_ASYNC_COMPILATION=0 -sSINGLE_FILE=1
      -sENVIRONMENT=shell -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=${MAKER_WASM_EXPORTS}
    DEPENDS ${objects}
    COMMENT "Linking the Maker core's WebAssembly build (${target})"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${dir}/maker-core.js)
endfunction()

set(MAKER_WASM_EXPORTS _varnok_maker_build,_varnok_maker_json,_varnok_maker_preview,_varnok_maker_part,_varnok_maker_free,_malloc,_free)
maker_core_module(${MAKER_WASM_DIR} maker_core_wasm "" "-O2")

# A second build under AddressSanitizer, with emscripten's own checks of its runtime and of the
# stack, for hunting faults in the core's memory use; only on request, never part of the default
# build: `-DVARNOK_MAKER_WASM_ASAN=ON`, then the target maker_core_wasm_asan makes
# maker-core-asan/maker-core.js, which the geometry tests and tools/wasm-stress.mjs take in
# VARNOK_MAKER_CORE.
option(VARNOK_MAKER_WASM_ASAN "Also build the Maker core's WebAssembly module under AddressSanitizer" OFF)
if(VARNOK_MAKER_WASM_ASAN)
  maker_core_module(${CMAKE_BINARY_DIR}/maker-core-asan maker_core_wasm_asan "-O1;-g;-fsanitize=address"
    "-O1;--profiling-funcs;-fsanitize=address;-sASSERTIONS=2;-sSTACK_OVERFLOW_CHECK=2")
endif()
