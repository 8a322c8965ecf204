# SPDX-License-Identifier: GPL-3.0-or-later
# Finds the FreeImage picture library (Debian: libfreeimage-dev, which ships no CMake or
# pkg-config file of its own).
#
#   FreeImage::FreeImage   imported target: the library, and its header folder for whoever links
#                          it (a system folder, so its headers' warnings stay out of ours)
#   FreeImage_FOUND        whether both were found
#
# Link it PRIVATE to the layer that wraps it: layers above see no FreeImage header.
find_path(FreeImage_INCLUDE_DIR FreeImage.h)
find_library(FreeImage_LIBRARY NAMES freeimage)
mark_as_advanced(FreeImage_INCLUDE_DIR FreeImage_LIBRARY)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FreeImage REQUIRED_VARS FreeImage_LIBRARY FreeImage_INCLUDE_DIR)

if(FreeImage_FOUND AND NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "${FreeImage_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FreeImage_INCLUDE_DIR}")
endif()
