# Cross builds for Windows: the header-only libraries the exporters and the
# map tool use (nlohmann JSON, tinygltf, stb) are taken from the build
# machine's Debian packages. Only their own headers are copied into the
# build folder, so that the build machine's C library headers never come
# before the cross compiler's. Debian ships tinygltf as a shared library;
# here its implementation is compiled into a static one.
set(CME_HOST_INCLUDE /usr/include CACHE PATH "Where the header-only libraries are found")
set(cme_header_only ${PROJECT_BINARY_DIR}/header-only)
foreach(item nlohmann tiny_gltf.h stb)
  if(NOT EXISTS ${CME_HOST_INCLUDE}/${item})
    message(FATAL_ERROR "${CME_HOST_INCLUDE}/${item} is missing (scripts/deps.sh installs it)")
  endif()
  file(COPY ${CME_HOST_INCLUDE}/${item} DESTINATION ${cme_header_only})
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${cme_header_only})
set(nlohmann_json_FOUND TRUE)

add_library(cme_tinygltf STATIC ${CMAKE_CURRENT_LIST_DIR}/tiny_gltf_build.cpp)
target_include_directories(cme_tinygltf SYSTEM PUBLIC ${cme_header_only}
                           PRIVATE ${cme_header_only}/stb)
target_compile_options(cme_tinygltf PRIVATE -w)
add_library(TinyGLTF::TinyGLTF ALIAS cme_tinygltf)
set(TinyGLTF_FOUND TRUE)
