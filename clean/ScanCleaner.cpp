// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/ScanCleaner.h"

#include "clean/internal/Index.h"
#include "clean/internal/Pictures.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <optional>

namespace tessavo::clean {

namespace {

using internal::Index;
using internal::Offset;
using internal::Table;

using internal::Grey;
using internal::PixPtr;

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

double Median(Table<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The value at fractional index `at` of a row table, held at its ends.
double Interpolate(const std::vector<double>& table, double at) {
  if (table.empty()) return 0;
  if (at <= 0) return table.front();
  const double last = static_cast<double>(table.size() - 1);
  if (at >= last) return table.back();
  const auto i = static_cast<std::size_t>(at);
  const double t = at - static_cast<double>(i);
  return table[i] + (table[i + 1] - table[i]) * t;
}

// Otsu's split of a histogram into a dark and a bright class.
struct Split {
  int threshold = 128;
  double dark = 0;   // mean of the dark class
  double bright = 0; // mean of the bright class
  double darkShare = 0;
};

Split OtsuSplit(const Table<std::uint8_t>& values) {
  std::array<double, 256> histogram{};
  for (std::uint8_t value : values) histogram[value] += 1;
  const double total = static_cast<double>(values.size());
  double sumAll = 0;
  for (std::size_t i = 0; i < 256; ++i) sumAll += static_cast<double>(i) * histogram[i];
  double weight = 0, sum = 0, best = -1;
  Split split;
  for (int t = 0; t < 255; ++t) {
    weight += histogram[Index(t)];
    sum += t * histogram[Index(t)];
    if (weight == 0 || weight == total) continue;
    const double dark = sum / weight, bright = (sumAll - sum) / (total - weight);
    const double between = weight * (total - weight) * (dark - bright) * (dark - bright);
    if (between > best) {
      best = between;
      split = {t + 1, dark, bright, weight / total};
    }
  }
  return split;
}

// The desk's colour, from the scan's outermost cells that are not paper: each channel's range
// there, widened a little. A colour scan only; nullopt when too little desk shows at the border.
struct DeskColour {
  std::array<double, 3> low{}, high{}, middle{};
  bool Holds(const std::uint8_t* bgr, double widen) const {
    for (std::size_t c = 0; c < 3; ++c)
      if (bgr[c] < low[c] - widen || bgr[c] > high[c] + widen) return false;
    return true;
  }
  // How far a colour lies from the desk's: 0 on the desk, growing linearly as paper covers it.
  double Distance(const std::uint8_t* bgr) const {
    return (std::abs(bgr[0] - middle[0]) + std::abs(bgr[1] - middle[1]) +
            std::abs(bgr[2] - middle[2])) /
           3;
  }
};

std::optional<DeskColour> FindDeskColour(const Table<std::uint8_t>& cells,
                                         const Table<std::uint8_t>& closed, int rw, int rh,
                                         int threshold) {
  std::array<Table<std::uint8_t>, 3> channels;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      if (x != 0 && y != 0 && x != rw - 1 && y != rh - 1) continue;
      const std::size_t i = Offset(y, rw, x);
      if (closed[i] >= threshold) continue;
      for (std::size_t c = 0; c < 3; ++c) channels[c].push_back(cells[i * 3 + c]);
    }
  if (channels[0].size() < 8) return std::nullopt;
  DeskColour desk;
  for (std::size_t c = 0; c < 3; ++c) {
    Table<std::uint8_t>& values = channels[c];
    std::sort(values.begin(), values.end());
    desk.low[c] = values[values.size() / 50];
    desk.high[c] = values[values.size() - 1 - values.size() / 50];
    desk.middle[c] = values[values.size() / 2];
  }
  return desk;
}

// The paper of the page at reduced scale: the largest bright region, its holes filled.
// `desk` (empty: every cell) tells the cells whose colour is the desk's: only through those does
// the outside reach in, so that print as dark as the desk at the paper's edge (a letterhead's
// band between the desk above and the text) stays the page's.
Table<std::uint8_t> PaperMask(const Table<std::uint8_t>& closed, int width, int height,
                              int threshold, const Table<std::uint8_t>& desk) {
  const auto deskLike = [&](std::size_t i) { return desk.empty() || desk[i] != 0; };
  const std::size_t size = closed.size();
  Table<int> label(size, 0);
  Table<std::size_t> stack;
  int best = 0, bestCount = 0, next = 0;
  for (std::size_t start = 0; start < size; ++start) {
    if (closed[start] < threshold || label[start] != 0) continue;
    ++next;
    int count = 0;
    stack.push_back(start);
    label[start] = next;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      ++count;
      const int x = static_cast<int>(i % Index(width)), y = static_cast<int>(i / Index(width));
      const auto visit = [&](int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) return;
        const std::size_t j = Offset(ny, width, nx);
        if (label[j] == 0 && closed[j] >= threshold) {
          label[j] = next;
          stack.push_back(j);
        }
      };
      visit(x - 1, y);
      visit(x + 1, y);
      visit(x, y - 1);
      visit(x, y + 1);
    }
    if (count > bestCount) {
      bestCount = count;
      best = next;
    }
  }
  // Whatever the outside cannot reach without crossing the paper is a hole in it (a photo, a
  // dark heading) and belongs to the page.
  Table<std::uint8_t> outside(size, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (x != 0 && y != 0 && x != width - 1 && y != height - 1) continue;
      const std::size_t i = Offset(y, width, x);
      if (label[i] != best && !outside[i] && deskLike(i)) {
        outside[i] = 1;
        stack.push_back(i);
      }
    }
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    const int x = static_cast<int>(i % Index(width)), y = static_cast<int>(i / Index(width));
    const auto visit = [&](int nx, int ny) {
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) return;
      const std::size_t j = Offset(ny, width, nx);
      if (!outside[j] && label[j] != best && deskLike(j)) {
        outside[j] = 1;
        stack.push_back(j);
      }
    };
    visit(x - 1, y);
    visit(x + 1, y);
    visit(x, y - 1);
    visit(x, y + 1);
  }
  Table<std::uint8_t> mask(size);
  for (std::size_t i = 0; i < size; ++i) mask[i] = outside[i] ? 0 : 1;
  return mask;
}

// Where along a line of grey values the desk gives way to paper: the crossing of `level` nearest
// to `guess` within `reach`, to a fraction of a pixel; nullopt when there is none.
template <typename At>
std::optional<double> EdgeCrossing(At at, int count, double guess, int reach, double level,
                                   bool rising) {
  std::optional<double> found;
  double nearest = reach + 1.0;
  const int from = std::max(1, static_cast<int>(guess) - reach);
  const int to = std::min(count - 1, static_cast<int>(guess) + reach);
  for (int i = from; i <= to; ++i) {
    const double a = at(i - 1), b = at(i);
    const bool crosses = rising ? (a < level && b >= level) : (a >= level && b < level);
    if (!crosses) continue;
    const double where = (i - 1) + (level - a) / (b - a);
    if (std::abs(where - guess) < nearest) {
      nearest = std::abs(where - guess);
      found = where;
    }
  }
  return found;
}

// Fills the gaps of a row table between the known rows, smooths it over `radius` rows, and
// carries it on in a straight line beyond the first and last known rows.
Table<double> FillAndSmooth(const Table<std::optional<double>>& table, int radius) {
  const int n = static_cast<int>(table.size());
  Table<double> filled(table.size(), 0);
  int firstKnown = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (table[i]) {
      if (firstKnown < 0) firstKnown = i;
      for (int j = last + 1; j < i; ++j)
        if (last >= 0) filled[j] = *table[last] + (*table[i] - *table[last]) * (j - last) / (i - last);
      filled[i] = *table[i];
      last = i;
    }
  if (firstKnown < 0) return filled;
  Table<double> prefix(table.size() + 1, 0);
  for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + filled[i];
  Table<double> smooth(table.size(), 0);
  for (int i = firstKnown; i <= last; ++i) {
    const int reach = std::min({radius, i - firstKnown, last - i});
    smooth[i] = (prefix[i + reach + 1] - prefix[i - reach]) / (2 * reach + 1);
  }
  const int run = std::min(40, last - firstKnown);
  const double headSlope = run > 0 ? (smooth[firstKnown + run] - smooth[firstKnown]) / run : 0;
  const double tailSlope = run > 0 ? (smooth[last] - smooth[last - run]) / run : 0;
  for (int i = 0; i < firstKnown; ++i) smooth[i] = smooth[firstKnown] + headSlope * (i - firstKnown);
  for (int i = last + 1; i < n; ++i) smooth[i] = smooth[last] + tailSlope * (i - last);
  return smooth;
}

// The tilt of text lines in rows [top, bottom) and columns [left, right) of the scan, where the
// ink mask says there is ink, in radians in the hand's sense; nullopt when the lines do not show.
std::optional<double> TextTilt(const Table<std::uint8_t>& ink, int width, int left,
                               int right, int top, int bottom) {
  const int w = right - left, h = bottom - top;
  if (w < 32 || h < 32) return std::nullopt;
  PixPtr pix(pixCreate(w, h, 1));
  if (!pix) return std::nullopt;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  int inked = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = ink.data() + Offset(top + y, width, left);
    l_uint32* line = data + Offset(y, wpl, 0);
    for (int x = 0; x < w; ++x)
      if (row[x]) {
        SET_DATA_BIT(line, x);
        ++inked;
      }
  }
  if (inked < w * h / 400) return std::nullopt;
  // Reduced first for speed on large pages; small ones keep every pixel for precision.
  const int sweep = w > 1600 ? 4 : w > 800 ? 2 : 1;
  const int search = w > 1600 ? 2 : 1;
  l_float32 angle = 0, confidence = 0;
  if (pixFindSkewSweepAndSearch(pix.get(), &angle, &confidence, sweep, search, 7.0f, 0.5f,
                                0.01f) != 0)
    return std::nullopt;
  if (confidence < 2.5f) return std::nullopt;
  return static_cast<double>(angle) / kDegreesPerRadian;
}

// The ink pixels of each scan row, for the measures that look at the ink alone (a page is mostly
// paper, and they run many times).
struct InkList {
  Table<std::size_t> rowStart; // row y's columns are columns[rowStart[y]] to [rowStart[y + 1])
  Table<int> columns;

  InkList(const Table<std::uint8_t>& ink, int width, int height) : rowStart(height + 1, 0) {
    for (int y = 0; y < height; ++y) {
      rowStart[y] = columns.size();
      const std::uint8_t* row = ink.data() + Offset(y, width, 0);
      for (int x = 0; x < width; ++x)
        if (row[x]) columns.push_back(x);
    }
    rowStart[height] = columns.size();
  }
  template <typename Visit> void Row(int y, Visit visit, std::size_t step = 1) const {
    for (std::size_t i = rowStart[y]; i < rowStart[y + 1]; i += step) visit(columns[i]);
  }
  std::size_t Count(int top, int bottom) const { return rowStart[bottom] - rowStart[top]; }
};

// The ink of a band of text lines, as the current tilt places it: each sample's scan row and
// its lever along the sensor, split by the tilt's sine and cosine so that a turn is quick to try.
// The band is cut along the tilted lines, not along scan rows: lines cut by a scan row leave
// wedges of ink whose horizontal edge pulls the measure towards no tilt (the taller the lines'
// dense band, as with Chinese characters, the more). The ink is weighted down towards the band's
// top and bottom, so that half-overlapping bands together weigh every line alike.
struct BandInk {
  Table<double> row, along, across, weight; // v = row + along cos(turn) + across sin(turn)
  double from = 0;                          // the profile's first row
  std::size_t bins = 0;                     // and its length, room for every turn tried
};

BandInk GatherBand(const InkList& ink, int left, int right, int from, int to, double column,
                   const Table<double>& tilt) {
  BandInk band;
  const int rows = static_cast<int>(tilt.size());
  double steepest = 0;
  for (int y = std::max(0, from); y < std::min(rows, to); ++y)
    steepest = std::max(steepest, std::abs(std::sin(tilt[y])));
  const double lever = std::max(std::abs(left - column), std::abs(right - column));
  const int reach = static_cast<int>(std::ceil(steepest * lever * 1.5)) + 2;
  const int top = std::max(0, from - reach), bottom = std::min(rows, to + reach);
  // Some ten thousand ink pixels tell a band's tilt as well as all of a large page's do.
  const std::size_t step = std::max<std::size_t>(1, ink.Count(top, bottom) / 12000);
  const double span = to - from;
  for (int y = top; y < bottom; ++y) {
    const double s = std::sin(tilt[y]), c = std::cos(tilt[y]);
    ink.Row(
        y,
        [&](int x) {
          const double lean = x - column;
          const double at = (y + lean * s - from) / span;
          if (at <= 0 || at >= 1) return;
          const double taper = std::sin(std::numbers::pi * at);
          band.row.push_back(y);
          band.along.push_back(lean * s);
          band.across.push_back(lean * c);
          band.weight.push_back(taper * taper);
        },
        step);
  }
  // A turn of up to two degrees moves the ends of the sensor this far.
  const int turned = static_cast<int>(std::ceil(lever * 0.035)) + 4;
  band.from = from - reach - turned;
  band.bins = static_cast<std::size_t>(to + reach + turned - (from - reach - turned));
  return band;
}

// How sharply the band's text lines stand out when turned by `turn` from the current tilt: the
// sum of squares of the ink along the lines so tilted.
double Sharpness(const BandInk& band, double turn) {
  Table<double> profile(band.bins, 0);
  const double c = std::cos(turn), s = std::sin(turn);
  for (std::size_t i = 0; i < band.row.size(); ++i) {
    const double v = band.row[i] + band.along[i] * c + band.across[i] * s - band.from;
    const auto bin = static_cast<long>(std::floor(v));
    if (bin >= 0 && bin + 1 < static_cast<long>(band.bins)) {
      const double t = v - static_cast<double>(bin);
      profile[bin] += band.weight[i] * (1 - t);
      profile[bin + 1] += band.weight[i] * t;
    }
  }
  double sum = 0;
  for (double value : profile) sum += value * value;
  return sum;
}

// The rows between which text lines told the tilt.
struct TextRows {
  double head = 0, tail = 0;
};

// Sharpens the tilt of each band of a few text lines: the turn, within a degree or so, that
// makes its lines stand out most. Follows a drifting or bowed pass, which one angle for the
// whole page cannot. A band with little text (the end of the last line at its edge) is left out.
// Beyond the first and last bands of text the pass goes on turning as it did between them; nullopt
// when no band holds text.
std::optional<TextRows> RefineTilt(const InkList& ink, int left, int right, int top, int bottom,
                                   double column, Table<double>& tilt, double lineStep) {
  const int span = bottom - top;
  const int bandHeight = std::max({static_cast<int>(lineStep * 3), 48, span / 12});
  if (span < bandHeight) return std::nullopt;
  const int bands = std::max(1, static_cast<int>(std::lround(2.0 * span / bandHeight)) - 1);
  struct Turn {
    double row, turn, ink; // the band's middle, its turn, and how much text it holds
  };
  Table<Turn> turns;
  for (int k = 0; k < bands; ++k) {
    const int from = bands == 1 ? top : top + k * (span - bandHeight) / (bands - 1);
    const int to = std::min(bottom, from + bandHeight);
    const BandInk band = GatherBand(ink, left, right, from, to, column, tilt);
    // Coarse over a degree and more either way, then fine around the best.
    const auto bestOf = [&](double centre, double stride, int reach, double& score) {
      Table<double> scores;
      for (int i = -reach; i <= reach; ++i) scores.push_back(Sharpness(band, centre + i * stride));
      const auto best = static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
      score = scores[best];
      double found = centre + (best - reach) * stride;
      if (best > 0 && best < 2 * reach) {
        const double a = scores[best - 1], b = scores[best], c = scores[best + 1];
        const double curve = a - 2 * b + c;
        if (curve < 0) found += stride * std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
      }
      return found;
    };
    double score = 0;
    const double coarse = bestOf(0, 0.2 / kDegreesPerRadian, 6, score);
    if (score <= 0) continue;
    const double fine = bestOf(coarse, 0.04 / kDegreesPerRadian, 5, score);
    // Lines of sharp-edged dense bands (Chinese characters) peak in a point, not a curve, that
    // the fitted curve finds only to a fraction of its step.
    const double turn = bestOf(fine, 0.01 / kDegreesPerRadian, 3, score);
    double weight = 0;
    for (double w : band.weight) weight += w;
    turns.push_back({(from + to) / 2.0, turn, weight});
  }
  if (turns.empty()) return std::nullopt;
  {
    // A band with less than half of a usual band's text (a line at its edge) tells little.
    Table<double> inks;
    for (const Turn& t : turns) inks.push_back(t.ink);
    const double usual = Median(inks);
    std::erase_if(turns, [&](const Turn& t) { return t.ink < usual * 0.5; });
  }
  Table<double> turned = tilt;
  for (int y = 0; y < static_cast<int>(tilt.size()); ++y) {
    double turn = turns.front().turn;
    if (y >= turns.back().row) {
      turn = turns.back().turn;
    } else if (y > turns.front().row) {
      std::size_t k = 1;
      while (turns[k].row < y) ++k;
      const double t = (y - turns[k - 1].row) / (turns[k].row - turns[k - 1].row);
      turn = turns[k - 1].turn + (turns[k].turn - turns[k - 1].turn) * t;
    }
    turned[y] = tilt[y] + turn;
  }
  const double head = turns.front().row, tail = turns.back().row;
  if (turns.size() >= 2) {
    const double most = 1.0 / kDegreesPerRadian;
    const auto slopeOf = [&](std::size_t a, std::size_t b) {
      return (turned[static_cast<long>(turns[b].row)] - turned[static_cast<long>(turns[a].row)]) /
             (turns[b].row - turns[a].row);
    };
    const double headSlope = slopeOf(0, 1), tailSlope = slopeOf(turns.size() - 2, turns.size() - 1);
    const double headAt = turned[static_cast<long>(head)], tailAt = turned[static_cast<long>(tail)];
    for (int y = 0; y < static_cast<int>(tilt.size()); ++y) {
      if (y < head) {
        turned[y] = headAt + std::clamp(headSlope * (y - head), -most, most);
      } else if (y > tail) {
        turned[y] = tailAt + std::clamp(tailSlope * (y - tail), -most, most);
      }
    }
  }
  tilt = std::move(turned);
  return TextRows{head, tail};
}

// A straight page edge across the scan (the top or bottom of the paper): its tilt, and the scan
// row where it crosses the page's middle.
struct EdgeTilt {
  double row = 0, tilt = 0;
};

// The edge through crossings (x, y), a line fitted twice: the second time without the crossings
// far off the first (a corner where the side edge was met, a speck on the desk). nullopt when too
// few crossings, over too short a stretch, tell it.
std::optional<EdgeTilt> FitEdge(const Table<std::pair<double, double>>& points, double spanNeeded) {
  Table<std::pair<double, double>> kept = points;
  double slope = 0, at = 0, middle = 0;
  for (int round = 0; round < 3; ++round) {
    if (kept.size() < 16) return std::nullopt;
    double sx = 0, sy = 0;
    for (const auto& [x, y] : kept) sx += x, sy += y;
    const double n = static_cast<double>(kept.size());
    middle = sx / n, at = sy / n;
    double sxx = 0, sxy = 0, least = kept.front().first, most = least;
    for (const auto& [x, y] : kept) {
      sxx += (x - middle) * (x - middle);
      sxy += (x - middle) * (y - at);
      least = std::min(least, x), most = std::max(most, x);
    }
    if (most - least < spanNeeded || sxx <= 0) return std::nullopt;
    slope = sxy / sxx;
    if (round == 2) break;
    Table<double> off;
    for (const auto& [x, y] : kept) off.push_back(std::abs(y - at - slope * (x - middle)));
    const double limit = std::max(0.75, 3 * Median(off));
    std::erase_if(kept, [&](const auto& p) {
      return std::abs(p.second - at - slope * (p.first - middle)) > limit;
    });
  }
  // Along a page row v = y + (x - column) sin(tilt) stays the same.
  if (std::abs(slope) > 0.2) return std::nullopt;
  return EdgeTilt{at, std::asin(-slope)};
}

// Between the page's top edge and its first text lines, and between its last lines and its bottom
// edge, the tilt turns from what the text showed to what the edge shows, and beyond an edge it is
// the edge's: blank paper tells nothing, and a tilt carried on from the text would cut the page's
// edge aslant, leaving desk in one corner and taking paper in the other.
void AnchorToEdges(Table<double>& tilt, std::optional<TextRows> text, std::optional<EdgeTilt> top,
                   std::optional<EdgeTilt> bottom) {
  const int rows = static_cast<int>(tilt.size());
  const auto clampRow = [&](double row) {
    return std::clamp(static_cast<int>(std::lround(row)), 0, rows - 1);
  };
  const auto blend = [&](int from, double fromTilt, int to, double toTilt) {
    for (int y = std::max(0, from); y <= std::min(rows - 1, to); ++y)
      tilt[y] = to > from ? fromTilt + (toTilt - fromTilt) * (y - from) / (to - from) : fromTilt;
  };
  if (!text && top && bottom && bottom->row > top->row) {
    blend(clampRow(top->row), top->tilt, clampRow(bottom->row), bottom->tilt);
  } else if (!text) {
    return;
  }
  if (top && (!text || top->row < text->head)) {
    const int edge = clampRow(top->row);
    if (text) blend(edge, top->tilt, clampRow(text->head), tilt[clampRow(text->head)]);
    for (int y = 0; y < edge; ++y) tilt[y] = top->tilt;
  }
  if (bottom && (!text || bottom->row > text->tail)) {
    const int edge = clampRow(bottom->row);
    if (text) blend(clampRow(text->tail), tilt[clampRow(text->tail)], edge, bottom->tilt);
    for (int y = edge + 1; y < rows; ++y) tilt[y] = bottom->tilt;
  }
}

// The rows where text lines stand along the page: the foot of each line's dense band (where the
// ink falls below half the level of the dense rows), to a fraction of a row. Lines set close
// touch each other with their ascenders and descenders, but their dense bands stay apart. The
// foot is the baseline of Latin text and the foot of Chinese characters; the band's middle would
// move with a line's capitals and its head with accents and umlauts' dots, and descenders are too
// thin to reach the level. A band split by a row of thin strokes (many a Chinese character has
// one, a line of capitals may) is one line again, and a band too narrow to be a line's (a stroke
// standing out) is none: either would be taken for a line out of place and "evened" away.
Table<double> LineFeet(const Table<double>& profile) {
  Table<double> feet;
  if (profile.empty()) return feet;
  Table<double> sorted(profile.begin(), profile.end());
  std::sort(sorted.begin(), sorted.end());
  const double high = sorted[sorted.size() * 9 / 10];
  if (high <= 0) return feet;
  const double level = high * 0.5;
  Table<std::pair<double, double>> bands; // rise and fall
  std::size_t i = 1;
  while (i < profile.size()) {
    if (profile[i] < level) {
      ++i;
      continue;
    }
    // A band that starts at the first row (a letterhead at the page's top) rises there.
    const double rise =
        static_cast<double>(i - 1) +
        (profile[i - 1] >= level ? 0.0 : (level - profile[i - 1]) / (profile[i] - profile[i - 1]));
    while (i < profile.size() && profile[i] >= level) ++i;
    if (i == profile.size()) break;
    const double fall = static_cast<double>(i - 1) + (profile[i - 1] - level) / (profile[i - 1] - profile[i]);
    bands.emplace_back(rise, fall);
  }
  if (bands.empty()) return feet;
  Table<double> heights;
  for (const auto& [rise, fall] : bands) heights.push_back(fall - rise);
  const double height = Median(heights);
  Table<std::pair<double, double>> lines;
  for (const auto& band : bands) {
    if (!lines.empty() && band.first - lines.back().second < height * 0.5)
      lines.back().second = band.second;
    else
      lines.push_back(band);
  }
  // Each line's foot at half its own dense level: a short line has less ink in each row than a
  // full one, and would cross the page's level higher up.
  for (const auto& [rise, fall] : lines) {
    if (fall - rise < height * 0.5) continue;
    Table<double> dense(profile.begin() + static_cast<std::ptrdiff_t>(std::ceil(rise)),
                        profile.begin() + static_cast<std::ptrdiff_t>(std::floor(fall)) + 1);
    const double own = Median(dense) * 0.5;
    auto at = static_cast<std::size_t>(std::ceil(fall)); // the first row below the page's level
    const auto top = static_cast<std::size_t>(std::ceil(rise));
    while (at + 1 < profile.size() && profile[at] >= own) ++at;
    while (at > top + 1 && profile[at - 1] < own) --at;
    const double a = profile[at - 1], b = profile[at];
    feet.push_back(static_cast<double>(at - 1) +
                   (a > b ? std::clamp((a - own) / (a - b), 0.0, 1.0) : 0.0));
  }
  return feet;
}

// A map of page rows that spaces each run of regular text lines evenly over the run's own span,
// so the hand's speed is evened out where the page shows what it should have been. Knots (from,
// to); empty when nothing needs moving.
Table<std::pair<double, double>> EvenSpacing(const Table<double>& lines, int& evened) {
  evened = 0;
  Table<std::pair<double, double>> knots;
  if (lines.size() < 4) return knots;
  Table<double> gaps;
  for (std::size_t i = 1; i < lines.size(); ++i) gaps.push_back(lines[i] - lines[i - 1]);
  const double typical = Median(gaps);
  std::size_t i = 0;
  double moved = 0;
  while (i < gaps.size()) {
    std::size_t j = i;
    while (j < gaps.size() && gaps[j] > typical * 0.7 && gaps[j] < typical * 1.3) ++j;
    if (j - i >= 3) {
      const double first = lines[i], last = lines[j];
      const double step = (last - first) / static_cast<double>(j - i);
      for (std::size_t k = i; k <= j; ++k) {
        const double to = first + step * static_cast<double>(k - i);
        knots.emplace_back(lines[k], to);
        moved = std::max(moved, std::abs(to - lines[k]));
      }
      evened += static_cast<int>(j - i + 1);
    }
    i = std::max(j, i + 1);
  }
  if (moved < 0.1) {
    knots.clear();
    evened = 0;
    return knots;
  }
  // The first line stands above its foot, and the last one's descenders below: the hand's speed
  // over the lines' first and last gaps goes on for a line beyond them, and the page beyond
  // that (its margins) moves with them.
  const auto beyond = [&](std::pair<double, double> end, std::pair<double, double> next) {
    const double slope = (end.second - next.second) / (end.first - next.first);
    const double reach = end.first > next.first ? typical : -typical;
    return std::pair{end.first + reach, end.second + reach * slope};
  };
  knots.insert(knots.begin(), beyond(knots[0], knots[1]));
  knots.push_back(beyond(knots.back(), knots[knots.size() - 2]));
  return knots;
}

double ApplyKnots(const Table<std::pair<double, double>>& knots, double v) {
  if (knots.empty()) return v;
  if (v <= knots.front().first) return v - knots.front().first + knots.front().second;
  if (v >= knots.back().first) return v - knots.back().first + knots.back().second;
  const auto after = std::upper_bound(knots.begin(), knots.end(), v,
                                      [](double value, const auto& knot) { return value < knot.first; });
  const auto before = after - 1;
  const double span = after->first - before->first;
  if (span <= 0) return before->second;
  return before->second + (after->second - before->second) * (v - before->first) / span;
}

// The outermost pixels of a side cut against the desk lie within half a pixel of the paper's
// edge, and the scan pixels they are drawn from partly show the desk: where such a pixel is nearer
// the desk (in colour, else darker) than the one inside it, it takes that one's value. Print that
// reaches the edge (a coloured band, a photo) is as far from the desk inside as at the edge, and
// stays.
void LightenCutEdges(Raster& page, const std::optional<DeskColour>& desk, bool left, bool right,
                     bool top, bool bottom) {
  if (page.width < 3 || page.height < 3) return;
  const auto channels = static_cast<std::uint32_t>(page.Channels());
  const auto paper = [&](const std::uint8_t* p) {
    if (desk) return desk->Distance(p);
    return channels == 3 ? (p[0] + p[1] + p[2]) / 3.0 : p[0];
  };
  const auto mend = [&](std::uint8_t* edge, const std::uint8_t* inside) {
    if (paper(edge) + 4 < paper(inside)) std::copy(inside, inside + channels, edge);
  };
  const std::uint32_t w = page.width, h = page.height;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* row = page.Row(y);
    if (left) mend(row, row + channels);
    if (right) mend(row + (w - 1) * channels, row + (w - 2) * channels);
  }
  for (std::uint32_t x = 0; x < w; ++x) {
    if (top) mend(page.Row(0) + x * channels, page.Row(1) + x * channels);
    if (bottom) mend(page.Row(h - 1) + x * channels, page.Row(h - 2) + x * channels);
  }
}

} // namespace

std::pair<double, double> PageGeometry::PageAt(double x, double y) const {
  const double tilt = Interpolate(angle, y);
  return {Interpolate(u, y) + (x - column) * std::cos(tilt),
          Interpolate(v, y) + (x - column) * std::sin(tilt)};
}

std::pair<double, double> PageGeometry::ScanAt(double pu, double pv) const {
  double row = -1;
  return ScanAt(pu, pv, row);
}

std::pair<double, double> PageGeometry::ScanAt(double pu, double pv, double& row) const {
  if (v.empty()) return {pu, pv};
  // v grows with the row: the scan row whose sensor line passes a page row is found from the
  // hint by walking, else by halving; then the column and row are refined together, as the tilt
  // moves the row along the line.
  const std::size_t last = v.size() - 1;
  const auto rowOf = [&](double target) {
    if (target <= v.front()) return 0.0;
    if (target >= v.back()) return static_cast<double>(last);
    std::size_t i = 0;
    if (row >= 0 && row <= static_cast<double>(last)) {
      i = std::min(static_cast<std::size_t>(row), last - 1);
      int walked = 0;
      while (i > 0 && v[i] > target && ++walked < 64) --i;
      while (i + 1 < last && v[i + 1] <= target && ++walked < 64) ++i;
      if (walked >= 64) i = static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), target) - v.begin()) - 1;
    } else {
      i = static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), target) - v.begin()) - 1;
    }
    const double span = v[i + 1] - v[i];
    return static_cast<double>(i) + (span > 0 ? (target - v[i]) / span : 0.0);
  };
  double y = rowOf(pv), x = column;
  for (int round = 0; round < 4; ++round) {
    const double tilt = Interpolate(angle, y);
    x = column + (pu - Interpolate(u, y)) / std::cos(tilt);
    const double before = y;
    y = rowOf(pv - (x - column) * std::sin(tilt));
    if (std::abs(y - before) < 1e-4) break;
  }
  row = y;
  return {x, y};
}

bool PageGeometry::OnPage(double x, double y) const {
  const auto [pu, pv] = PageAt(x, y);
  return pu >= -0.5 && pv >= -0.5 && pu <= width - 0.5 && pv <= height - 0.5;
}

CleanResult CleanScan(const Raster& scan) {
  CleanResult result;
  result.page = scan;
  if (!scan.Valid() || scan.width < 16 || scan.height < 16) return result;
  const int width = static_cast<int>(scan.width), height = static_cast<int>(scan.height);
  const Table<std::uint8_t> grey = Grey(scan);

  // The paper against the desk, at reduced scale: the brightest of each block and a closing
  // take the text away, so that only paper and desk are left to tell apart.
  const int factor = std::min(width, height) >= 1200 ? 4 : 2;
  const int rw = width / factor, rh = height / factor;
  if (rw < 8 || rh < 8) return result;
  Table<std::uint8_t> closed = internal::ClosedMaximum(grey, width, height, factor);
  const Split split = OtsuSplit(closed);
  if (split.bright - split.dark < 40 || split.bright < 120 || split.darkShare < 0.002)
    return result; // no desk to be told from the paper: the scan is taken as a page already
  // The desk's colour, for a colour scan: print as dark as the desk is told from it by colour.
  std::optional<DeskColour> deskColour;
  Table<std::uint8_t> deskCells;
  if (scan.Channels() == 3) {
    // Only what is not paper can be desk.
    Table<std::uint8_t> cells(Offset(rh, rw, 0) * 3, 255);
    for (int r = 0; r < rh; ++r)
      for (int c = 0; c < rw; ++c) {
        if (closed[Offset(r, rw, c)] >= split.threshold) continue;
        std::array<int, 3> sum{};
        for (int dy = 0; dy < factor; ++dy) {
          const std::uint8_t* p =
              scan.Row(static_cast<std::uint32_t>(r * factor + dy)) + Offset(0, 0, c * factor * 3);
          for (int dx = 0; dx < factor; ++dx)
            for (std::size_t k = 0; k < 3; ++k) sum[k] += p[Offset(dx, 3, static_cast<long>(k))];
        }
        for (std::size_t k = 0; k < 3; ++k)
          cells[Offset(r, rw, c) * 3 + k] = static_cast<std::uint8_t>(sum[k] / (factor * factor));
      }
    deskColour = FindDeskColour(cells, closed, rw, rh, split.threshold);
    if (deskColour) {
      deskCells.assign(Offset(rh, rw, 0), 0);
      for (std::size_t i = 0; i < deskCells.size(); ++i)
        deskCells[i] = deskColour->Holds(&cells[i * 3], 16);
    }
  }
  // The paper's rows: where each begins and ends, and those wide enough to be the page's.
  struct Rows {
    Table<int> first, last, page;
    int widest = 0;
  };
  const auto rowsOf = [&](const Table<std::uint8_t>& paper) {
    Rows rows{Table<int>(rh, -1), Table<int>(rh, -1), {}, 0};
    for (int r = 0; r < rh; ++r) {
      const std::uint8_t* row = paper.data() + Offset(r, rw, 0);
      for (int x = 0; x < rw; ++x)
        if (row[x]) {
          if (rows.first[r] < 0) rows.first[r] = x;
          rows.last[r] = x;
        }
      if (rows.first[r] >= 0) rows.widest = std::max(rows.widest, rows.last[r] - rows.first[r] + 1);
    }
    for (int r = 0; r < rh; ++r)
      if (rows.first[r] >= 0 && rows.last[r] - rows.first[r] + 1 >= rows.widest * 3 / 10)
        rows.page.push_back(r);
    return rows;
  };
  // A hand pass runs over the page: the paper fills most of the scan, the desk only its edges.
  // A lighter patch on a darker picture (a disc on a coloured ground, a window in a photo) is
  // no page. The bright paper alone tells: print of another colour than the desk's belongs to
  // the page only once there is a page.
  constexpr double kLeastPaperShare = 0.3;
  const auto fillsTheScan = [&](const Rows& rows) {
    return rows.page.size() >= 4 &&
           static_cast<double>(rows.widest) * static_cast<double>(rows.page.size()) >=
               kLeastPaperShare * rw * rh;
  };
  if (!deskCells.empty() && !fillsTheScan(rowsOf(PaperMask(closed, rw, rh, split.threshold, {}))))
    return result; // no page to be found: left as scanned
  const Table<std::uint8_t> mask = PaperMask(closed, rw, rh, split.threshold, deskCells);
  const Rows rows = rowsOf(mask);
  if (!fillsTheScan(rows)) return result;
  const Table<int>& first = rows.first;
  const Table<int>& last = rows.last;
  const Table<int>& pageRows = rows.page;

  Table<double> leftGaps, rightGaps;
  for (int r : pageRows) {
    leftGaps.push_back(first[r]);
    rightGaps.push_back(rw - 1 - last[r]);
  }
  const bool leftDesk = Median(leftGaps) >= 1, rightDesk = Median(rightGaps) >= 1;
  const bool topDesk = pageRows.front() >= 1, bottomDesk = pageRows.back() <= rh - 2;
  // A pass by hand starts and ends beyond the paper, or runs beside it: the desk shows on two
  // sides at least. A dark band along one edge alone is the page's own print (a letterhead, a
  // coloured margin), and a page that is already a page stays as it is.
  if (int{leftDesk} + int{rightDesk} + int{topDesk} + int{bottomDesk} < 2) return result;
  result.found = true;

  const double level = (split.dark + split.bright) / 2;
  const auto greyAt = [&](int x, int y) { return static_cast<double>(grey[Offset(y, width, x)]); };
  const int pageTop = pageRows.front() * factor, pageBottom = std::min(height, (pageRows.back() + 1) * factor);

  // The ink of the page, away from its edges, for the text's tilt and its lines.
  const double inkLevel = split.bright * 0.5;
  Table<std::uint8_t> inner(mask.size(), 0);
  const int margin = 2;
  for (int r = 0; r < rh; ++r)
    for (int c = 0; c < rw; ++c) {
      bool inside = true;
      for (int dr = -margin; dr <= margin && inside; ++dr)
        for (int dc = -margin; dc <= margin && inside; ++dc) {
          const int rr = r + dr, cc = c + dc;
          inside = rr >= 0 && cc >= 0 && rr < rh && cc < rw && mask[Offset(rr, rw, cc)];
        }
      inner[Offset(r, rw, c)] = inside;
    }
  Table<std::uint8_t> ink(grey.size(), 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* innerRow = inner.data() + Offset(std::min(rh - 1, y / factor), rw, 0);
    const std::uint8_t* greyRow = grey.data() + Offset(y, width, 0);
    std::uint8_t* inkRow = ink.data() + Offset(y, width, 0);
    for (int c = 0; c < rw; ++c) {
      if (!innerRow[c]) continue;
      for (int x = c * factor; x < (c + 1) * factor; ++x) inkRow[x] = greyRow[x] < inkLevel;
    }
  }
  const InkList inkList(ink, width, height);

  int pageLeft = width, pageRight = 0;
  for (int r : pageRows) {
    pageLeft = std::min(pageLeft, first[r] * factor);
    pageRight = std::max(pageRight, (last[r] + 1) * factor);
  }
  pageRight = std::min(pageRight, width);

  // The top and bottom edges of the paper, along page columns, to a fraction of a pixel.
  Table<std::pair<double, double>> topCrossings, bottomCrossings;
  for (int x = pageLeft + factor; x < pageRight - factor; x += 2) {
    const int c = std::min(rw - 1, x / factor);
    int top = -1, bottom = -1;
    for (int r = 0; r < rh; ++r)
      if (mask[Offset(r, rw, c)]) {
        if (top < 0) top = r;
        bottom = r;
      }
    if (top < 0) continue;
    if (deskColour) {
      // Where the colour leaves the desk's, half way to what lies inside: paper or print.
      const auto off = [&](int y) {
        return deskColour->Distance(scan.Row(static_cast<std::uint32_t>(y)) + Offset(0, 0, x * 3));
      };
      const auto crossing = [&](int guess, bool rising) -> std::optional<double> {
        const int inside = std::clamp(guess + (rising ? 3 : -3) * factor, 0, height - 1);
        const int outside = std::clamp(guess + (rising ? -3 : 3) * factor, 0, height - 1);
        const double in = off(inside), out = off(outside);
        if (in - out < 20) return std::nullopt;
        return EdgeCrossing(off, height, guess, 3 * factor, (in + out) / 2, rising);
      };
      if (topDesk && top > 0)
        if (const auto y = crossing(top * factor, true)) topCrossings.emplace_back(x, *y);
      if (bottomDesk && bottom < rh - 1)
        if (const auto y = crossing((bottom + 1) * factor, false))
          bottomCrossings.emplace_back(x, *y);
      continue;
    }
    const auto down = [&](int y) { return greyAt(x, y); };
    if (topDesk && top > 0)
      if (const auto y = EdgeCrossing(down, height, top * factor, 3 * factor, level, true))
        topCrossings.emplace_back(x, *y);
    if (bottomDesk && bottom < rh - 1)
      if (const auto y =
              EdgeCrossing(down, height, (bottom + 1) * factor, 3 * factor, level, false))
        bottomCrossings.emplace_back(x, *y);
  }

  // The tilt along the pass, from the text lines in overlapping bands, else from the edges.
  Table<std::pair<double, double>> found;
  {
    const int span = pageBottom - pageTop;
    const int bands = span >= 600 ? 5 : 1;
    const int bandHeight = bands == 1 ? span : span / 3;
    for (int k = 0; k < bands; ++k) {
      const int top = bands == 1 ? pageTop : pageTop + k * (span - bandHeight) / (bands - 1);
      if (const auto angle = TextTilt(ink, width, pageLeft, pageRight, top, top + bandHeight))
        found.emplace_back(top + bandHeight / 2.0, *angle);
    }
    if (found.empty() && bands > 1)
      if (const auto angle = TextTilt(ink, width, pageLeft, pageRight, pageTop, pageBottom))
        found.emplace_back((pageTop + pageBottom) / 2.0, *angle);
  }

  // Edges of the page along each scan row, to a fraction of a pixel.
  Table<std::optional<double>> leftEdge(height), rightEdge(height);
  // Near the corners a row's first paper may be the top or bottom edge: rows are used only
  // where the tilt lets the side edge show.
  double steepest = 0.1;
  for (const auto& band : found) steepest = std::max(steepest, std::abs(std::sin(band.second)));
  const int corner = static_cast<int>(std::ceil(steepest * (pageRight - pageLeft))) + 3 * factor;
  for (int y = pageTop + corner; y < pageBottom - corner; ++y) {
    const int r = std::min(rh - 1, y / factor);
    if (first[r] < 0) continue;
    const auto along = [&](int x) { return greyAt(x, y); };
    if (leftDesk)
      leftEdge[y] = EdgeCrossing(along, width, first[r] * factor, 3 * factor, level, true);
    if (rightDesk)
      rightEdge[y] = EdgeCrossing(along, width, (last[r] + 1) * factor, 3 * factor, level, false);
  }
  const int edgeSmoothing = 10;
  const Table<double> leftX = FillAndSmooth(leftEdge, edgeSmoothing);
  const Table<double> rightX = FillAndSmooth(rightEdge, edgeSmoothing);

  Table<double> tilt(height, 0);
  {
    if (found.empty() && (leftDesk || rightDesk)) {
      // A roller moves square to its sensor: the edge slants as the sensor tilts.
      const Table<double>& edge = leftDesk ? leftX : rightX;
      const int a = pageTop + (pageBottom - pageTop) / 10, b = pageBottom - (pageBottom - pageTop) / 10;
      if (b - a > 8) found.emplace_back((a + b) / 2.0, std::atan((edge[b] - edge[a]) / (b - a)));
    }
    for (int y = 0; y < height; ++y) {
      if (found.empty()) break;
      if (y <= found.front().first) {
        tilt[y] = found.front().second;
      } else if (y >= found.back().first) {
        tilt[y] = found.back().second;
      } else {
        std::size_t k = 1;
        while (found[k].first < y) ++k;
        const double t = (y - found[k - 1].first) / (found[k].first - found[k - 1].first);
        tilt[y] = found[k - 1].second + (found[k].second - found[k - 1].second) * t;
      }
    }
  }

  std::optional<TextRows> text;
  {
    // The lines' pitch, for bands of a few lines each.
    Table<double> profile(pageBottom - pageTop, 0);
    for (int y = pageTop; y < pageBottom; ++y) {
      const double sn = std::sin(tilt[y]);
      inkList.Row(y, [&](int x) {
        const auto bin = static_cast<long>(y - pageTop + (x - width / 2.0) * sn);
        if (bin >= 0 && bin < static_cast<long>(profile.size())) profile[bin] += 1;
      });
    }
    const Table<double> feet = LineFeet(profile);
    Table<double> gaps;
    for (std::size_t i = 1; i < feet.size(); ++i) gaps.push_back(feet[i] - feet[i - 1]);
    if (gaps.size() >= 3)
      text = RefineTilt(inkList, pageLeft, pageRight, pageTop, pageBottom, width / 2.0, tilt,
                        Median(gaps));
  }
  {
    const double span = (pageRight - pageLeft) / 4.0;
    AnchorToEdges(tilt, text, FitEdge(topCrossings, span), FitEdge(bottomCrossings, span));
  }

  PageGeometry& geometry = result.geometry;
  geometry.column = width / 2.0;
  geometry.angle = tilt;
  geometry.u.assign(Index(height), 0);
  geometry.v.assign(Index(height), 0);
  const double column = geometry.column;
  for (int y = 0; y < height; ++y) {
    const double c = std::cos(tilt[y]);
    // A page edge lies half a pixel outside the page's outermost pixels.
    if (leftDesk) {
      geometry.u[Index(y)] = -0.5 - (leftX[y] - column) * c;
    } else if (rightDesk) {
      geometry.u[Index(y)] = -(rightX[y] - column) * c;
    } else {
      geometry.u[Index(y)] = column * c;
    }
    geometry.v[Index(y)] = y;
  }
  // Page rows inside the scan: width first, so that the rows' range can use it.
  if (leftDesk && rightDesk) {
    Table<double> rightEdges;
    for (int r : pageRows) {
      const int y = r * factor + factor / 2;
      rightEdges.push_back(geometry.u[Index(y)] + (rightX[y] - column) * std::cos(tilt[y]));
    }
    geometry.width = std::round(Median(rightEdges) + 0.5);
  } else if (leftDesk) {
    double least = 1e18;
    for (int r : pageRows) {
      const int y = r * factor + factor / 2;
      least = std::min(least, geometry.PageAt(width - 1, y).first);
    }
    geometry.width = std::floor(least) + 1;
  } else if (rightDesk) {
    double most = -1e18;
    for (int r : pageRows) most = std::max(most, geometry.PageAt(0, r * factor + factor / 2).first);
    // The sensor's inner end is ragged: the page starts where every row has reached it.
    for (double& u : geometry.u) u -= most + 0.5;
    geometry.width = std::floor(-most);
  } else {
    geometry.width = width;
  }

  // Top and bottom: where the paper begins and ends, each a page row.
  Table<double> tops, bottoms;
  for (const auto& [x, y] : topCrossings) tops.push_back(geometry.PageAt(x, y).second);
  for (const auto& [x, y] : bottomCrossings) bottoms.push_back(geometry.PageAt(x, y).second);
  double start = 0, end = height;
  const bool topCut = topDesk && tops.size() >= 4, bottomCut = bottomDesk && bottoms.size() >= 4;
  if (topCut) {
    start = Median(tops) + 0.5;
  } else {
    start = -1e18;
    for (int x = pageLeft; x < pageRight; x += 4) start = std::max(start, geometry.PageAt(x, 0).second);
    start = std::ceil(start);
  }
  if (bottomCut) {
    end = Median(bottoms) + 0.5;
  } else {
    end = 1e18;
    for (int x = pageLeft; x < pageRight; x += 4)
      end = std::min(end, geometry.PageAt(x, height - 1).second);
    end = std::floor(end) + 1;
  }
  for (double& v : geometry.v) v -= start;
  geometry.height = end - start;
  if (geometry.width < 8 || geometry.height < 8) {
    result.found = false;
    result.geometry = {};
    return result;
  }

  // The hand's speed: the ink of each page row, then regular runs of lines spaced evenly.
  // Each round looks at the lines as the round before has placed them: a line stretched
  // unevenly by the hand sits a little off at first.
  for (int round = 0; round < 3; ++round) {
    Table<double> profile(static_cast<std::size_t>(geometry.height) + 1, 0);
    for (int y = pageTop; y < pageBottom; ++y) {
      const double s = std::sin(geometry.angle[Index(y)]);
      inkList.Row(y, [&](int x) {
        const double v = geometry.v[Index(y)] + (x - column) * s;
        const auto bin = static_cast<long>(std::floor(v));
        if (bin >= 0 && bin + 1 < static_cast<long>(profile.size())) {
          const double t = v - static_cast<double>(bin);
          profile[bin] += 1 - t;
          profile[bin + 1] += t;
        }
      });
    }
    int evened = 0;
    const auto knots = EvenSpacing(LineFeet(profile), evened);
    if (round == 0) result.evenedLines = evened;
    if (knots.empty()) break;
    {
      // The page's top and bottom edges move with the rows next to them.
      const double top = ApplyKnots(knots, 0), bottom = ApplyKnots(knots, geometry.height);
      for (double& v : geometry.v) v = ApplyKnots(knots, v) - top;
      geometry.height = bottom - top;
      // The tilt was seen in scan rows; where rows were stretched to page rows the lines'
      // slant is stretched with them.
      const int reach = 8;
      for (int y = 0; y < height; ++y) {
        const int a = std::max(0, y - reach), b = std::min(height - 1, y + reach);
        if (b <= a) continue;
        const double stretch = (geometry.v[Index(b)] - geometry.v[Index(a)]) / (b - a);
        geometry.angle[Index(y)] = std::asin(std::clamp(std::sin(tilt[y]) * stretch, -0.5, 0.5));
      }
    }
  }
  geometry.height = std::round(geometry.height);
  // Rows are kept in order even where the hand stood still for a moment.
  for (int y = 1; y < height; ++y) geometry.v[Index(y)] = std::max(geometry.v[Index(y)], geometry.v[Index(y - 1)] + 1e-6);

  result.angleDegrees = tilt[(pageTop + pageBottom) / 2] * kDegreesPerRadian;
  result.page = internal::Resample(scan, geometry);
  LightenCutEdges(result.page, deskColour, leftDesk, rightDesk, topCut, bottomCut);
  result.changed = true;
  return result;
}

} // namespace tessavo::clean
