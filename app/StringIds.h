// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

// Ids of the interface strings, the same in the program's own resources and in every resource
// module. The English text of each stands beside it.
namespace tessavo::string_id {

// The program's string table: the command names of the main page's buttons (by the number of
// their button; each button's tooltip and accessible name) and the texts of the settings dialog.
inline constexpr int kExit = 14;              // "Exit"
inline constexpr int kZoom = 15;              // "Zoom"
inline constexpr int kRotateRight = 16;       // "Rotate right"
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
inline constexpr int kRecognize = 1016;       // "Save as Word document"
inline constexpr int kSaveOcrContent = 1019;  // "Save Text"
inline constexpr int kSaveImage = 1020;       // "Save Image"
inline constexpr int kPasteText = 1025;       // "Copy Text"
inline constexpr int kPasteOcrContent = 1026; // "Copy Rich Text"
inline constexpr int kPdf = 1027;             // "Save as PDF"
inline constexpr int kSetting = 1028;         // "Settings"
inline constexpr int kRotateLeft = 1030;      // "Rotate left"
inline constexpr int kFlip = 1031;            // "Flip"
inline constexpr int kMirror = 1032;          // "Mirror"
inline constexpr int kDownload = 1033;        // "Download"
inline constexpr int kTrim = 1034;            // "Trim"
inline constexpr int kMinimize = 1302;        // "Minimize"
inline constexpr int kHelp = 1308;            // "Help"
inline constexpr int kPrintImage = 57607;     // "Print Image"
// Over the preview while no scanner is found but a removable drive's node was refused: names the
// command that grants access (the same in every language).
inline constexpr int kScannerAccessHint = 2000; // "Tessavo is not allowed to open ..."
// Over the preview while a request has waited long for the scanner.
inline constexpr int kScannerNotAnswering = 2001; // "The scanner is not answering."
// Told once a scan has ended that lost lines on the way (a dropped or narrow block).
inline constexpr int kPartialPage = 2002; // "The scan lost lines on the way: ..."
// After a print job the printing system refused at its end (the reason shown beside it).
inline constexpr int kPrintJobRefused = 2010; // "The printing system did not take the print job..."
// After a print job a stopped queue took; %1 is the queue's name.
inline constexpr int kPrintJobHeld = 2011; // "The printer %1 is stopped: the page waits ..."
// After opening a picture file that holds several pages: only the first became the page. %1 is
// the number of pages in the file.
inline constexpr int kOtherPagesNotOpened = 2016; // "Only the first page of this file was ..."
// The strip of the document's pages: where the page shown stands (%1 its number, %2 the count),
// and the names of its two controls.
inline constexpr int kPagePosition = 2040;   // "Page %1 of %2"
inline constexpr int kRemovePage = 2041;     // "Delete page"
inline constexpr int kUndoRemovePage = 2042; // "Undo delete"
// At start, when the last session ended without saving or discarding its pages; %1 the count.
inline constexpr int kRestorePages = 2043;   // "Restore %1 pages from the last session?"
inline constexpr int kRestoreOnePage = 2044; // "Restore the page from the last session?"
// On Exit with pages of a document of many changed since they were last saved; %1 the count.
inline constexpr int kDiscardUnsavedPages = 2045; // "%1 pages have not been saved. Close ..."
// The same when one page alone is not saved; %1 its number in the document.
inline constexpr int kDiscardUnsavedPage = 2050; // "Page %1 has not been saved. Close ..."
// Once, when a page could not be written to the work folder (%1) for the reason %2.
inline constexpr int kPagesOnlyInMemory = 2047; // "The pages cannot be kept in the work folder ..."
// Why a document of many pages was not recognised: page %1 of it could not be read back.
inline constexpr int kPageNotReadBack = 2048; // "Page %1 cannot be read back from the work folder."
// The second type of the PDF save dialog: the same PDF made for long-term archiving (PDF/A-2b).
inline constexpr int kPdfArchivalFilter = 2400; // "PDF/A file for archiving (*.pdf)"

// What each button of the main page does, read out by assistive technology after its name.
inline constexpr int kWordDescription = 2100;            // "Recognizes the text and saves a ..."
inline constexpr int kPrintImageDescription = 2101;      // "Prints the page on one sheet"
inline constexpr int kSaveImageDescription = 2102;       // "Saves the page as a picture"
inline constexpr int kSaveTextDescription = 2103;        // "Recognizes the text and saves it ..."
inline constexpr int kPasteOcrContentDescription = 2104; // "... on the clipboard with its layout"
inline constexpr int kPasteTextDescription = 2105;       // "... on the clipboard as plain text"
inline constexpr int kSettingDescription = 2106;         // "Opens the settings: scan color, ..."
inline constexpr int kPdfDescription = 2107;             // "... and saves a searchable PDF"
inline constexpr int kRotateRightDescription = 2108;     // "Turns the page a quarter turn to ..."
inline constexpr int kRotateLeftDescription = 2109;      // "Turns the page a quarter turn to ..."
inline constexpr int kMirrorDescription = 2110;          // "Mirrors the page left to right"
inline constexpr int kFlipDescription = 2111;            // "Flips the page top to bottom"
inline constexpr int kTrimDescription = 2112;            // "Crops the page to a rectangle you draw"
inline constexpr int kDownloadDescription = 2113;        // "Opens a picture from the scanner's ..."
inline constexpr int kExitDescription = 2114;            // "Closes Tessavo"
inline constexpr int kZoomDescription = 2115;            // "Switches between the normal and ..."
inline constexpr int kMinimizeDescription = 2116;        // "Minimizes the window"
inline constexpr int kHelpDescription = 2117;            // "Opens the quick-start guide"
// Why Zoom is disabled, in its tooltip.
inline constexpr int kZoomDoesNotFit = 2118; // "Zoom unavailable: the large window ..."
// Names for assistive technology of controls that show no text of their own.
inline constexpr int kPreviewName = 2150;                     // "Page preview"
inline constexpr int kRecognitionLanguagesName = 2151;        // "Recognition languages"
inline constexpr int kRecognitionLanguagesDescription = 2152; // "Check up to eight languages ..."

// The page's messages, suggested names and dialog texts. %1, %2 ... are filled in by the program.
inline constexpr int kRecognizeFailed = 2200;       // "Recognize Failed"
inline constexpr int kPasteOcrContentFailed = 2201; // "Paste OCR Content Failed!"
inline constexpr int kAllocateMemoryFailed = 2202;  // "Paste OCR Content Failed! Allocate ..."
inline constexpr int kNoPageToRecognise = 2203;     // "There is no page to recognise."
inline constexpr int kDocumentNotSaved = 2204;      // "The document was not saved: %1."
inline constexpr int kPictureNotSaved = 2205;       // "The picture was not saved: %1."
inline constexpr int kNoPageToSave = 2206;          // "there is no page to save"
inline constexpr int kTextNotCopied = 2207;         // "The text was not put on the clipboard: %1."
inline constexpr int kCannotOpen = 2208;            // "Cannot open %1: %2" (file, reason)
inline constexpr int kReasonLinkLoop = 2209;        // "its symbolic links form a loop."
inline constexpr int kReasonPathNoAccess = 2210;    // "you have no permission to reach it."
inline constexpr int kReasonPathNotAFolder = 2211;  // "a part of its path is not a folder."
inline constexpr int kReasonMissing = 2212;         // "the file does not exist."
inline constexpr int kReasonFolder = 2213;          // "it is a folder, not a picture."
inline constexpr int kReasonNotReadable = 2214;     // "you have no permission to read it."
inline constexpr int kReasonNotAPicture = 2215;     // "it is not a picture Tessavo can read ..."
inline constexpr int kOpenTitle = 2216;             // "Select a file"
inline constexpr int kOpenFilter = 2217;            // "Image Files (%1)" (the patterns)
inline constexpr int kFileFilter = 2218;            // "%1 file (*.%2)" (type, extension)
inline constexpr int kOcrContentName = 2219;        // "OCR Content" (before the time)
inline constexpr int kImageContentName = 2220;      // "Image Content" (before the time)
// Confirmations after a command, shown for a few seconds.
inline constexpr int kSaved = 2221;                // "Saved %1" (the file's name)
inline constexpr int kTextCopied = 2222;           // "Text copied"
inline constexpr int kNothingRecognised = 2223;    // "Nothing recognised on this page"
inline constexpr int kCancelled = 2224;            // "Cancelled: nothing was written."
inline constexpr int kPageChangedMeanwhile = 2225; // "The page changed during recognition: ..."
inline constexpr int kRichTextCopied = 2226;       // "Text copied with its layout"
// The running command's progress: page %1 of %2, %3 percent of it.
inline constexpr int kRecognisingProgress = 2227; // "Recognising page %1 of %2: %3 %"
// While Save Image writes the picture.
inline constexpr int kSavingPicture = 2232; // "Saving the picture …"
// Printing in the background: its progress, and what became of the job.
inline constexpr int kSentToPrinter = 2240;    // "Sent to printer %1"
inline constexpr int kPrintCancelled = 2241;   // "Cancelled: nothing was printed."
inline constexpr int kPrintingProgress = 2242; // "Printing page %1 of %2"
// Reasons of failures in the layers below the window, told in the interface language: a document
// that could not be written, recognition, a picture that could not be opened, a print job.
inline constexpr int kCannotWrite = 2243; // "cannot write %1: %2" (the file, the cause)
inline constexpr int kWriteIsFolder = 2244; // "it is a folder"
inline constexpr int kWriteNoPermission = 2245; // "no permission to write it"
inline constexpr int kWriteFolderMissing = 2246; // "the folder %1 does not exist"
inline constexpr int kWriteNotAFolder = 2247; // "a part of the folder %1 is not a folder"
inline constexpr int kWriteFolderNoPermission = 2248; // "no permission to write in the folder %1"
inline constexpr int kWriteReadOnly = 2249; // "the folder %1 is on a read-only file system"
inline constexpr int kWriteDiskFull = 2250; // "the disk is full"
inline constexpr int kWriteFileTooLarge = 2251; // "the document is larger than the file system allows"
inline constexpr int kWriteNameTooLong = 2252; // "the name is too long"
inline constexpr int kWriteNothingReads = 2253; // "nothing reads from it any more"
inline constexpr int kWriteUnfinished = 2254; // "the document could not be finished"
inline constexpr int kReasonDiskMayBeFull = 2255; // "the disk may be full"
inline constexpr int kReasonMissingModel = 2256; // "a recognition model is not installed: install ... %1"
inline constexpr int kReasonRecogniserFailed = 2257; // "the recogniser failed on this page"
inline constexpr int kReasonCannotRecognise = 2258; // "the page cannot be recognised"
inline constexpr int kReasonNoMemory = 2259; // "there is not enough memory"
inline constexpr int kReasonNotARegularFile = 2260; // "it is not a regular file (a pipe, ...)."
inline constexpr int kReasonCannotOpen = 2261; // "the system would not open it: %1." (its words)
inline constexpr int kReasonNoSuchPage = 2262; // "the file holds no such page."
inline constexpr int kReasonSizeUnknown = 2263; // "its size cannot be checked before it is read."
inline constexpr int kReasonTooLarge = 2264; // "it is larger than a page can be."
inline constexpr int kReasonCutShort = 2265; // "its picture data is missing or cut short ..."
inline constexpr int kPrintNotTaken = 2266; // "the printing system did not take the document"
inline constexpr int kPrinterReportedError = 2267; // "the printer reported an error"
inline constexpr int kNoPrinterChosen = 2268; // "no printer was chosen"
inline constexpr int kPrinterNoNewPage = 2269; // "the printer could not start a new page"
inline constexpr int kOpeningPicture = 2270; // "Opening the picture …"
// The scanner's state beside the page.
inline constexpr int kNoScanner = 2228;    // "No scanner"
inline constexpr int kScannerReady = 2229; // "Scanner ready"
inline constexpr int kScanningLines = 2230; // "Scanning: %1 lines received"
// The settings dialog's About text: version %1, year %2.
inline constexpr int kAboutText = 2231; // "Tessavo %1\n© %2 the Tessavo developers\n..."

// The Scan page's choice to clean hand scans as they end.
inline constexpr int kCleanHandScans = 2701; // "Clean hand scans: crop to the page, straighten, even the lines"

// Joining two scans of one wide page: the page strip's control (its name, by the neighbour it
// joins with), the progress, what came of it, and the offer after a scan that overlaps.
inline constexpr int kJoinWithNext = 2710;      // "Join with the next page"
inline constexpr int kJoinWithPrevious = 2711;  // "Join with the page before"
inline constexpr int kJoiningPages = 2712;      // "Joining pages %1 and %2 …"
inline constexpr int kPagesJoined = 2713;       // "Pages %1 and %2 joined into one"
inline constexpr int kPagesNotJoined = 2714;    // "Pages %1 and %2 cannot be joined: %3"
inline constexpr int kJoinNoOverlap = 2715;     // "they do not overlap. Scan the page's two ..."
inline constexpr int kJoinDepths = 2716;        // "one is in colour and the other in grey. ..."
inline constexpr int kJoinUnusable = 2717;      // "one of them is empty or damaged."
inline constexpr int kJoinCancelled = 2718;     // "Join cancelled: the pages stay as they were."
inline constexpr int kJoinPagesChanged = 2719;  // "The pages changed while they were joined: ..."
inline constexpr int kJoinOffer = 2720;         // "This scan overlaps page %1. Join them?"
inline constexpr int kJoinOfferAction = 2721;   // "Join"
inline constexpr int kJoinUndone = 2722;        // "Join undone: pages %1 and %2 are back as they were"

// Texts of the printing framework. The program's own resources hold them in English only.
inline constexpr int kPrintToFileExtension = 61509; // "prn"
inline constexpr int kPrintToFileName = 61510;      // "Output.prn"
inline constexpr int kPrintToFileFilter =
    61511; // "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||"
inline constexpr int kPrintToFileTitle = 61512;      // "Print to File"
inline constexpr int kCouldNotStartPrintJob = 61702; // "Could not start print job."

inline constexpr std::array kProgramStrings{kExit,
                                            kZoom,
                                            kRotateRight,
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
                                            kMinimize,
                                            kHelp,
                                            kPrintImage,
                                            kScannerAccessHint,
                                            kPrintJobRefused,
                                            kPrintJobHeld,
                                            kWordDescription,
                                            kPrintImageDescription,
                                            kSaveImageDescription,
                                            kSaveTextDescription,
                                            kPasteOcrContentDescription,
                                            kPasteTextDescription,
                                            kSettingDescription,
                                            kPdfDescription,
                                            kRotateRightDescription,
                                            kRotateLeftDescription,
                                            kMirrorDescription,
                                            kFlipDescription,
                                            kTrimDescription,
                                            kDownloadDescription,
                                            kExitDescription,
                                            kZoomDescription,
                                            kMinimizeDescription,
                                            kHelpDescription,
                                            kZoomDoesNotFit,
                                            kPreviewName,
                                            kRecognitionLanguagesName,
                                            kRecognitionLanguagesDescription,
                                            kOtherPagesNotOpened,
                                            kScannerNotAnswering,
                                            kPartialPage,
                                            kRecognizeFailed,
                                            kPasteOcrContentFailed,
                                            kAllocateMemoryFailed,
                                            kNoPageToRecognise,
                                            kDocumentNotSaved,
                                            kPictureNotSaved,
                                            kNoPageToSave,
                                            kTextNotCopied,
                                            kCannotOpen,
                                            kReasonLinkLoop,
                                            kReasonPathNoAccess,
                                            kReasonPathNotAFolder,
                                            kReasonMissing,
                                            kReasonFolder,
                                            kReasonNotReadable,
                                            kReasonNotAPicture,
                                            kOpenTitle,
                                            kOpenFilter,
                                            kFileFilter,
                                            kOcrContentName,
                                            kImageContentName,
                                            kSaved,
                                            kTextCopied,
                                            kNothingRecognised,
                                            kCancelled,
                                            kPageChangedMeanwhile,
                                            kRichTextCopied,
                                            kRecognisingProgress,
                                            kNoScanner,
                                            kScannerReady,
                                            kScanningLines,
                                            kAboutText,
                                            kPdfArchivalFilter,
                                            kSavingPicture,
                                            kCleanHandScans,
                                            kJoinWithNext,
                                            kJoinWithPrevious,
                                            kJoiningPages,
                                            kPagesJoined,
                                            kPagesNotJoined,
                                            kJoinNoOverlap,
                                            kJoinDepths,
                                            kJoinUnusable,
                                            kJoinCancelled,
                                            kJoinPagesChanged,
                                            kJoinOffer,
                                            kJoinOfferAction,
                                            kJoinUndone,
                                            kPagePosition,
                                            kRemovePage,
                                            kUndoRemovePage,
                                            kRestorePages,
                                            kRestoreOnePage,
                                            kDiscardUnsavedPages,
                                            kDiscardUnsavedPage,
                                            kPagesOnlyInMemory,
                                            kPageNotReadBack,
                                            kSentToPrinter,
                                            kPrintCancelled,
                                            kPrintingProgress,
                                            kCannotWrite,
                                            kWriteIsFolder,
                                            kWriteNoPermission,
                                            kWriteFolderMissing,
                                            kWriteNotAFolder,
                                            kWriteFolderNoPermission,
                                            kWriteReadOnly,
                                            kWriteDiskFull,
                                            kWriteFileTooLarge,
                                            kWriteNameTooLong,
                                            kWriteNothingReads,
                                            kWriteUnfinished,
                                            kReasonDiskMayBeFull,
                                            kReasonMissingModel,
                                            kReasonRecogniserFailed,
                                            kReasonCannotRecognise,
                                            kReasonNoMemory,
                                            kReasonNotARegularFile,
                                            kReasonCannotOpen,
                                            kReasonNoSuchPage,
                                            kReasonSizeUnknown,
                                            kReasonTooLarge,
                                            kReasonCutShort,
                                            kPrintNotTaken,
                                            kPrinterReportedError,
                                            kNoPrinterChosen,
                                            kPrinterNoNewPage,
                                            kOpeningPicture};

inline constexpr std::array kFrameworkStrings{kPrintToFileExtension, kPrintToFileName,
                                              kPrintToFileFilter, kPrintToFileTitle,
                                              kCouldNotStartPrintJob};

} // namespace tessavo::string_id
