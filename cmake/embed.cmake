# Generates the embedded file table (lh::embedded::files) as an assembly file using .incbin plus
# a small C++ table. The front end is embedded when it has been built (see cmake/frontend.cmake).
enable_language(ASM)
add_executable(lh_embedgen ${CMAKE_SOURCE_DIR}/tools/embedgen.cpp)

set(LH_EMBED_OUT ${CMAKE_BINARY_DIR}/generated/embedded_files)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
file(GLOB LH_EMBED_MIGRATIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/migrations/*.sql)
set(LH_EMBED_ICON ${CMAKE_SOURCE_DIR}/assets/larkhaven.png)

# LH_FRONTEND_STAMP is set by cmake/frontend.cmake when the page is built as part of the build.
set(LH_EMBED_DEPENDS lh_embedgen ${LH_EMBED_MIGRATIONS})
if(EXISTS ${LH_EMBED_ICON})
  list(APPEND LH_EMBED_DEPENDS ${LH_EMBED_ICON})
endif()
include(cmake/frontend.cmake OPTIONAL)
if(LH_FRONTEND_STAMP)
  list(APPEND LH_EMBED_DEPENDS ${LH_FRONTEND_STAMP})
endif()

add_custom_command(
  OUTPUT ${LH_EMBED_OUT}.S ${LH_EMBED_OUT}.cpp
  COMMAND lh_embedgen ${LH_EMBED_OUT}
          migrations=${CMAKE_SOURCE_DIR}/migrations
          icon/larkhaven.png=${LH_EMBED_ICON}
          frontend/dist=${CMAKE_SOURCE_DIR}/frontend/dist
  DEPENDS ${LH_EMBED_DEPENDS}
  COMMENT "Embedding front end, schema files and icon"
  VERBATIM)
add_library(larkhaven_embedded STATIC ${LH_EMBED_OUT}.S ${LH_EMBED_OUT}.cpp)
target_include_directories(larkhaven_embedded PUBLIC ${CMAKE_SOURCE_DIR}/src)
