# SPDX-License-Identifier: GPL-3.0-or-later
# tessavo_ui_preview: the page preview's drawing (QtGui, and the page layer's resampling), kept
# apart so that its tests and benchmark build without the windows.
find_package(Qt6 REQUIRED COMPONENTS Gui)

add_library(tessavo_ui_preview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PreviewPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewPainter.h
)
target_include_directories(tessavo_ui_preview PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessavo_ui_preview PUBLIC Qt6::Gui tessavo_page PRIVATE tessavo_warnings)
