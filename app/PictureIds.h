// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ids of the interface pictures, the same in the program's own resources and in every resource
// module. Each picture is a PNG file; beside picture <id> a resource may hold "<id>@2x", the same
// picture at twice the size for screens with a device pixel ratio of 2.
namespace tessavo::picture_id {

// Window backgrounds, always from the program's own resources: 800 x 600 and 1280 x 960, the
// top 30 rows being the title strip.
inline constexpr int kBackgroundNormal = 1065;
inline constexpr int kBackgroundZoomed = 1040;

// Preview backgrounds (502 x 400 and 982 x 760) and the busy picture drawn over the preview.
inline constexpr int kPreviewNormal = 1081;
inline constexpr int kPreviewZoomed = 1080;
inline constexpr int kBusy = 1112;

// The application icon and the recognition credit shown on the settings dialog's Scan page
// (100 x 72).
inline constexpr int kIcon = 128;
inline constexpr int kCredit = 1303;

// The four pictures of a button: normal, mouse over, pressed, disabled.
struct ButtonPictures {
  int normal;
  int hover;
  int pressed;
  int disabled;
};

inline constexpr ButtonPictures kWord{1105, 1104, 1103, 1135};
inline constexpr ButtonPictures kPrintImage{1096, 1095, 1094, 1132};
inline constexpr ButtonPictures kSaveImage{1115, 1114, 1113, 1138};
inline constexpr ButtonPictures kSaveText{1118, 1117, 1116, 1139};
inline constexpr ButtonPictures kPasteOcrContent{1099, 1098, 1097, 1133};
inline constexpr ButtonPictures kPasteText{1102, 1101, 1100, 1134};
inline constexpr ButtonPictures kSetting{1121, 1120, 1119, 1140};
inline constexpr ButtonPictures kPdf{1087, 1086, 1085, 1129};
inline constexpr ButtonPictures kRotateRight{1111, 1110, 1109, 1137};
inline constexpr ButtonPictures kRotateLeft{1108, 1107, 1106, 1136};
inline constexpr ButtonPictures kMirror{1093, 1092, 1091, 1131};
inline constexpr ButtonPictures kFlip{1090, 1089, 1088, 1130};
inline constexpr ButtonPictures kTrim{1124, 1123, 1122, 1141};
inline constexpr ButtonPictures kDownload{1084, 1083, 1082, 1128};
// The title-strip buttons show one picture except while pressed.
inline constexpr ButtonPictures kExit{1050, 1050, 1058, 1050};
inline constexpr ButtonPictures kZoom{1066, 1066, 1067, 1066};
inline constexpr ButtonPictures kMinimize{1300, 1300, 1301, 1300};
inline constexpr ButtonPictures kHelp{1306, 1306, 1307, 1306};

} // namespace tessavo::picture_id
