#pragma once

#include "app/PictureIds.h"

#include <array>

namespace tessavo {

// Control ids of the main page. The tooltip of each button is the string with its id: the name of
// its command.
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

// One button of the main page: its control id, its name (the caption it carries as its
// accessible name) and its four pictures.
struct PageButton {
  int id;
  const char* name;
  picture_id::ButtonPictures pictures;
};

// The eighteen buttons in their fixed order: the fourteen editing buttons, then the title strip.
inline constexpr std::array<PageButton, 18> kPageButtons{{
    {control_id::kWord, "Word", picture_id::kWord},
    {control_id::kPrintImage, "PrintImage", picture_id::kPrintImage},
    {control_id::kSaveImage, "SaveImage", picture_id::kSaveImage},
    {control_id::kSaveText, "SaveText", picture_id::kSaveText},
    {control_id::kPasteOcrContent, "PasteImage", picture_id::kPasteOcrContent},
    {control_id::kPasteText, "PasteText", picture_id::kPasteText},
    {control_id::kSetting, "Setting", picture_id::kSetting},
    {control_id::kPdf, "PDF", picture_id::kPdf},
    {control_id::kRotateRight, "RotateR", picture_id::kRotateRight},
    {control_id::kRotateLeft, "RotateL", picture_id::kRotateLeft},
    {control_id::kMirror, "Mirror", picture_id::kMirror},
    {control_id::kFlip, "Flip", picture_id::kFlip},
    {control_id::kTrim, "Trim", picture_id::kTrim},
    {control_id::kDownload, "Download", picture_id::kDownload},
    {control_id::kExit, "Exit", picture_id::kExit},
    {control_id::kZoom, "Zoom", picture_id::kZoom},
    {control_id::kMinimize, "Minimize", picture_id::kMinimize},
    {control_id::kHelp, "Help", picture_id::kHelp},
}};

// The buttons each page mode turns on and off.
inline constexpr std::array kOutputButtons{control_id::kWord,     control_id::kPrintImage,
                                           control_id::kSaveImage, control_id::kSaveText,
                                           control_id::kPasteOcrContent, control_id::kPasteText,
                                           control_id::kPdf};
inline constexpr std::array kPictureButtons{control_id::kRotateRight, control_id::kRotateLeft,
                                            control_id::kMirror, control_id::kFlip};

} // namespace tessavo
