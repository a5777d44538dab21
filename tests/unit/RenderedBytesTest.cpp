/*
 * Runs the renderer as a separate process for each known frame with a recorded raw digest, has it
 * write its buffer and its picture to temporary files, and compares the SHA-256 of both with the
 * record.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/KnownFrames.h"
#include "tests/support/Process.h"

namespace {

// SHA-256 of a file, in hex; "" if it cannot be read.
std::string Digest(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "";
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

// The renderer's buffer and picture are the known frames' bytes.
TEST(RenderedBytes, FramesAreTheBytesKnownFromX8664) {
  // The process id keeps test runs that go on at the same time from writing over each other's
  // files.
  const std::string base = testing::TempDir() + "glow-bytes-" + std::to_string(::getpid());
  const std::string raw = base + ".raw", png = base + ".png";
  for (const KnownFrame& c : kKnownFrames) {
    if (c.raw == nullptr) continue;
    std::vector<std::string> arguments = {"--frames", std::to_string(c.frames)};
    std::string light = "as set up";
    if (c.light) {
      light = std::to_string((*c.light)[0]) + "," + std::to_string((*c.light)[1]);
      arguments.insert(arguments.end(), {"--light", light});
    }
    arguments.insert(arguments.end(), {"--raw", raw, "--png", png});
    SCOPED_TRACE(testing::Message() << c.frames << " frames, light " << light);
    const auto result = testing_support::Run(GLOW_RENDER_PATH, arguments);
    // Stops before the digests: all cases share the two file names, so after a failed run the
    // previous case's files could still be there.
    ASSERT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(Digest(raw), c.raw);
    EXPECT_EQ(Digest(png), c.png);
  }
  std::remove(raw.c_str());
  std::remove(png.c_str());
}

}  // namespace
