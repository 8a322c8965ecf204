// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page controller's own part between the page shown and its document: for the controller's
// source files alone.

#include "page/PageBytes.h"
#include "scan/CScanner_FreeImage.h"
#include "ui/PageController.h"
#include "ui/PageUi.h"

#include <QImage>

#include <algorithm>

namespace tessavo {

namespace page_document {

// Thumbnails are this tall: sharp in the zoomed window's strip, small enough for any document.
inline constexpr int kThumbnailHeight = 160;

} // namespace page_document

// The page shown as the document sees it: the scan controller's page picture, in and out.
class PageController::DocumentBridge final : public ShownPage, public DocumentQuestions {
public:
  explicit DocumentBridge(PageController& page) : page_(page) {}

  document::Document::Encoder Encoder() override {
    if (!page_.scanner_ || page_.scanner_->Page().Empty()) return {};
    // The copy shares the pixels, which no edit of the page shown changes.
    return [picture = page_.scanner_->Page()] { return page::EncodePage(picture); };
  }

  QImage Thumbnail() override {
    if (!page_.scanner_) return {};
    const page::PagePicture& picture = page_.scanner_->Page();
    if (picture.Empty()) return {};
    const QImage::Format format =
        picture.BitsPerPixel() == 8 ? QImage::Format_Grayscale8 : QImage::Format_BGR888;
    // A view of the pixels, copied only in the reduced size; the rows are bottom-up.
    const QImage view(picture.Bits(), picture.Width(), picture.Height(), picture.Pitch(), format);
    const double aspect = static_cast<double>(picture.Width()) * picture.XScale() /
                          (static_cast<double>(picture.Height()) * picture.YScale());
    const int width = std::max(1, static_cast<int>(page_document::kThumbnailHeight * aspect + 0.5));
    return view.scaled(width, page_document::kThumbnailHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .mirrored(false, true);
  }

  bool Show(const std::string& content) override {
    page::PagePicture picture = page::DecodePage(content);
    if (picture.Empty() || !page_.scanner_) return false;
    page_.scanner_->RestorePage(std::move(picture));
    return true;
  }

  void ShowNone() override {
    if (page_.scanner_) page_.scanner_->RestorePage({});
  }

  bool Ask(const QString& question) override { return page_.ui_.AskYesNo(question); }
  void Tell(const QString& text) override { page_.ui_.ShowMessage(text); }

private:
  PageController& page_;
};

} // namespace tessavo
