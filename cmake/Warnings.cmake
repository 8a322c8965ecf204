# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings every target of ours compiles with; third-party headers come in as SYSTEM.
# Warnings are errors in the builds that developers and CI make (the presets turn this on), not in
# a user's or a packager's build: another compiler or optimisation level may warn where ours does
# not, and that must not stop a build of released code.
option(TESSAVO_WERROR "Treat warnings as errors" OFF)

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
