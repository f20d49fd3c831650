# Embeds the canvas page scripts (src/Plivar/Canvas/runtime/*.js) into plivar_core
# byte for byte. The bytes are written as a hex array rather than a string literal
# so that no character of the scripts can be reinterpreted by the C++ compiler.
#
# Used two ways:
#   include(cmake/EmbedRuntime.cmake) after plivar_core exists: registers the build
#     step that regenerates the header whenever a script changes.
#   cmake -DPLIVAR_EMBED_OUTPUT=<file> -DPLIVAR_RUNTIME_JS=<file> -DPLIVAR_CHROME_JS=<file>
#     -P EmbedRuntime.cmake: the build step itself.

if(CMAKE_SCRIPT_MODE_FILE)
  set(content "// Generated from the canvas page scripts by cmake/EmbedRuntime.cmake. Do not edit.\n// Each array holds the file's bytes followed by one NUL that is not part of the script.\n\n")
  foreach(name IN ITEMS kRuntimeScript kChromeScript)
    if(name STREQUAL "kRuntimeScript")
      set(path "${PLIVAR_RUNTIME_JS}")
    else()
      set(path "${PLIVAR_CHROME_JS}")
    endif()
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR byteCount "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Break the array into lines of 32 bytes so compilers and editors stay comfortable.
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n  " bytes "${bytes}")
    string(APPEND content
      "constexpr std::size_t ${name}Size = ${byteCount};\n"
      "constexpr unsigned char ${name}Bytes[${byteCount} + 1] = {\n  ${bytes}0x00};\n\n")
  endforeach()
  file(WRITE "${PLIVAR_EMBED_OUTPUT}.tmp" "${content}")
  # Only touch the header when the bytes changed, so unrelated rebuilds stay quiet.
  file(COPY_FILE "${PLIVAR_EMBED_OUTPUT}.tmp" "${PLIVAR_EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${PLIVAR_EMBED_OUTPUT}.tmp")
  return()
endif()

set(PLIVAR_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/src/Plivar/Canvas/runtime)
set(PLIVAR_RUNTIME_SCRIPTS_INC ${CMAKE_BINARY_DIR}/generated/Plivar/Canvas/RuntimeScripts.inc)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/Plivar/Canvas)

add_custom_command(
  OUTPUT ${PLIVAR_RUNTIME_SCRIPTS_INC}
  COMMAND ${CMAKE_COMMAND}
    "-DPLIVAR_EMBED_OUTPUT=${PLIVAR_RUNTIME_SCRIPTS_INC}"
    -DPLIVAR_RUNTIME_JS=${PLIVAR_RUNTIME_DIR}/runtime.js
    -DPLIVAR_CHROME_JS=${PLIVAR_RUNTIME_DIR}/chrome.js
    -P ${CMAKE_SOURCE_DIR}/cmake/EmbedRuntime.cmake
  DEPENDS
    ${PLIVAR_RUNTIME_DIR}/runtime.js
    ${PLIVAR_RUNTIME_DIR}/chrome.js
    ${CMAKE_SOURCE_DIR}/cmake/EmbedRuntime.cmake
  COMMENT "Embedding the canvas page scripts"
  VERBATIM)

target_sources(plivar_core PRIVATE ${PLIVAR_RUNTIME_SCRIPTS_INC})
