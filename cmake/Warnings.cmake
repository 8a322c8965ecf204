# Warnings every target of ours compiles with; third-party headers come in as SYSTEM.
option(TESSAVO_WERROR "Treat warnings as errors" ON)

add_library(tessavo_warnings INTERFACE)
target_compile_options(tessavo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tessavo_warnings INTERFACE -Wduplicated-cond -Wlogical-op)
endif()
if(TESSAVO_WERROR)
  target_compile_options(tessavo_warnings INTERFACE -Werror)
endif()
