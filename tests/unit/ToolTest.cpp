#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "tests/support/Build.h"
#include "tests/support/MemoryLoop.h"
#include "tests/support/ModuleState.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchDir.h"

namespace {

class RenderTool : public ModuleStateAtStart<> {};

const std::string kTool = GLOW_RENDER_PATH;
// The tool with the mark of tests/support/StartedMark.cpp.
const std::string kToolProbe = GLOW_RENDER_PROBE_PATH;

std::string TempFile(const char* suffix) {
  return testing::TempDir() + "glow-tool-" + std::to_string(::getpid()) + suffix;
}

struct BadArguments {
  std::vector<std::string> args;
  std::string problem;  // the first line, after "glow-orbs-render: "
};

TEST_F(RenderTool, BadArgumentsGetTheReasonUsageAndStatus2) {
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
      {{"--frames", "2", "--colour", "red"}, "unknown option '--colour'"},
      {{"--unknown"}, "unknown option '--unknown'"},
      {{"--frames", "2", "extra"}, "unexpected argument 'extra'"},
      // Too long for a line: its start, its end, and how much is left out.
      {{"--frames", "2", std::string(2000, 'x')},
       "unexpected argument '" + std::string(240, 'x') + "'...(1520 bytes)...'" +
           std::string(240, 'x') + "'"},
      {{"-"}, "unexpected argument '-'"},
      // What is echoed stays on its line and sends the terminal nothing.
      {{"--frames", "2", "--col\nour\x1b[2J"}, "unknown option '--col\\nour\\x1b[2J'"},
      {{"--frames", "1\r\t'\\"},
       "--frames needs a whole number from 1 to 2000000000, not "
       "'1\\r\\t\\'\\\\'"},
      {{"--frames", "2",
        "\xc2\x9b"
        "2J\xff\xc3\xa9"},
       "unexpected argument '\\xc2\\x9b2J\\xff\xc3\xa9'"},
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
  std::string prelude = "";
};

// The least memory limit, to 200 KB, under which the tool renders the
// buffer: too little to encode the picture as well. Where a limit cannot
// meet the tool alone (a sanitizer's memory, an emulator's) there is none.
int LeastMemoryToRender() {
  if (kSanitizedBuild || testing_support::Emulated()) return 0;
  for (int kilobytes = 70'000; kilobytes <= 120'000; kilobytes += 200) {
    const auto result = testing_support::Run(
        "/bin/sh",
        {"-c",
         "ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\" --frames 1 --raw /dev/null",
         kTool});
    if (result.status.code == 0) return kilobytes;
  }
  return 0;
}

// Every write is checked to the close: one line naming the file and the
// reason, status 1, and no partial file under the final name.
TEST_F(RenderTool, AFailedWriteIsReportedAndLeavesNoPartialFile) {
  const testing_support::ScratchDir scratch("glow-tool-writes");
  const std::string& dir = scratch.Path();
  const std::string raw = dir + "/frame.raw";
  const std::string png = dir + "/frame.png";
  const WriteFailure cases[] = {
      {"device full, raw",
       {"--raw", "/dev/full"},
       "glow-orbs-render: cannot write '/dev/full': No space left on device\n"},
      {"device full, png",
       {"--png", "/dev/full"},
       "glow-orbs-render: cannot write '/dev/full': No space left on device\n"},
      {"no such folder",
       {"--raw", "/nonexistent-dir/x.raw"},
       "glow-orbs-render: cannot write '/nonexistent-dir/x.raw': No such file or directory\n"},
      // A name's control characters are not the terminal's, nor its lines.
      {"a name with a newline and an escape",
       {"--raw", "/nonexistent-dir/a\nb\x1b]0;title\a"},
       "glow-orbs-render: cannot write '/nonexistent-dir/a\\nb\\x1b]0;title\\x07': No such file or "
       "directory\n"},
      // A file system that fills up part way: the size limit stops the write,
      // and its signal is not left to end the process part way.
      {"full part way, raw",
       {"--raw", raw},
       "glow-orbs-render: cannot write '" + raw + "': File too large\n",
       "ulimit -f 64;"},
      {"full part way, png",
       {"--png", png},
       "glow-orbs-render: cannot write '" + png + "': File too large\n",
       "ulimit -f 2;"},
      {"standard output full",
       {"--png", "-"},
       "glow-orbs-render: cannot write standard output: No space left on device\n",
       "exec >/dev/full;"},
      // A closed standard output, or one open for reading only, takes no
      // picture: the standard tools' reason, not a success.
      {"standard output closed, png",
       {"--png", "-"},
       "glow-orbs-render: cannot write standard output: Bad file descriptor\n",
       "exec >&-;"},
      {"standard output closed, raw",
       {"--raw", "-"},
       "glow-orbs-render: cannot write standard output: Bad file descriptor\n",
       "exec >&-;"},
      {"standard output open for reading",
       {"--raw", "-"},
       "glow-orbs-render: cannot write standard output: Bad file descriptor\n",
       "exec 1</dev/null;"},
      // Named, a closed standard output is no file, as the shell finds, and
      // not the /dev/null that holds its place.
      {"/dev/stdout closed",
       {"--png", "/dev/stdout"},
       "glow-orbs-render: cannot write '/dev/stdout': No such file or directory\n",
       "exec >&-;"},
      {"/dev/fd/1 closed",
       {"--raw", "/dev/fd/1"},
       "glow-orbs-render: cannot write '/dev/fd/1': No such file or directory\n",
       "exec >&-;"},
      {"the usage to a closed output",
       {"--help"},
       "glow-orbs-render: cannot write standard output: Bad file descriptor\n",
       "exec >&-;"},
      {"the usage to a full device",
       {"--help"},
       "glow-orbs-render: cannot write standard output: No space left on device\n",
       "exec >/dev/full;"},
      {"too few descriptors",
       {"--png", png},
       "glow-orbs-render: cannot run with a limit of 8 open files (ulimit -n): it needs 16\n",
       // Descriptors a caller left open (ctest's log) would fill the few allowed.
       "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 8;"},
      // Enough to render, too little for the PNG encoder (found, since a
      // 32-bit process maps less, and the mappings' layout moves it).
      {"too little memory to encode",
       {"--png", png},
       "glow-orbs-render: run-time error: out of memory\n",
       "ulimit -v " + std::to_string(LeastMemoryToRender()) + ";"},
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
}

// From the smallest memory limit the tool's libraries can be mapped under up
// to the first one it renders under, every run ends in one line of its own
// that says memory ran out, and leaves the earlier picture: also where Qt's
// initializers throw, or libgomp's speak and end the process, before main.
// (Below that the dynamic loader itself refuses, in its own line and with
// status 127, before any code of the tool runs: the probe of the tool, its
// own code with a mark made by its first step, tells those runs by the mark
// that is not there, whatever the loader said.)
TEST_F(RenderTool, EveryMemoryLimitEitherRendersOrEndsInOneLine) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's own memory use cannot meet the limit";
  if (testing_support::Emulated())
    GTEST_SKIP() << "under emulation the limit falls on the emulator's own memory";
  const testing_support::ScratchDir scratch("glow-tool-memory");
  const std::string& dir = scratch.Path();
  const std::string png = dir + "/frame.png";
  const testing_support::ScratchDir marks("glow-tool-started");
  const std::string mark = marks.Path() + "/started";
  int loaderRefused = 0, ended = 0;
  bool rendered = false;
  for (int kilobytes = 50'000; kilobytes <= 300'000 && !rendered; kilobytes += 200) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << kilobytes);
    std::ofstream(png) << "earlier";
    std::filesystem::remove(mark);
    const auto result = testing_support::Run(
        "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\" --frames 1 --png \"$1\"",
         kToolProbe, png},
        {"GLOWORBS_PROBE_STARTED=" + mark});
    if (!std::filesystem::exists(mark) &&
        testing_support::DescribeStatus(result.status) == "exited with status 127") {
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
    EXPECT_TRUE(testing_support::OneLineOfOurs(result.err, "glow-orbs-render: ") &&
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
  bool raw = false;  // the buffer, larger than a pipe holds, and not the picture
};

// A name is followed to the file it stands for: through a link the file it
// names is replaced and the link stays; a device or a pipe behind a name is
// written as a stream.
TEST_F(RenderTool, WritesTheFileANameStandsFor) {
  const testing_support::ScratchDir scratch("glow-tool-names");
  const std::string& dir = scratch.Path();
  const std::string reference = dir + "/reference.png";
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "2", "--png", reference}).status.code, 0);
  const std::string picture = Slurp(reference);
  ASSERT_EQ(
      testing_support::Run(kTool, {"--frames", "2", "--raw", dir + "/reference.raw"}).status.code,
      0);
  const std::string buffer = Slurp(dir + "/reference.raw");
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
      // The shell's `>` would write into the file the descriptor holds; there
      // is no name to put another beside.
      {"a deleted file through /proc/self/fd",
       "exec 3<>out.png; rm out.png; \"$0\" --frames 2 --png /proc/self/fd/3 && "
       "cat /proc/self/fd/3 > copy.png",
       "copy.png", ""},
      // A pipe stays one, whether its reader is there first or comes later.
      {"a named pipe, read from the start",
       "mkfifo pipe; cat pipe > out.raw & sleep 0.2; \"$0\" --frames 2 --raw pipe && wait $! && "
       "test -p pipe || { kill $!; exit 1; }",
       "out.raw", "", false, true},
      {"a named pipe, read from later",
       "mkfifo pipe; (sleep 1; exec cat pipe > out.raw) & \"$0\" --frames 2 --raw pipe && "
       "wait $! && test -p pipe || { kill $!; exit 1; }",
       "out.raw", "", false, true},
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
    EXPECT_TRUE(written == (c.raw ? buffer : picture)) << "the picture is not in " << c.file;
    if (!c.link.empty()) {
      EXPECT_TRUE(std::filesystem::is_symlink(work + "/" + c.link));
    }
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
      leftovers += entry.path().string().find(".png.") != std::string::npos ||
                   entry.path().string().find(" (deleted)") != std::string::npos;
    EXPECT_EQ(leftovers, 0u) << "a temporary file was left behind";
    std::filesystem::remove_all(work);
  }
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

namespace {

// Who a case runs as: the test's own user, and, where that is root, also an
// ordinary one (uid 65534). `other` owns what the user does not; 65533 needs
// no entry in the user list.
struct Runner {
  const char* name;
  uid_t uid;
  std::vector<std::string> prefix;  // runs a program as this user
};

std::vector<Runner> Runners() {
  std::vector<Runner> runners;
  const uid_t self = ::getuid();
  runners.push_back({self == 0 ? "root" : "the test's user", self, {}});
  if (self == 0) {
    if (testing_support::Run("/bin/sh", {"-c", "command -v setpriv"}).status.code == 0) {
      runners.push_back({"an ordinary user",
                         65534,
                         {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}});
    } else {
      std::printf("left out: the runs as an ordinary user (no setpriv)\n");
    }
  }
  return runners;
}

constexpr uid_t kOtherUser = 65533;

// Runs `command` with `args` ($0, $1, ...) through sh as `runner`.
testing_support::RunResult RunAs(const Runner& runner, const std::string& command,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> line = runner.prefix;
  line.insert(line.end(), {"/bin/sh", "-c", command});
  line.insert(line.end(), args.begin(), args.end());
  // setpriv found on the PATH, by env.
  if (!runner.prefix.empty()) return testing_support::Run("/usr/bin/env", line);
  line.erase(line.begin());
  return testing_support::Run("/bin/sh", line);
}

// The shell's own verdict on `>` of `picture` into `target`, run as `runner`
// in `folder`: "" if it writes it, else its reason, the words after its last
// colon. What a special file of /proc makes of the bytes depends on who writes
// them (/proc/self is the writer): there only the shell's opening is asked.
std::string ShellVerdict(const Runner& runner, const std::string& folder, const std::string& target,
                         const std::string& picture) {
  const bool special = target.starts_with("/proc/");
  const auto result =
      RunAs(runner, special ? "cd \"$0\" && : > \"$1\"" : "cd \"$0\" && cat \"$2\" > \"$1\"",
            {folder, target, picture});
  if (result.status.code == 0) return "";
  const std::string reason = result.err.substr(0, result.err.find('\n'));
  return reason.substr(reason.rfind(": ") + 2);
}

struct ShellCase {
  const char* name;
  // sh lines run by the test's user in an empty folder, $OTHER another
  // user's id; what the test's user made is then the runner's.
  const char* setup;
  const char* target;  // relative to that folder, or absolute
  // The reason the write is refused, "" where it is made; nullptr where a
  // setting of the system's decides (fs.protected_regular), so only the
  // shell's verdict.
  const char* asUser;
  const char* asRoot;
  bool needsRoot = false;  // to give a file to another user
  // f.png given an access list (another user may write it too) and an
  // attribute of the user's, by the test itself.
  bool attributes = false;
};

// Gives `path` an access list that lets `other` write too, and an attribute
// "user.glow"; false where the file system keeps neither.
bool GiveAttributes(const std::string& path, uid_t other) {
  // The system.posix_acl_access layout: a version, then (tag, permissions,
  // id) entries in the order of their tags, little-endian.
  std::string list;
  auto add = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xffu);
  };
  add(2, 4);
  const std::uint32_t entries[][3] = {
      {0x01, 6, ~0u}, {0x02, 6, other}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  for (const auto& [tag, permissions, id] : entries) {
    add(tag, 2);
    add(permissions, 2);
    add(id, 4);
  }
  return ::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0 &&
         ::setxattr(path.c_str(), "user.glow", "orbs", 4, 0) == 0;
}

struct Entry {
  std::string name;
  std::uintmax_t mode, uid, gid;
  std::string attributes;  // the extended ones, names and values
  std::string content;     // a regular file's
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* out) {
  *out << e.name << " " << std::oct << e.mode << std::dec << " " << e.uid << ":" << e.gid << " "
       << testing::PrintToString(e.attributes) << " " << e.content.size() << " bytes";
}

// A file's extended attributes as one string, in the order of their names.
std::string Attributes(const std::string& path) {
  char names[4096];
  const ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
  std::vector<std::string> each;
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t size = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
    each.push_back(std::string(names + at) + "=" +
                   std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0))));
  }
  std::sort(each.begin(), each.end());
  std::string all;
  for (const std::string& one : each) all += one + ";";
  return all;
}

// Every name under `folder` with its mode and owner, but `except`.
std::vector<Entry> Listing(const std::string& folder, const std::string& except = "") {
  std::vector<Entry> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    const std::string name = entry.path().string().substr(folder.size());
    if (name != except)
      entries.push_back({name, info.st_mode, info.st_uid, info.st_gid,
                         Attributes(entry.path().string()),
                         S_ISREG(info.st_mode) ? Slurp(entry.path().string()) : ""});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// The file `target` stands for, as `folder` lists it; "" if none.
std::string ListedName(const std::string& folder, const std::string& target) {
  std::error_code error;
  const auto file = std::filesystem::canonical(folder + "/" + target, error);
  if (error) return "";
  return file.string().substr(std::filesystem::canonical(folder).string().size());
}

// After the shell's `>` wrote the picture into `target` in one folder, and the
// tool in the other, or each refused to: the two folders hold the same names
// with the same modes and owners, and the file the same bytes. Only where an
// ordinary user replaces another user's file may the owner differ, the
// user's own now.
void ExpectTheFolderTheShellLeft(const std::string& shellFolder, const std::string& toolFolder,
                                 const std::string& target, bool othersFile) {
  const std::string file = ListedName(toolFolder, target);
  auto shell = Listing(shellFolder), tool = Listing(toolFolder);
  if (othersFile) {
    for (auto* list : {&shell, &tool})
      for (Entry& e : *list)
        if (e.name == file) e.uid = e.gid = 0;
  }
  EXPECT_EQ(tool, shell) << "the folder differs from the shell's";
  std::error_code error;
  if (!file.empty() && std::filesystem::is_regular_file(toolFolder + file, error)) {
    EXPECT_TRUE(Slurp(toolFolder + file) == Slurp(shellFolder + file))
        << "the file differs from the shell's";
  }
}

// The tool writes what the shell's `>` would let the same user write, and
// refuses what it refuses with the shell's reason.
TEST_F(RenderTool, WritesWhatTheShellWouldAndRefusesWhatItWould) {
  const testing_support::ScratchDir scratch("glow-tool-shell",
                                            testing_support::ScratchDir::Access::kOthersMayEnter);
  const std::string& dir = scratch.Path();
  const std::string reference = dir + "/reference.png";
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "1", "--png", reference}).status.code, 0);
  const std::string picture = Slurp(reference);
  const ShellCase cases[] = {
      {"a read-only file", "echo earlier > f.png; chmod 444 f.png", "f.png", "Permission denied",
       ""},
      {"a link to a read-only file", "echo earlier > f.png; chmod 444 f.png; ln -s f.png l.png",
       "l.png", "Permission denied", ""},
      {"a private file", "echo earlier > f.png; chmod 600 f.png", "f.png", "", ""},
      {"a group's file, set-group-id", "echo earlier > f.png; chmod 2770 f.png", "f.png", "", ""},
      {"a file in a folder not writable", "mkdir sub; echo earlier > sub/f.png; chmod 555 sub",
       "sub/f.png", "", ""},
      {"a new file in a folder not writable", "mkdir sub; chmod 555 sub", "sub/new.png",
       "Permission denied", ""},
      {"a file in a folder not searchable", "mkdir sub; echo earlier > sub/f.png; chmod 666 sub",
       "sub/f.png", "Permission denied", ""},
      {"a folder", "mkdir f.png", "f.png", "Is a directory", "Is a directory"},
      {"a name ending in a slash", "", "new.png/", "Is a directory", "Is a directory"},
      {"a program being run",
       "cp /bin/sleep busy; ./busy 30 < /dev/null > /dev/null 2>&1 & echo $! > \"$0.pid\"", "busy",
       "Text file busy", "Text file busy"},
      {"a special file of /proc", "", "/proc/self/comm", "", ""},
      {"another user's file all may write",
       "echo earlier > f.png; chmod 666 f.png; chown $OTHER:$OTHER f.png", "f.png", "", "", true},
      {"another user's read-only file",
       "echo earlier > f.png; chmod 644 f.png; chown $OTHER:$OTHER f.png", "f.png",
       "Permission denied", "", true},
      {"another user's file in a sticky folder",
       "mkdir sub; echo earlier > sub/f.png; chmod 666 sub/f.png; chown $OTHER sub/f.png sub; "
       "chmod 1777 sub",
       "sub/f.png", nullptr, nullptr, true},
      {"a file with a second name", "echo earlier > f.png; ln f.png g.png", "f.png", "", ""},
      {"a file with an access list and an attribute", "echo earlier > f.png", "f.png", "", "",
       false, true},
  };
  for (const Runner& runner : Runners()) {
    for (const ShellCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", as " << runner.name);
      if (c.needsRoot && ::getuid() != 0) {
        std::printf("left out: %s (needs root to give a file away)\n", c.name);
        continue;
      }
      // One folder for the shell's verdict, one for the tool's.
      const std::string folders[] = {dir + "/shell", dir + "/tool"};
      for (const std::string& folder : folders) {
        std::filesystem::create_directories(folder);
        std::string setup = std::string("cd \"$0\" || exit 1\n") + c.setup + "\n";
        if (runner.uid != ::getuid())
          setup += "find . -user " + std::to_string(::getuid()) + " -exec chown -h " +
                   std::to_string(runner.uid) + ":" + std::to_string(runner.uid) + " {} +";
        ASSERT_EQ(testing_support::Run("/bin/sh", {"-c", setup, folder},
                                       {"OTHER=" + std::to_string(kOtherUser)})
                      .status.code,
                  0);
      }
      if (c.attributes && !(GiveAttributes(folders[0] + "/f.png", kOtherUser) &&
                            GiveAttributes(folders[1] + "/f.png", kOtherUser))) {
        std::printf("left out: %s (the file system keeps none)\n", c.name);
        for (const std::string& made : folders) std::filesystem::remove_all(made);
        continue;
      }
      const std::string& folder = folders[1];
      const bool inFolder = c.target[0] != '/';
      struct stat old {};
      const bool othersFile = inFolder && runner.uid != 0 &&
                              ::stat((folder + "/" + c.target).c_str(), &old) == 0 &&
                              old.st_uid != runner.uid;
      const std::string shell = ShellVerdict(runner, folders[0], c.target, reference);
      const char* expected = runner.uid == 0 ? c.asRoot : c.asUser;
      if (expected != nullptr) {
        EXPECT_EQ(shell, expected) << "the shell's own verdict";
      }
      const auto result = RunAs(runner, "cd \"$0\" && exec \"$1\" --frames 1 --png \"$2\"",
                                {folder, kTool, c.target});
      if (shell.empty()) {
        EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 0");
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
        EXPECT_EQ(result.err, "glow-orbs-render: cannot write '" + std::string(c.target) +
                                  "': " + shell + "\n");
      }
      if (inFolder) ExpectTheFolderTheShellLeft(folders[0], folder, c.target, othersFile);
      for (const std::string& made : folders) {
        if (std::filesystem::exists(made + ".pid")) {
          ::kill(static_cast<pid_t>(std::stol(Slurp(made + ".pid"))), SIGKILL);
          std::filesystem::remove(made + ".pid");
        }
        testing_support::Run("/bin/sh", {"-c", "chmod -R u+rwX \"$0\"; rm -rf \"$0\"", made});
      }
    }
  }
}

}  // namespace

namespace {

// Any name the system takes is written, the longest too, new or over an
// earlier file: the temporary beside it keeps within the longest name, and is
// made through its folder, not a longer path. What the system refuses is
// refused as the shell's `>` refuses it.
TEST_F(RenderTool, WritesNamesAsLongAsTheSystemTakes) {
  const testing_support::ScratchDir scratch("glow-tool-long");
  const std::string& dir = scratch.Path();
  const std::string reference = dir + "/reference.png";
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "1", "--png", reference}).status.code, 0);
  const std::string picture = Slurp(reference);
  // Folders deep enough that a name of `length` ends the path at 4095 bytes.
  const std::string component(200, 'd');
  std::string deep = dir;
  while (deep.size() + 1 + component.size() + 1 + 100 <= 4095) deep += "/" + component;
  std::filesystem::create_directories(deep);
  const std::size_t rest = 4095 - deep.size() - 1;
  struct Case {
    const char* name;
    std::string path;
    const char* reason;  // "" where it is written
  };
  const Case cases[] = {
      {"a name of 249 bytes", dir + "/" + std::string(249, 'n'), ""},
      {"a name of 254 bytes", dir + "/" + std::string(254, 'n'), ""},
      {"a name of 255 bytes", dir + "/" + std::string(255, 'n'), ""},
      {"a name of 256 bytes", dir + "/" + std::string(256, 'n'), "File name too long"},
      {"a path of 4095 bytes", deep + "/" + std::string(rest, 'n'), ""},
      {"a path of 4096 bytes", deep + "/" + std::string(rest + 1, 'n'), "File name too long"},
  };
  const Runner self{"the test's user", ::getuid(), {}};
  for (const Case& c : cases) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (earlier ? ", over an earlier file" : ""));
      const std::string shell = ShellVerdict(self, dir, c.path, reference);
      EXPECT_EQ(shell, c.reason) << "the shell's own verdict";
      if (shell.empty()) {
        if (earlier) {
          std::ofstream(c.path) << "earlier";
        } else {
          std::filesystem::remove(c.path);
        }
      }
      const auto result = testing_support::Run(kTool, {"--frames", "1", "--png", c.path});
      if (shell.empty()) {
        EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 0");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(Slurp(c.path) == picture) << "the picture is not there";
      } else {
        // One line, the name's start in it, and the reason at its end.
        const std::string start = "glow-orbs-render: cannot write '" + c.path.substr(0, 100);
        const std::string end = "': " + std::string(c.reason) + "\n";
        EXPECT_EQ(testing_support::DescribeStatus(result.status), "exited with status 1");
        EXPECT_TRUE(testing_support::OneLineOfOurs(result.err, start) && result.err.ends_with(end))
            << result.err;
      }
      // The picture and the reference, or just the reference: no temporary.
      const std::string folder = c.path.substr(0, c.path.rfind('/'));
      std::size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file();
      EXPECT_EQ(files, (folder == dir ? 1u : 0u) + (shell.empty() ? 1u : 0u));
      std::error_code ignored;
      std::filesystem::remove(c.path, ignored);
    }
  }
}

}  // namespace

namespace {

const std::string kSignalInWrite = GLOW_SIGNAL_IN_WRITE_PATH;

struct Interruption {
  const char* name;
  int signal;
  const char* prelude;  // shell lines before the tool, e.g. a signal ignored
  bool earlier;         // an earlier file under the name
  bool ends;            // the signal ends the run
};

// A signal that arrives in the middle of writing a file and ends the run
// leaves the folder as it was: the earlier file as it was, or none, and no
// temporary. One the caller ignores (nohup, a background job) stays ignored,
// and the file is written.
TEST_F(RenderTool, AnInterruptedWriteLeavesTheFolderAsItWas) {
  if (testing_support::Emulated())
    GTEST_SKIP() << "the emulator's own system calls cannot be held by a filter";
  const testing_support::ScratchDir scratch("glow-tool-signal");
  const std::string& dir = scratch.Path();
  const std::string reference = dir + "/reference.raw";
  ASSERT_EQ(testing_support::Run(kTool, {"--frames", "1", "--raw", reference}).status.code, 0);
  const std::string buffer = Slurp(reference);
  const Interruption cases[] = {
      {"SIGINT, as Ctrl-C sends it", SIGINT, "", true, true},
      {"SIGTERM", SIGTERM, "", true, true},
      {"SIGTERM, no earlier file", SIGTERM, "", false, true},
      {"SIGHUP, as a closed terminal sends it", SIGHUP, "", true, true},
      {"SIGINT ignored", SIGINT, "trap '' INT;", true, false},
      {"SIGHUP ignored, as nohup does", SIGHUP, "trap '' HUP;", false, false},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/work";
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/frame.raw";
    if (c.earlier) std::ofstream(out) << "earlier";
    // Held in its first write of 100,000 bytes or more: the buffer's.
    const auto result = testing_support::Run(
        "/bin/sh",
        {"-c", std::string(c.prelude) + " exec \"$0\" \"$1\" 100000 \"$2\" --frames 1 --raw \"$3\"",
         kSignalInWrite, std::to_string(c.signal), kTool, out});
    if (result.status.exited && result.status.code == 125)
      GTEST_SKIP() << "writes cannot be held here: " << result.err;
    EXPECT_EQ(testing_support::DescribeStatus(result.status),
              c.ends ? "killed by signal " + std::to_string(c.signal) : "exited with status 0");
    EXPECT_EQ(result.err, "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    const bool there = c.earlier || !c.ends;
    EXPECT_EQ(names, there ? std::vector<std::string>{"frame.raw"} : std::vector<std::string>{});
    if (there) {
      EXPECT_TRUE(Slurp(out) == (c.ends ? "earlier" : buffer)) << "the file is not as it should be";
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
