#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "render/PixelBuffer.h"
#include "scene/SceneState.h"
#include "tests/support/MemoryLoop.h"
#include "tests/support/Process.h"

namespace {

const std::string kTool = GLOW_RENDER_PATH;

std::string TempFile(const char* suffix) {
  return testing::TempDir() + "glow-tool-" + std::to_string(::getpid()) + suffix;
}

struct BadArguments {
  std::vector<std::string> args;
  const char* problem;  // the first line, after "glow-orbs-render: "
};

TEST(RenderTool, RefusesBadArgumentsSayingWhatIsWrongWithUsageAndStatus2) {
  const BadArguments cases[] = {
      {{}, "--frames is required"},
      {{"--raw", "x.raw"}, "--frames is required"},
      {{"--frames"}, "missing value after --frames"},
      {{"--frames", "0"}, "--frames needs a whole number from 1 to 2000000000, not '0'"},
      {{"--frames", "-3"}, "--frames needs a whole number from 1 to 2000000000, not '-3'"},
      {{"--frames", "1x"}, "--frames needs a whole number from 1 to 2000000000, not '1x'"},
      {{"--frames", "2147483647"},
       "--frames needs a whole number from 1 to 2000000000, not '2147483647'"},
      {{"--frames", "2", "--light", "601,0"}, "--light needs X,Y: two integers within -600..600"},
      {{"--frames", "2", "--light", "0,-601"}, "--light needs X,Y: two integers within -600..600"},
      {{"--frames", "2", "--light", "5"}, "--light needs X,Y: two integers within -600..600"},
      {{"--frames", "2", "--light", "1.5,2"}, "--light needs X,Y: two integers within -600..600"},
      {{"--frames", "2", "--colour", "red"}, "unknown option --colour"},
      {{"--unknown"}, "unknown option --unknown"},
      {{"--frames", "2", "extra"}, "unexpected argument extra"},
      {{"-"}, "unexpected argument -"},
      {{"--frames", "2", "--png", ""}, "--png needs a file name"},
      {{"--frames", "2", "--raw", ""}, "--raw needs a file name"},
      {{"--frames", "2", "--frames", "3"}, "--frames is given more than once"},
      {{"--frames", "2", "--png", "a.png", "--png", "b.png"}, "--png is given more than once"},
      {{"--frames", "2", "--raw", "-", "--png", "-"},
       "only one of --raw and --png can go to standard output"},
  };
  for (const auto& [args, problem] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = testing_support::Run(kTool, args);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              std::string("glow-orbs-render: ") + problem);
    EXPECT_NE(result.err.find("\nusage: glow-orbs-render"), std::string::npos) << result.err;
  }
  const auto help = testing_support::Run(kTool, {"--help"});
  EXPECT_EQ(help.status.code, 0);
  EXPECT_NE(help.out.find("--frames N"), std::string::npos);
  EXPECT_NE(help.out.find("1 <= N <= 2000000000"), std::string::npos);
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

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each option lands in its own field: the frame count, the light's x and its
// y, each with a value no other field has, give the buffer of the frame loop
// run here with that light set after set-up.
TEST(RenderTool, EachOptionSetsItsOwnField) {
  struct Case {
    int frames;
    std::optional<std::pair<int, int>> light;
  };
  const Case cases[] = {{7, std::pair{-300, 200}}, {3, std::pair{250, -120}}, {2, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames");
    const std::string raw = TempFile("-fields.raw");
    std::vector<std::string> args{"--frames", std::to_string(c.frames), "--raw", raw};
    if (c.light) {
      args.push_back("--light");
      args.push_back(std::to_string(c.light->first) + "," + std::to_string(c.light->second));
    }
    const auto result = testing_support::Run(kTool, args);
    ASSERT_EQ(result.status.code, 0) << result.err;

    MemoryLoop loop;
    if (c.light) {
      mdlMain::Light.x = float(c.light->first);
      mdlMain::Light.y = float(c.light->second);
    }
    loop.Frames(c.frames);
    const auto& pixels = mdlMain::PixelBuffer.pixels;
    const std::string expected(reinterpret_cast<const char*>(pixels.data()),
                               pixels.size() * sizeof(PixelQuad));
    EXPECT_TRUE(Slurp(raw) == expected) << "the tool's buffer differs from the frame loop's";
    std::remove(raw.c_str());
  }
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

// "-" is standard output, byte for byte what a file would get; no file named
// "-" appears.
TEST(RenderTool, DashWritesToStandardOutput) {
  const std::string raw = TempFile("-file.raw");
  const std::string png = TempFile("-file.png");
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "3", "--raw", raw, "--png", png}).status.code,
            0);
  for (const auto& [option, file] : {std::pair{"--raw", raw}, std::pair{"--png", png}}) {
    SCOPED_TRACE(option);
    const auto result = testing_support::Run(kTool, {"--frames", "3", option, "-"});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == Slurp(file)) << "standard output differs from the file";
    EXPECT_FALSE(std::filesystem::exists("-"));
  }
  std::remove(raw.c_str());
  std::remove(png.c_str());
}

TEST(RenderTool, RefusesToWriteBinaryToATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  for (const char* option : {"--raw", "--png"}) {
    SCOPED_TRACE(option);
    const auto result = testing_support::Run(
        "/bin/sh", {"-c", "exec \"$0\" --frames 1 \"$1\" - > \"$2\"", kTool, option, terminal});
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              "glow-orbs-render: standard output is a terminal; redirect it to a file or a pipe");
  }
  close(master);
}

struct WriteFailure {
  const char* name;
  std::vector<std::string> args;  // after --frames 1
  std::string report;             // the whole of stderr
  // A shell line run before the tool, e.g. a file size limit.
  const char* prelude = "";
};

// Every write is checked to the close: one line naming the file and the
// reason, status 1, and no partial file under the final name.
TEST(RenderTool, AFailedWriteIsReportedAndLeavesNoPartialFile) {
  const std::string dir = testing::TempDir() + "glow-tool-writes-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string raw = dir + "/frame.raw";
  const std::string png = dir + "/frame.png";
  const WriteFailure cases[] = {
      {"device full, raw",
       {"--raw", "/dev/full"},
       "glow-orbs-render: cannot write /dev/full: No space left on device\n"},
      {"device full, png",
       {"--png", "/dev/full"},
       "glow-orbs-render: cannot write /dev/full: No space left on device\n"},
      {"no such folder",
       {"--raw", "/nonexistent-dir/x.raw"},
       "glow-orbs-render: cannot write /nonexistent-dir/x.raw: No such file or directory\n"},
      // A file system that fills up part way: the size limit stops the write.
      {"full part way, raw",
       {"--raw", raw},
       "glow-orbs-render: cannot write " + raw + ": File too large\n",
       "ulimit -f 64; trap '' XFSZ;"},
      {"full part way, png",
       {"--png", png},
       "glow-orbs-render: cannot write " + png + ": File too large\n",
       "ulimit -f 2; trap '' XFSZ;"},
      {"standard output full",
       {"--png", "-"},
       "glow-orbs-render: cannot write standard output: No space left on device\n",
       "exec >/dev/full;"},
  };
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier picture under the final name stays as it was.
    for (const std::string& path : {raw, png}) std::ofstream(path) << "earlier";
    std::vector<std::string> args = {
        "-c", std::string(c.prelude) + " exec \"$0\" --frames 1 \"$@\"", kTool};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = testing_support::Run("/bin/sh", args);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.err, c.report);
    EXPECT_TRUE(Slurp(raw) == "earlier") << "the earlier raw file was changed";
    EXPECT_TRUE(Slurp(png) == "earlier") << "the earlier picture was changed";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2u) << "a temporary file was left behind";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
