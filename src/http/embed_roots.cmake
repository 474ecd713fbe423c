# Writes a C++ source holding the bytes of a PEM bundle, so that the program
# carries its own trusted roots and never reads the system's at run time.
# Usage: cmake -DINPUT=<bundle.pem> -DOUTPUT=<file.cpp> -P embed_roots.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "the certificate bundle ${INPUT} is empty")
endif()
string(REPEAT "[0-9a-f]" 32 sixteen_bytes)
string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n" bytes "${bytes}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"http/http.h\"

namespace ferrolink::http {

namespace {
constexpr unsigned char roots[] = {
${bytes}};
}  // namespace

std::string_view builtin_roots() { return {reinterpret_cast<const char*>(roots), sizeof roots}; }

}  // namespace ferrolink::http
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
