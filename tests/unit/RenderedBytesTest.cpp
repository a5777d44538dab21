#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <cstdio>
#include <string>

#include "tests/support/Process.h"

namespace {

// SHA-256 of a file, in hex; "" if it cannot be read.
std::string Digest(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "";
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

struct KnownFrame {
  int frames;
  const char* light;
  const char* raw;  // the buffer's digest
  const char* png;  // the picture's digest
};

// The renderer's buffer and picture, byte for byte, as this program made them
// on x86-64: a build for any other CPU, and the fast cast on any instruction
// set, must give the very same bytes. Frames and lights are spread over the
// orbits and the bars' range.
TEST(RenderedBytes, FramesAreTheBytesKnownFromX8664) {
  const KnownFrame cases[] = {
      {1, "0,0", "462c801ed9e1dc8bb97e49b7ac26ca45719bf3efa90260d69c570de863f45519",
       "9a25984158429c017c6e6311e80001082da5c3ff02aff40fec3a21560010d2c6"},
      {57, "-600,600", "47eb1dcc0cc14fa88c8ce381dabfe903c13d42c1a3bc5b57d6a0b9b6d6851d82",
       "daf243e48f6f32b2386f3dce7de1869db4173fe0ee18a46559c29f80bc0d6bd6"},
      {150, "600,-600", "689438d67d01ea5e33ea3ab29aafc7e4f72fa725d7420a04fa6b605a37ad19ed",
       "0a3ed07e09d19cd814ffb60b7ea4d9fd541c5c2e7bb6404b27b26105157ec066"},
      {200, "123,-45", "50fbc11a0e00893a1e785242db7bb3447e9d300ec8c5a51e3f4f2fe01869e6e9",
       "4e97c77b49cb64f696a56c8a3fd7a41b8e4cb1f20bbc8bfd71ec03a22ba9f278"},
  };
  const std::string base = testing::TempDir() + "glow-bytes-" + std::to_string(::getpid());
  const std::string raw = base + ".raw", png = base + ".png";
  for (const KnownFrame& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, light " << c.light);
    const auto result = testing_support::Run(
        GLOW_RENDER_PATH,
        {"--frames", std::to_string(c.frames), "--light", c.light, "--raw", raw, "--png", png});
    ASSERT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(Digest(raw), c.raw);
    EXPECT_EQ(Digest(png), c.png);
  }
  std::remove(raw.c_str());
  std::remove(png.c_str());
}

}  // namespace
