// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/PictureIds.h"
#include "app/StringIds.h"

#include <array>

namespace tessavo {

// Control ids of the main page. The command name of each button (its tooltip and accessible name)
// is the string with its id.
namespace control_id {
inline constexpr int kBackground = 1011;
inline constexpr int kPreview = 1018;
inline constexpr int kWord = 1016;
inline constexpr int kPrintImage = 57607;
inline constexpr int kSaveImage = 1020;
inline constexpr int kSaveText = 1019;
inline constexpr int kPasteOcrContent = 1026;
inline constexpr int kPasteText = 1025;
inline constexpr int kSetting = 1028;
inline constexpr int kPdf = 1027;
inline constexpr int kRotateRight = 16;
inline constexpr int kRotateLeft = 1030;
inline constexpr int kMirror = 1032;
inline constexpr int kFlip = 1031;
inline constexpr int kTrim = 1034;
inline constexpr int kDownload = 1033;
inline constexpr int kExit = 14;
inline constexpr int kZoom = 15;
inline constexpr int kMinimize = 1302;
inline constexpr int kHelp = 1308;
} // namespace control_id

// One button of the main page: its control id, its object name (fixed, for finding it in the
// widget tree), the string that says what it does and its four pictures.
struct PageButton {
  int id;
  const char* name;
  int description;
  picture_id::ButtonPictures pictures;
};

// The eighteen buttons in their fixed order: the fourteen editing buttons, then the title strip.
inline constexpr std::array<PageButton, 18> kPageButtons{{
    {control_id::kWord, "Word", string_id::kWordDescription, picture_id::kWord},
    {control_id::kPrintImage, "PrintImage", string_id::kPrintImageDescription,
     picture_id::kPrintImage},
    {control_id::kSaveImage, "SaveImage", string_id::kSaveImageDescription, picture_id::kSaveImage},
    {control_id::kSaveText, "SaveText", string_id::kSaveTextDescription, picture_id::kSaveText},
    {control_id::kPasteOcrContent, "PasteImage", string_id::kPasteOcrContentDescription,
     picture_id::kPasteOcrContent},
    {control_id::kPasteText, "PasteText", string_id::kPasteTextDescription, picture_id::kPasteText},
    {control_id::kSetting, "Setting", string_id::kSettingDescription, picture_id::kSetting},
    {control_id::kPdf, "PDF", string_id::kPdfDescription, picture_id::kPdf},
    {control_id::kRotateRight, "RotateR", string_id::kRotateRightDescription,
     picture_id::kRotateRight},
    {control_id::kRotateLeft, "RotateL", string_id::kRotateLeftDescription,
     picture_id::kRotateLeft},
    {control_id::kMirror, "Mirror", string_id::kMirrorDescription, picture_id::kMirror},
    {control_id::kFlip, "Flip", string_id::kFlipDescription, picture_id::kFlip},
    {control_id::kTrim, "Trim", string_id::kTrimDescription, picture_id::kTrim},
    {control_id::kDownload, "Download", string_id::kDownloadDescription, picture_id::kDownload},
    {control_id::kExit, "Exit", string_id::kExitDescription, picture_id::kExit},
    {control_id::kZoom, "Zoom", string_id::kZoomDescription, picture_id::kZoom},
    {control_id::kMinimize, "Minimize", string_id::kMinimizeDescription, picture_id::kMinimize},
    {control_id::kHelp, "Help", string_id::kHelpDescription, picture_id::kHelp},
}};

// The buttons each page mode turns on and off.
inline constexpr std::array kOutputButtons{control_id::kWord,     control_id::kPrintImage,
                                           control_id::kSaveImage, control_id::kSaveText,
                                           control_id::kPasteOcrContent, control_id::kPasteText,
                                           control_id::kPdf};
inline constexpr std::array kPictureButtons{control_id::kRotateRight, control_id::kRotateLeft,
                                            control_id::kMirror, control_id::kFlip};

} // namespace tessavo
