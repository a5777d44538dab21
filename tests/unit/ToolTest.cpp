#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/Process.h"

namespace {

const std::string kTool = GLOW_RENDER_PATH;

std::string TempFile(const char* suffix) {
  return testing::TempDir() + "glow-tool-" + std::to_string(::getpid()) + suffix;
}

TEST(RenderTool, RefusesBadArgumentsWithUsageAndStatus2) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--frames"},
      {"--frames", "0"},
      {"--frames", "-3"},
      {"--frames", "1x"},
      {"--frames", "2", "--light", "601,0"},
      {"--frames", "2", "--light", "0,-601"},
      {"--frames", "2", "--light", "5"},
      {"--frames", "2", "--light", "1.5,2"},
      {"--frames", "2", "--colour", "red"},
      {"--raw", "x.raw"},
  };
  for (const auto& args : bad) {
    const auto result = testing_support::Run(kTool, args);
    EXPECT_TRUE(result.status.exited) << testing::PrintToString(args);
    EXPECT_EQ(result.status.code, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage: glow-orbs-render"), std::string::npos);
  }
  const auto help = testing_support::Run(kTool, {"--help"});
  EXPECT_EQ(help.status.code, 0);
  EXPECT_NE(help.out.find("--frames N"), std::string::npos);
}

TEST(RenderTool, WritesTheBufferAsItLiesAndThePictureUpright) {
  const std::string raw = TempFile(".raw");
  const std::string png = TempFile(".png");
  const auto result = testing_support::Run(
      kTool, {"--frames", "7", "--light", "-600,600", "--raw", raw, "--png", png});
  ASSERT_EQ(result.status.code, 0) << result.err;

  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 464u * 435u * 4u);
  const QImage picture(QString::fromStdString(png));
  ASSERT_EQ(picture.size(), QSize(464, 435));

  int lit = 0;
  for (int y = 0; y < 435; ++y) {
    for (int x = 0; x < 464; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * 464 + static_cast<std::size_t>(x)) * 4;
      const auto b = static_cast<unsigned char>(bytes[at]);
      const auto g = static_cast<unsigned char>(bytes[at + 1]);
      const auto r = static_cast<unsigned char>(bytes[at + 2]);
      ASSERT_EQ(bytes[at + 3], 0);
      // Buffer row y is picture row 434 - y.
      ASSERT_EQ(picture.pixel(x, 434 - y) & 0xffffffu,
                (unsigned(r) << 16) | (unsigned(g) << 8) | b);
      lit += (r | g | b) != 0;
    }
  }
  EXPECT_GT(lit, 1000);
  std::remove(raw.c_str());
  std::remove(png.c_str());
}

TEST(RenderTool, LightFromTheBarsChangesThePicture) {
  const std::string left = TempFile("-left.raw");
  const std::string right = TempFile("-right.raw");
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "1", "--light", "-600,0", "--raw", left})
                .status.code,
            0);
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "1", "--light", "600,0", "--raw", right})
                .status.code,
            0);
  std::ifstream a(left, std::ios::binary), b(right, std::ios::binary);
  const std::string one((std::istreambuf_iterator<char>(a)), {});
  const std::string two((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(one.size(), two.size());
  EXPECT_NE(one, two);
  std::remove(left.c_str());
  std::remove(right.c_str());
}

TEST(RenderTool, CannotWriteIsAnErrorNotAUsage) {
  const auto result =
      testing_support::Run(kTool, {"--frames", "1", "--raw", "/nonexistent-dir/x.raw"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_NE(result.err.find("cannot write"), std::string::npos);
}

}  // namespace
