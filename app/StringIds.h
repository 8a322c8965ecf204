#pragma once

#include <array>

// Ids of the interface strings, the same in the program's own resources and in every resource
// module. The English text of each stands beside it.
namespace tessavo::string_id {

// The program's string table: tooltips of the main page (by the number of their button) and the
// texts of the settings dialog.
inline constexpr int kRotateRight = 16;       // "Rotate 90"
inline constexpr int kSystemLanguage = 17;    // "System Language"
inline constexpr int kTabScan = 18;           // "Scan"
inline constexpr int kTabOcr = 19;            // "OCR"
inline constexpr int kOk = 20;                // "OK"
inline constexpr int kCancel = 21;            // "Cancel"
inline constexpr int kScanColor = 23;         // "Scan Color"
inline constexpr int kTabGeneral = 24;        // "General"
inline constexpr int kGray = 25;              // "Gray"
inline constexpr int kColor = 26;             // "Color"
inline constexpr int kSettingCaption = 27;    // "Setting"
inline constexpr int kRecognizeLanguage = 28; // "Recognize Language"
inline constexpr int kRecognize = 1016;       // "Recognize"
inline constexpr int kSaveOcrContent = 1019;  // "Save OCR Content"
inline constexpr int kSaveImage = 1020;       // "Save Image"
inline constexpr int kPasteText = 1025;       // "Paste Text"
inline constexpr int kPasteOcrContent = 1026; // "Paste OCR Content"
inline constexpr int kPdf = 1027;             // "Exit"
inline constexpr int kSetting = 1028;         // "Setting"
inline constexpr int kRotateLeft = 1030;      // "Rotete -90"
inline constexpr int kFlip = 1031;            // "Flip"
inline constexpr int kMirror = 1032;          // "Mirror"
inline constexpr int kDownload = 1033;        // "Download"
inline constexpr int kTrim = 1034;            // "Trim"
inline constexpr int kPrintImage = 57607;     // "Print Image"
// Over the preview while no scanner is found but a removable drive's node was refused: names the
// command that grants access (the same in every language).
inline constexpr int kScannerAccessHint = 2000; // "Tessavo is not allowed to open ..."
// Over the preview while a request has waited long for the scanner.
inline constexpr int kScannerNotAnswering = 2001; // "The scanner is not answering."
// Told once a scan has ended that lost lines on the way (a dropped or narrow block).
inline constexpr int kPartialPage = 2002; // "The scan lost lines on the way: ..."

// Texts of the printing framework. The program's own resources hold them in English only.
inline constexpr int kPrintToFileExtension = 61509; // "prn"
inline constexpr int kPrintToFileName = 61510;      // "Output.prn"
inline constexpr int kPrintToFileFilter =
    61511; // "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||"
inline constexpr int kPrintToFileTitle = 61512;      // "Print to File"
inline constexpr int kCouldNotStartPrintJob = 61702; // "Could not start print job."

inline constexpr std::array kProgramStrings{kRotateRight,
                                            kSystemLanguage,
                                            kTabScan,
                                            kTabOcr,
                                            kOk,
                                            kCancel,
                                            kScanColor,
                                            kTabGeneral,
                                            kGray,
                                            kColor,
                                            kSettingCaption,
                                            kRecognizeLanguage,
                                            kRecognize,
                                            kSaveOcrContent,
                                            kSaveImage,
                                            kPasteText,
                                            kPasteOcrContent,
                                            kPdf,
                                            kSetting,
                                            kRotateLeft,
                                            kFlip,
                                            kMirror,
                                            kDownload,
                                            kTrim,
                                            kPrintImage,
                                            kScannerAccessHint,
                                            kScannerNotAnswering,
                                            kPartialPage};

inline constexpr std::array kFrameworkStrings{kPrintToFileExtension, kPrintToFileName,
                                              kPrintToFileFilter, kPrintToFileTitle,
                                              kCouldNotStartPrintJob};

} // namespace tessavo::string_id
