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
#include "tests/support/Build.h"
#include "tests/support/MemoryLoop.h"
#include "tests/support/ModuleState.h"
#include "tests/support/Process.h"

namespace {

class RenderTool : public ModuleStateAtStart<> {};

const std::string kTool = GLOW_RENDER_PATH;

std::string TempFile(const char* suffix) {
  return testing::TempDir() + "glow-tool-" + std::to_string(::getpid()) + suffix;
}

struct BadArguments {
  std::vector<std::string> args;
  const char* problem;  // the first line, after "glow-orbs-render: "
};

TEST_F(RenderTool, RefusesBadArgumentsSayingWhatIsWrongWithUsageAndStatus2) {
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
      // However it is named, one file cannot hold both outputs.
      {{"--frames", "2", "--raw", TempFile("-same.out"), "--png", TempFile("-same.out")},
       "--raw and --png name the same file"},
      {{"--frames", "2", "--raw", TempFile("-same.out"), "--png",
        testing::TempDir() + "./glow-tool-" + std::to_string(::getpid()) + "-same.out"},
       "--raw and --png name the same file"},
  };
  for (const auto& [args, problem] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = testing_support::Run(kTool, args);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              std::string("glow-orbs-render: ") + problem);
    EXPECT_NE(result.err.find("\nusage: glow-orbs-render"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(TempFile("-same.out")));
  }
  const auto help = testing_support::Run(kTool, {"--help"});
  EXPECT_EQ(help.status.code, 0);
  EXPECT_NE(help.out.find("--frames N"), std::string::npos);
  EXPECT_NE(help.out.find("1 <= N <= 2000000000"), std::string::npos);
}

TEST_F(RenderTool, WritesTheBufferAsItLiesAndThePictureUpright) {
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
TEST_F(RenderTool, EachOptionSetsItsOwnField) {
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

TEST_F(RenderTool, LightFromTheBarsChangesThePicture) {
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
TEST_F(RenderTool, DashWritesToStandardOutput) {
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

TEST_F(RenderTool, RefusesToWriteBinaryToATerminal) {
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
TEST_F(RenderTool, AFailedWriteIsReportedAndLeavesNoPartialFile) {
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
      // A file system that fills up part way: the size limit stops the write,
      // and its signal is not left to end the process part way.
      {"full part way, raw",
       {"--raw", raw},
       "glow-orbs-render: cannot write " + raw + ": File too large\n",
       "ulimit -f 64;"},
      {"full part way, png",
       {"--png", png},
       "glow-orbs-render: cannot write " + png + ": File too large\n",
       "ulimit -f 2;"},
      {"standard output full",
       {"--png", "-"},
       "glow-orbs-render: cannot write standard output: No space left on device\n",
       "exec >/dev/full;"},
      {"the usage to a full device",
       {"--help"},
       "glow-orbs-render: cannot write standard output: No space left on device\n",
       "exec >/dev/full;"},
      {"too few descriptors",
       {"--png", png},
       "glow-orbs-render: cannot run with a limit of 8 open files (ulimit -n): it needs 16\n",
       // Descriptors a caller left open (ctest's log) would fill the few allowed.
       "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 8;"},
      // Enough to render, too little for the PNG encoder (a 32-bit process
      // maps less).
      {"too little memory to encode",
       {"--png", png},
       "glow-orbs-render: run-time error: out of memory\n",
       sizeof(void*) == 4 ? "ulimit -v 75500;" : "ulimit -v 76000;"},
      {"too little memory to render",
       {"--png", png},
       "glow-orbs-render: run-time error: out of memory\n",
       "ulimit -v 73000;"},
  };
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // A sanitizer's own memory use cannot meet the limit.
    if (std::string_view(c.prelude).find("ulimit -v") != std::string_view::npos && kSanitizedBuild)
      continue;
    // Under an emulator a limit falls on the emulator's own memory, files and
    // descriptors, not on the tool.
    if (std::string_view(c.prelude).find("ulimit") != std::string_view::npos &&
        testing_support::Emulated()) {
      std::printf("%s: not run under emulation\n", c.name);
      continue;
    }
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

// From the smallest memory limit the tool's libraries can be mapped under up
// to the first one it renders under, every run ends in one line of its own
// that says memory ran out, and leaves the earlier picture: also where Qt's
// initializers throw, or libgomp's speak and end the process, before main.
// (Below that the dynamic loader itself refuses, in its own line and with
// status 127, before any code of the tool runs: LoaderRefused.)
TEST_F(RenderTool, EveryMemoryLimitEitherRendersOrEndsInOneLine) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's own memory use cannot meet the limit";
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the limit falls on the emulator's own memory";
  const std::string dir = testing::TempDir() + "glow-tool-memory-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string png = dir + "/frame.png";
  int loaderRefused = 0, ended = 0;
  bool rendered = false;
  for (int kilobytes = 50'000; kilobytes <= 300'000 && !rendered; kilobytes += 200) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << kilobytes);
    std::ofstream(png) << "earlier";
    const auto result = testing_support::Run(
        "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\" --frames 1 --png \"$1\"",
         kTool, png});
    if (testing_support::LoaderRefused(result, kTool)) {
      ++loaderRefused;
      continue;
    }
    rendered = result.status.code == 0;
    if (rendered) {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Slurp(png).substr(1, 3), "PNG");
      break;
    }
    ++ended;
    EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
    EXPECT_TRUE(result.err.starts_with("glow-orbs-render: ") && result.err.ends_with("\n") &&
                result.err.find('\n') == result.err.size() - 1 &&
                (result.err.find("memory") != std::string::npos ||
                 result.err.find("Out of memory") != std::string::npos))
        << result.err;
    EXPECT_TRUE(Slurp(png) == "earlier") << "the earlier picture was changed";
  }
  std::printf("memory limits: the loader refused %d, the tool ended in its line %d times\n",
              loaderRefused, ended);
  EXPECT_TRUE(rendered) << "the tool rendered under no limit up to 300 MB";
  EXPECT_GT(ended, 0) << "no limit met the tool's start-up";
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u) << "a temporary file was left behind";
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

struct OutputName {
  const char* name;
  std::string shell;  // runs the tool as "$0" with its file name as "$1"
  std::string file;   // where the picture must end up; "" for standard output
  std::string link;   // a symbolic link that must stay one, if any
  // Run where /dev is the work folder's own, in a private mount namespace:
  // on a fault the link replaced is not the system's.
  bool privateDev = false;
};

// A name is followed to the file it stands for: through a link the file it
// names is replaced and the link stays; a device or a pipe behind a name is
// written as a stream.
TEST_F(RenderTool, WritesTheFileANameStandsFor) {
  const std::string dir = testing::TempDir() + "glow-tool-names-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string reference = dir + "/reference.png";
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "2", "--png", reference}).status.code, 0);
  const std::string picture = Slurp(reference);
  const OutputName cases[] = {
      {"a link to an earlier picture",
       "echo earlier > target.png; ln -s target.png link.png; exec \"$0\" --frames 2 --png "
       "link.png",
       "target.png", "link.png"},
      {"a link to a file not made yet",
       "ln -s sub/new.png link.png; mkdir sub; exec \"$0\" --frames 2 --png link.png",
       "sub/new.png", "link.png"},
      {"a link to a link",
       "ln -s target.png one.png; ln -s one.png two.png; exec \"$0\" --frames 2 --png two.png",
       "target.png", "two.png"},
      {"/dev/stdout into a file",
       "mkdir dev && touch dev/null && ln -s /proc/self/fd/1 dev/stdout && exec unshare -m sh -c "
       "'mount --bind /dev/null dev/null && mount --rbind dev /dev && "
       "exec \"$0\" --frames 2 --png /dev/stdout > out.png' \"$0\"",
       "out.png", "dev/stdout", true},
      {"/dev/stdout into a pipe", "\"$0\" --frames 2 --png /dev/stdout | cat", "", ""},
  };
  const bool namespaces =
      testing_support::Run("/bin/sh", {"-c", "exec unshare -m true"}).status.code == 0;
  for (const OutputName& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.privateDev && !namespaces) {
      std::printf("left out: %s (needs root for a private mount namespace)\n", c.name);
      continue;
    }
    const std::string work = dir + "/work";
    std::filesystem::create_directories(work);
    const auto result =
        testing_support::Run("/bin/sh", {"-c", "cd \"$1\" && " + c.shell, kTool, work});
    EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 0");
    EXPECT_EQ(result.err, "");
    const std::string written = c.file.empty() ? result.out : Slurp(work + "/" + c.file);
    EXPECT_TRUE(written == picture) << "the picture is not in " << c.file;
    if (!c.link.empty()) {
      EXPECT_TRUE(std::filesystem::is_symlink(work + "/" + c.link));
    }
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
      leftovers += entry.path().string().find(".png.") != std::string::npos;
    EXPECT_EQ(leftovers, 0u) << "a temporary file was left behind";
    std::filesystem::remove_all(work);
  }
  std::filesystem::remove_all(dir);
}

// A reader that stops reading ends the tool as it ends the standard tools:
// quietly, by SIGPIPE, even where the caller ignores that signal.
TEST_F(RenderTool, AReaderThatGoesEndsItQuietlyBySigpipe) {
  for (const char* prelude : {"", "trap '' PIPE;"}) {
    SCOPED_TRACE(prelude);
    const auto result = testing_support::Run(
        "/bin/bash", {"-c",
                      std::string(prelude) + " \"$0\" --frames 1 --raw - | head -c1 > /dev/null; "
                                             "echo \"${PIPESTATUS[0]}\"",
                      kTool});
    EXPECT_EQ(result.out, "141\n");
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
