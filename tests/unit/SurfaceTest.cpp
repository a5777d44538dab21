/*
 * Follows a picture from the pixel buffer through SetDIBits into an in-memory drawing area's
 * bitmap, and reads it back from that area's image. Most tests share a fixture that sets up the
 * surface state in mdlMain; they write pixels into the buffer, copy them with PresentFrame or with
 * SetDIBits itself, and look at what is shown. Buffer rows count from the bottom and image rows
 * from the top, so row y of the buffer is row 434 - y of the image. The last tests also take the
 * record of what the copies changed, which adds up until TakeChangedArea empties it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/mdlMain.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/MemoryForms.h"
#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "render/RenderWindow.h"
#include "render/Surface.h"
#include "tests/support/ModuleState.h"

namespace {

using platform::BitmapInfoHeader;
using platform::SetDIBits;

class Surface : public ModuleStateAtStart<> {
 protected:
  Surface() : forms_(464, 435) {
    // The order matters: OpenSurface takes its size and handles from the installed forms, and the
    // buffer is then made to the size in the header that OpenSurface filled.
    platform::InstallForms(&forms_);
    OpenSurface();
    mdlMain::PixelBuffer =
        CreatePixelBuffer(mdlMain::SurfaceHeader.biWidth, mdlMain::SurfaceHeader.biHeight);
  }
  // The forms are uninstalled here because forms_ is destroyed right after this body, and the
  // platform would be left with a dangling pointer.
  ~Surface() override { platform::InstallForms(nullptr); }
  // Refers to the live image, which later copies change; a test that compares before and after
  // needs a copy() of it.
  const QImage& Shown() const { return forms_.Area().Image(); }
  // The whole buffer into the drawing area's bitmap, as a frame copies it.
  void CopyWholeBuffer() {
    // SetDIBits returns the number of rows it copied. A failed ASSERT leaves only this function,
    // and the calling test goes on.
    ASSERT_EQ(SetDIBits(mdlMain::SurfaceDC, mdlMain::SurfaceBitmap, 0, 435,
                        mdlMain::PixelBuffer.pixels.data(), &mdlMain::SurfaceHeader,
                        platform::DIB_RGB_COLORS),
              435);
  }
  platform::MemoryForms forms_;
};

TEST_F(Surface, HeaderDescribesTheBuffer) {
  const BitmapInfoHeader& h = mdlMain::SurfaceHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 464);
  EXPECT_EQ(h.biHeight, 435);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, 0u);
  // 807360 bytes. A row of 32-bit pixels is already a multiple of four bytes, as a bitmap's rows
  // must be, so no padding comes in.
  EXPECT_EQ(h.biSizeImage, 464u * 435u * 4u);
  EXPECT_EQ(h.biXPelsPerMeter, 0);
  EXPECT_EQ(h.biYPelsPerMeter, 0);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_NE(mdlMain::SurfaceDC, 0u);
  EXPECT_NE(mdlMain::SurfaceBitmap, 0u);
  // 435 rows of 464 * 4 bytes, nothing between them.
  const PixelBuffer& buffer = mdlMain::PixelBuffer;
  EXPECT_EQ(buffer.pixels.size() * sizeof(PixelQuad), h.biSizeImage);
  // The distance in bytes from the first pixel of row 0 to the first of row 1: 1856, which holds
  // only while a PixelQuad takes four bytes.
  EXPECT_EQ(reinterpret_cast<const char*>(&buffer.pixels[464]) -
                reinterpret_cast<const char*>(&buffer.pixels[0]),
            464 * 4);
}

// A drawing area of any size in pixels, fractions included, as a scaled
// screen may report it.
class SizedArea final : public platform::DrawingArea, public platform::FormsRunTime {
 public:
  SizedArea(float width, float height) : width_(width), height_(height) {}
  // Fixed numbers will do as handles here, since the size test opens the surface but copies
  // nothing to it.
  std::uint32_t hDC() const override { return 7; }
  std::uint32_t ImageHandle() const override { return 9; }
  float ScaleWidth() const override { return width_; }
  float ScaleHeight() const override { return height_; }
  void Refresh() override {}
  // The area is its own forms object, so a single InstallForms call gives OpenSurface the size to
  // read.
  DrawingArea& MainDrawingArea() override { return *this; }
  void SetMainCaption(const std::string&) override {}
  void DoEvents() override {}

 private:
  float width_, height_;
};

// Installs no forms itself, because the test brings an area of another size for each case.
class SurfaceSize : public ModuleStateAtStart<> {};

// The header takes the area's size rounded to whole pixels, halves to even.
TEST_F(SurfaceSize, RoundsToWholePixelsHalvesToEven) {
  struct Case {
    float width, height;
    std::int32_t expectedWidth, expectedHeight;
  };
  // 464.5 goes down to 464 but 435.5 up to 436, both to the even neighbour, so neither plain
  // rounding up nor cutting off would pass. 464.49998 and 435.50003 lie just beside the half and
  // go to the nearer whole number, and a height of 0.5 becomes 0.
  const Case cases[] = {
      {464.5f, 435.5f, 464, 436}, {465.5f, 434.5f, 466, 434}, {464.49998f, 435.50003f, 464, 436},
      {463.75f, 0.5f, 464, 0},    {1.5f, 2.5f, 2, 2},         {464, 435, 464, 435},
  };
  for (const Case& c : cases) {
    SizedArea area(c.width, c.height);
    platform::InstallForms(&area);
    OpenSurface();
    // The area ends with this pass of the loop, so it must not stay installed; the header keeps
    // its values for the checks.
    platform::InstallForms(nullptr);
    EXPECT_EQ(mdlMain::SurfaceHeader.biWidth, c.expectedWidth) << c.width;
    EXPECT_EQ(mdlMain::SurfaceHeader.biHeight, c.expectedHeight) << c.height;
  }
}

TEST_F(Surface, BufferRowsShowBottomUpInTheirColours) {
  // The bytes of a pixel are blue, green, red and reserved, the reverse of qRgb's order, so 255 in
  // the first byte shows as qRgb(0, 0, 255).
  PixelAt(mdlMain::PixelBuffer, 0, 0) = {255, 0, 0, 0};      // pure blue, bottom-left
  PixelAt(mdlMain::PixelBuffer, 463, 434) = {0, 0, 255, 0};  // pure red, top-right
  PixelAt(mdlMain::PixelBuffer, 320, 240) = {0, 255, 0, 0};  // the camera's axis
  PresentFrame();
  EXPECT_EQ(Shown().pixel(0, 434), qRgb(0, 0, 255));
  EXPECT_EQ(Shown().pixel(463, 0), qRgb(255, 0, 0));
  // Buffer row 240 is shown in image row 434 - 240 = 194.
  EXPECT_EQ(Shown().pixel(320, 194), qRgb(0, 255, 0));
  EXPECT_EQ(Shown().pixel(1, 434), qRgb(0, 0, 0));
  EXPECT_EQ(forms_.Area().Refreshes(), 1);
}

TEST_F(Surface, AfterTheFirstFrameOnlyTheRenderWindowIsLit) {
  platform::InstallForms(nullptr);
  platform::InstallForms(&forms_);
  SphereTable spheres{};
  SetUpFrameLoop(spheres);
  RunFrameStep(spheres);
  int lit = 0;
  for (int row = 0; row < 435; ++row) {
    for (int column = 0; column < 464; ++column) {
      // The render window counts its rows from the bottom, so its limits change places in the
      // image: kTop gives the smallest row and kBottom the largest.
      const bool inside = column >= RenderWindow::kLeft && column <= RenderWindow::kRight &&
                          row >= 434 - RenderWindow::kTop && row <= 434 - RenderWindow::kBottom;
      // The alpha byte is masked off, as it is set in an opaque black pixel too and would make it
      // count as lit.
      const QRgb pixel = Shown().pixel(column, row) & 0xffffffu;
      if (!inside) {
        ASSERT_EQ(pixel, 0u) << column << "," << row;
      }
      lit += pixel != 0;
    }
  }
  // An all-black picture would pass the check outside the window, so something must be lit inside
  // it.
  EXPECT_GT(lit, 1000);
}

// One way to spoil a good copy. The function gets the arguments by reference and changes a single
// one, so a refusal can be put down to that argument. The lambdas capture nothing, which lets them
// convert to a plain function pointer.
struct Refusal {
  const char* name;
  void (*spoil)(std::uint32_t& dc, std::uint32_t& bitmap, std::uint32_t& start,
                std::uint32_t& lines, const void*& bits, BitmapInfoHeader& header,
                std::uint32_t& usage);
};

TEST_F(Surface, RefusedCopiesReturnZeroAndKeepThePicture) {
  PixelBuffer& buffer = mdlMain::PixelBuffer;
  for (PixelQuad& p : buffer.pixels) p = {10, 20, 30, 0};
  PresentFrame();
  const QImage before = Shown().copy();
  // The buffer now differs from what is shown, so a copy that went through in spite of its spoiled
  // argument would change the picture.
  for (PixelQuad& p : buffer.pixels) p = {99, 99, 99, 0};

  const platform::PersistentBitmap small(QSize(100, 100));
  // Static, so that a lambda without captures can read it. It is assigned separately because a
  // static's initialiser runs only once, while the small bitmap is made anew each time the test
  // runs.
  static std::uint32_t smallBitmap;
  smallBitmap = small.BitmapHandle();

  // Two cases turn on row counts: 435 rows from row 1 would end at row 435, one past the last, and
  // the small bitmap has only 100 rows for the 435 asked for.
  const Refusal refusals[] = {
      {"unknown dc", [](auto& dc, auto&, auto&, auto&, auto&, auto&, auto&) { dc = 0x1234; }},
      {"zero bitmap", [](auto&, auto& bm, auto&, auto&, auto&, auto&, auto&) { bm = 0; }},
      {"dc as bitmap", [](auto& dc, auto& bm, auto&, auto&, auto&, auto&, auto&) { bm = dc; }},
      {"bitmap as dc", [](auto& dc, auto& bm, auto&, auto&, auto&, auto&, auto&) { dc = bm; }},
      {"header of 41 bytes",
       [](auto&, auto&, auto&, auto&, auto&, auto& h, auto&) { h.biSize = 41; }},
      {"two planes", [](auto&, auto&, auto&, auto&, auto&, auto& h, auto&) { h.biPlanes = 2; }},
      {"24 bits", [](auto&, auto&, auto&, auto&, auto&, auto& h, auto&) { h.biBitCount = 24; }},
      {"bit fields",
       [](auto&, auto&, auto&, auto&, auto&, auto& h, auto&) { h.biCompression = 3; }},
      {"palette usage", [](auto&, auto&, auto&, auto&, auto&, auto&, auto& u) { u = 1; }},
      {"rows past the end", [](auto&, auto&, auto& s, auto&, auto&, auto&, auto&) { s = 1; }},
      {"no rows", [](auto&, auto&, auto&, auto& n, auto&, auto&, auto&) { n = 0; }},
      {"top-down", [](auto&, auto&, auto&, auto&, auto&, auto& h, auto&) { h.biHeight = -435; }},
      {"no bits", [](auto&, auto&, auto&, auto&, auto& b, auto&, auto&) { b = nullptr; }},
      {"rows outside the bitmap",
       [](auto&, auto& bm, auto&, auto&, auto&, auto&, auto&) { bm = smallBitmap; }},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // Each case starts again from the arguments of a good copy, so nothing spoiled carries over to
    // the next.
    std::uint32_t dc = mdlMain::SurfaceDC, bitmap = mdlMain::SurfaceBitmap, start = 0, lines = 435,
                  usage = platform::DIB_RGB_COLORS;
    const void* bits = buffer.pixels.data();
    BitmapInfoHeader header = mdlMain::SurfaceHeader;
    refusal.spoil(dc, bitmap, start, lines, bits, header, usage);
    EXPECT_EQ(SetDIBits(dc, bitmap, start, lines, bits, &header, usage), 0);
    EXPECT_EQ(Shown(), before);
  }
  // A null header needs its own call, because the table's functions get the header by reference.
  EXPECT_EQ(SetDIBits(mdlMain::SurfaceDC, mdlMain::SurfaceBitmap, 0, 435, buffer.pixels.data(),
                      nullptr, 0),
            0);
  EXPECT_EQ(Shown(), before);
  // A refused copy in the frame leaves the previous picture and goes on.
  mdlMain::SurfaceHeader.biBitCount = 24;
  PresentFrame();
  EXPECT_EQ(Shown(), before);
}

TEST_F(Surface, CopiesJustTheRowsAskedFor) {
  PixelBuffer& buffer = mdlMain::PixelBuffer;
  for (PixelQuad& p : buffer.pixels) p = {0, 0, 200, 0};
  const int copied = SetDIBits(mdlMain::SurfaceDC, mdlMain::SurfaceBitmap, 10, 5,
                               buffer.pixels.data(), &mdlMain::SurfaceHeader, 0);
  EXPECT_EQ(copied, 5);
  for (int row = 0; row < 435; ++row) {
    // Five rows from row 10 are rows 10 to 14 from the bottom, which are image rows 420 to 424.
    const bool copiedRow = row >= 434 - 14 && row <= 434 - 10;
    EXPECT_EQ(Shown().pixel(7, row), copiedRow ? qRgb(200, 0, 0) : qRgb(0, 0, 0)) << row;
  }
}

// A drawing area's handles go with it: once it is destroyed they answer as
// unknown ones, whichever drawing area comes after it.
TEST_F(Surface, ADestroyedDrawingAreasHandlesAnswerAsUnknownOnes) {
  // With copying and moving ruled out at compile time, a pair of handles belongs to one object and
  // ends with it.
  static_assert(!std::is_copy_constructible_v<platform::MemoryDrawingArea> &&
                !std::is_move_constructible_v<platform::MemoryDrawingArea> &&
                !std::is_copy_assignable_v<platform::MemoryDrawingArea> &&
                !std::is_move_assignable_v<platform::MemoryDrawingArea>);
  const PixelBuffer& buffer = mdlMain::PixelBuffer;
  std::uint32_t dc = 0, bitmap = 0;
  {
    // The inner scope destroys this area but keeps the values of its handles. The copy made first
    // shows that they worked while it lived.
    const platform::MemoryDrawingArea gone(464, 435);
    dc = gone.hDC();
    bitmap = gone.ImageHandle();
    ASSERT_EQ(SetDIBits(dc, bitmap, 0, 435, buffer.pixels.data(), &mdlMain::SurfaceHeader, 0), 435);
  }
  // Made only once the first area is gone, so that a handle value given out a second time would
  // show up here.
  const platform::MemoryDrawingArea after(464, 435);
  for (std::uint32_t handle : {dc, bitmap}) {
    EXPECT_NE(after.hDC(), handle);
    EXPECT_NE(after.ImageHandle(), handle);
  }
  // First both handles are stale, then one at a time beside a live partner, so each has to be
  // refused by itself.
  EXPECT_EQ(SetDIBits(dc, bitmap, 0, 435, buffer.pixels.data(), &mdlMain::SurfaceHeader, 0), 0);
  EXPECT_EQ(SetDIBits(dc, mdlMain::SurfaceBitmap, 0, 435, buffer.pixels.data(),
                      &mdlMain::SurfaceHeader, 0),
            0)
      << "a destroyed area's device context";
  EXPECT_EQ(SetDIBits(mdlMain::SurfaceDC, bitmap, 0, 435, buffer.pixels.data(),
                      &mdlMain::SurfaceHeader, 0),
            0)
      << "a destroyed area's bitmap";
  EXPECT_EQ(platform::BitmapFromHandle(bitmap), nullptr);
  EXPECT_FALSE(platform::IsDeviceContext(dc));
  EXPECT_TRUE(platform::TakeChangedArea(bitmap).isEmpty());
  // The areas still alive keep theirs.
  EXPECT_EQ(platform::BitmapFromHandle(after.ImageHandle()), &after.Image());
  // Compares addresses: the handle leads to the area's own image, not to a copy of it.
  EXPECT_EQ(platform::BitmapFromHandle(mdlMain::SurfaceBitmap), &forms_.Area().Image());
}

struct ChangeCase {
  const char* name;
  std::vector<std::pair<int, int>> pixels;  // buffer (x, y) set to a colour
  QRect expected;                           // in the bitmap's rows, top-down
};

// The copy remembers exactly the part of the bitmap it changed, whatever the
// pixels' place against its blocks of columns; equal rows and the reserved
// byte alone change nothing, and the picture is the whole buffer each time.
TEST_F(Surface, TheCopyRecordsExactlyWhatItChanged) {
  const std::uint32_t bitmap = mdlMain::SurfaceBitmap;
  auto copy = [this] { CopyWholeBuffer(); };
  // The in-memory bitmap starts black, as the buffer does.
  copy();
  // Taking the record also empties it, so the first case below starts with nothing recorded.
  EXPECT_TRUE(platform::TakeChangedArea(bitmap).isEmpty()) << "an equal copy changed something";

  // The record is one rectangle around all the changed pixels, with unchanged ones between them
  // included. In the last case columns 250 to 400 give a width of 151, and buffer rows 150 to 350
  // become image rows 84 to 284, a height of 201.
  const ChangeCase cases[] = {
      {"bottom-left corner", {{0, 0}}, {0, 434, 1, 1}},
      {"top-right corner", {{463, 434}}, {463, 0, 1, 1}},
      {"in the tail past the last whole block", {{450, 10}}, {450, 424, 1, 1}},
      {"on a block's edge", {{15, 100}, {16, 100}}, {15, 334, 2, 1}},
      {"inside one block", {{33, 5}, {35, 5}}, {33, 429, 3, 1}},
      {"spread over rows", {{250, 150}, {400, 350}, {300, 200}}, {250, 84, 151, 201}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [x, y] : c.pixels) PixelAt(mdlMain::PixelBuffer, x, y) = {1, 2, 3, 0};
    copy();
    EXPECT_EQ(platform::TakeChangedArea(bitmap), c.expected);
    for (const auto& [x, y] : c.pixels) EXPECT_EQ(Shown().pixel(x, 434 - y), qRgb(3, 2, 1));
    // Going back to black changes the same pixels again, so the same rectangle is expected, and
    // the next case finds buffer and bitmap all black.
    for (const auto& [x, y] : c.pixels) PixelAt(mdlMain::PixelBuffer, x, y) = {0, 0, 0, 0};
    copy();
    EXPECT_EQ(platform::TakeChangedArea(bitmap), c.expected) << "the way back";
    EXPECT_EQ(Shown().pixel(c.pixels[0].first, 434 - c.pixels[0].second), qRgb(0, 0, 0));
  }

  // The reserved byte is not shown: setting it changes nothing.
  PixelAt(mdlMain::PixelBuffer, 7, 7).reserved = 0x5a;
  copy();
  EXPECT_TRUE(platform::TakeChangedArea(bitmap).isEmpty());
  // Changes of several copies add up until they are taken.
  PixelAt(mdlMain::PixelBuffer, 1, 1) = {9, 9, 9, 0};
  copy();
  PixelAt(mdlMain::PixelBuffer, 9, 3) = {9, 9, 9, 0};
  copy();
  // Rows 1 and 3 of the buffer are image rows 433 and 431, so the rectangle runs from (1, 431) to
  // (9, 433). A QRect made from two points includes both.
  EXPECT_EQ(platform::TakeChangedArea(bitmap), QRect(QPoint(1, 431), QPoint(9, 433)));
  EXPECT_TRUE(platform::TakeChangedArea(bitmap).isEmpty());
}

// The copy reads the bitmap only where it does not know what the bitmap
// holds. Whatever else writes to the bitmap makes it forget: the next copy
// finds the write, puts the frame back over it and records the place, in
// rows it knew to be all black and over what it last wrote alike.
TEST_F(Surface, AWriteByAnyoneElseIsFoundByTheNextCopy) {
  const std::uint32_t bitmap = mdlMain::SurfaceBitmap;
  auto copy = [this] { CopyWholeBuffer(); };
  // The drawing area's own image, reached by its handle, so the writes below land in the very
  // bitmap the copy works on.
  QImage& image = *platform::BitmapFromHandle(bitmap);
  // The frame's only coloured pixel, shown in image row 234. The second write blacks it out, and
  // the next copy has to bring it back.
  PixelAt(mdlMain::PixelBuffer, 300, 200) = {1, 2, 3, 0};
  const struct {
    const char* name;
    void (*write)(QImage&);
    QRect written;
  } writes[] = {
      {"a pixel set in a black row",
       [](QImage& i) { i.setPixel(10, 5, qRgb(200, 0, 0)); },
       {10, 5, 1, 1}},
      {"a pixel set over the frame's own",
       [](QImage& i) { i.setPixel(300, 434 - 200, qRgb(0, 0, 0)); },
       {300, 234, 1, 1}},
      {"a painter's rectangle",
       [](QImage& i) { QPainter(&i).fillRect(QRect(460, 100, 4, 2), Qt::white); },
       {460, 100, 4, 2}},
      {"a row written in place",
       [](QImage& i) { reinterpret_cast<QRgb*>(i.scanLine(7))[3] = qRgb(0, 9, 0); },
       {3, 7, 1, 1}},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    // Twice, so that the rows are known as the frame left them.
    copy();
    copy();
    // Throws away what the two copies recorded, so that the area taken at the end comes from
    // undoing the write alone.
    platform::TakeChangedArea(bitmap);
    // A deep copy. Plain assignment would share the pixels, and the write would then make the
    // image detach to a buffer of its own.
    const QImage frame = image.copy();
    w.write(image);
    // A write that changed nothing would leave the checks below with nothing to prove.
    ASSERT_NE(image, frame);
    copy();
    EXPECT_EQ(image, frame);
    // Putting the frame back is itself a change, so the record must hold just the place written
    // to.
    EXPECT_EQ(platform::TakeChangedArea(bitmap), w.written);
  }
}

}  // namespace
