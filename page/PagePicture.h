// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

struct FIBITMAP;

namespace tessavo::page {

// The page picture as a value: its pixels, depth, resolution and the scale still pending on it.
// 24-bit colour (bytes blue, green, red) or 8-bit grey, rows bottom-up (the first row in memory is
// the bottom of the picture), each padded to a multiple of 4 bytes. An empty picture is no page.
//
// Copies are cheap: they share the pixels, which no picture ever changes while another holds
// them (an operation on a shared picture works on a copy of its own). So a copy may be kept as an
// undo step or one page of many, or handed to another thread, and it stays as it was. Each
// picture object itself is used by one thread at a time, as any value.
class PagePicture {
public:
  // No page.
  PagePicture() = default;

  // A copy of `height` rows of `width` pixels of `bitsPerPixel` (8 or 24) bits, the bottom row
  // at `bottomRow` and `pitch` bytes from one row to the next (the row above). Empty when a
  // size is 0 or the memory cannot be had.
  static PagePicture CopyOfRows(const std::uint8_t* bottomRow, int width, int height, int pitch,
                                int bitsPerPixel);
  // The same rows shown without a copy: `keeper` keeps their memory alive for as long as any
  // picture shows it, and nobody may change those rows meanwhile (rows outside them may be
  // written). Operations on the picture work on a copy.
  static PagePicture ViewOfRows(const std::uint8_t* bottomRow, int width, int height, int pitch,
                                int bitsPerPixel, std::shared_ptr<const void> keeper);

  bool Empty() const { return bitmap_ == nullptr; }
  explicit operator bool() const { return !Empty(); }

  // Pixel data (rows bottom-up), or null without a page. Valid while this picture (or a copy)
  // lives and is not changed.
  const std::uint8_t* Bits() const;
  int Width() const;
  int Height() const;
  int BitsPerPixel() const;  // 8 or 24; 0 without a page
  int Pitch() const;         // bytes from one row of Bits() to the next
  std::size_t Bytes() const; // Pitch() x Height()

  // Resolution in dots per metre (as picture files keep it); 0 without a page.
  unsigned DotsPerMetreX() const;
  unsigned DotsPerMetreY() const;
  // Resolution across in dots per inch, rounded; 0 without a page.
  int DotsPerInch() const;
  void SetDotsPerMetre(unsigned x, unsigned y);

  // Scale still to be applied before the first edit or save (1.0 when none): the scanner's
  // lines may come at another pitch than its columns.
  float XScale() const { return xScale_; }
  float YScale() const { return yScale_; }
  void SetPendingScale(float x, float y) {
    xScale_ = x;
    yScale_ = y;
  }

  // --- Operations. Each changes this picture alone. ---
  // Stretches the picture by the pending scale, once; the scales become 1.0. A scale that would
  // make the page less than a pixel or absurdly large leaves no page (traced).
  void ApplyPendingScale();
  // The operations below apply the pending scale first and do nothing without a page.
  void RotateRight(); // clockwise
  void RotateLeft();  // counter-clockwise
  void Flip();        // top to bottom
  void Mirror();      // left to right
  // Keeps columns left..right-1 and rows top..bottom-1 (row 0 at the top). A rectangle outside
  // the picture leaves no page.
  void Trim(int left, int top, int right, int bottom);

  // Whether the two show the very same pixels (a copy not yet changed).
  bool SharesPixelsWith(const PagePicture& other) const { return bitmap_ == other.bitmap_; }

private:
  struct Bitmap;
  friend FIBITMAP* BitmapOf(const PagePicture& picture);
  friend PagePicture Adopt(FIBITMAP* image, std::shared_ptr<const void> keeper);
  void Rotate(double degrees);
  // No copy of this picture holds its pixels (on any thread).
  bool SoleHolder() const;
  // Makes the pixels this picture's alone, copying them when they are shared or shown from
  // memory the picture does not own. False without a page (or without memory for the copy).
  bool Exclusive();

  std::shared_ptr<Bitmap> bitmap_;
  float xScale_ = 1.0f;
  float yScale_ = 1.0f;
};

} // namespace tessavo::page
