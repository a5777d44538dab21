// Runs the program's own set-up and frame step on an in-memory drawing area of
// the window's size, without a window, and writes the last picture out.

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/WindowDesign.h"
#include "app/mdlMain.h"
#include "platform/Quoted.h"
#include "platform/exit/BeforeMain.h"
#include "platform/exit/CrashHandlers.h"
#include "platform/exit/Limits.h"
#include "platform/exit/Report.h"
#include "platform/gdi/MemoryForms.h"
#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "tools/OutputFile.h"

namespace {

using design::kLightRange;
using design::kPictureHeight;
using design::kPictureWidth;
// Also the figure in the usage text and in the --frames error, so all three follow this constant;
// it is 64-bit like the result of ParseInteger that it is compared with.
constexpr std::int64_t kMostFrames = 2'000'000'000;

// Shared by the usage text and the --light error, so both state the bounds that ParseLight checks;
// a range of 5 would read "-5..5".
const std::string kLightWithin = std::to_string(-kLightRange) + ".." + std::to_string(kLightRange);

std::string UsageText() {
  char text[1024];
  // The arguments must keep the order of the placeholders. Text beyond 1023 characters would be
  // cut off silently, so a longer help text needs a larger array.
  std::snprintf(text, sizeof text,
                "usage: glow-orbs-render --frames N [--light X,Y] [--raw FILE] [--png FILE]\n"
                "  Renders N frames (1 <= N <= %lld) of the spheres on a %d x %d\n"
                "  drawing area, as the window would, and writes the last one.\n"
                "  --light X,Y  sets the light's x and y first (integers, %s each)\n"
                "  --raw FILE   the pixel buffer as it lies in memory: %d x %d x 4 bytes,\n"
                "               bottom row first, each pixel blue, green, red, reserved\n"
                "  --png FILE   the picture as the window shows it, top row first\n"
                "  FILE - is standard output (not a terminal). Each option is given once.\n"
                "  --help       this text\n",
                static_cast<long long>(kMostFrames), kPictureWidth, kPictureHeight,
                kLightWithin.c_str(), kPictureWidth, kPictureHeight);
  return text;
}

// An empty field means the option was not given. ParseOptions returns only with `frames` set,
// which lets main read it unchecked.
struct Options {
  std::optional<std::int64_t> frames;
  std::optional<std::pair<int, int>> light;
  std::optional<std::string> raw;
  std::optional<std::string> png;
};

// Ends with status 2 and keeps standard output free for picture data. Callers rely on it not
// returning: they dereference the value they have just tested straight after the call.
[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "glow-orbs-render: %s\n", problem.c_str());
  std::fputs(UsageText().c_str(), stderr);
  std::exit(2);
}

// Accepts the text only if the number uses all of it: "12x" stops at the x and gives nothing, as
// do "", "+5", " 5" and a value too large for 64 bits.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Splits at the first comma, so "3,4,5" leaves "4,5" for y and is refused. The range is checked
// while the values are still 64-bit, before the narrowing to int could change them.
std::optional<std::pair<int, int>> ParseLight(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = ParseInteger(text.substr(0, comma));
  const auto y = ParseInteger(text.substr(comma + 1));
  if (!x || !y || *x < -kLightRange || *x > kLightRange || *y < -kLightRange || *y > kLightRange)
    return std::nullopt;
  return std::pair{static_cast<int>(*x), static_cast<int>(*y)};
}

// Sets an option once; a second time is refused rather than silently winning.
template <typename T>
void SetOnce(std::optional<T>& option, T value, std::string_view flag) {
  if (option) Usage(std::string(flag) + " is given more than once");
  option = std::move(value);
}

// Arguments are handled from left to right and the first problem ends the run, so "--frames 0
// --help" reports the bad count, while "--help --frames 0" prints the help. Checks that involve
// several options wait until all are read.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      // Output is buffered, so a full disk may show only at the flush; exit would flush too, but
      // ignore the failure.
      if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        platform::EndWithReport("cannot write standard output: %s", std::strerror(errno));
      std::exit(0);
    }
    const bool known =
        flag == "--frames" || flag == "--light" || flag == "--raw" || flag == "--png";
    if (!known) {
      if (flag.starts_with('-') && flag != "-") Usage("unknown option " + platform::Quoted(flag));
      Usage("unexpected argument " + platform::Quoted(flag));
    }
    if (i + 1 >= argc) Usage("missing value after " + std::string(flag));
    // The next argument is taken whatever it looks like, since "-3,4" and "-" are proper values;
    // so "--raw --png" names a file called "--png".
    const std::string_view value = argv[++i];
    if (flag == "--frames") {
      const auto frames = ParseInteger(value);
      if (!frames || *frames < 1 || *frames > kMostFrames)
        Usage("--frames needs a whole number from 1 to " + std::to_string(kMostFrames) + ", not " +
              platform::Quoted(value));
      SetOnce(options.frames, *frames, flag);
    } else if (flag == "--light") {
      const auto light = ParseLight(value);
      if (!light) Usage("--light needs X,Y: two integers within " + kLightWithin);
      SetOnce(options.light, *light, flag);
    } else {
      if (value.empty()) Usage(std::string(flag) + " needs a file name");
      // Both branches are fields of the same type, so the choice yields the field itself and
      // SetOnce fills it in place.
      SetOnce(flag == "--raw" ? options.raw : options.png, std::string(value), flag);
    }
  }
  if (!options.frames) Usage("--frames is required");
  // Tested before SameOutput, which also counts "-" twice as one output, so that this case gets
  // the clearer message.
  if (options.raw && options.png && tool::IsStandardOutput(*options.raw) &&
      tool::IsStandardOutput(*options.png))
    Usage("only one of --raw and --png can go to standard output");
  // Catches different spellings such as "a" and "./a", where the PNG, written second, would
  // replace the raw pixels.
  if (options.raw && options.png && tool::SameOutput(*options.raw, *options.png))
    Usage("--raw and --png name the same file");
  const bool toStandardOutput = (options.raw && tool::IsStandardOutput(*options.raw)) ||
                                (options.png && tool::IsStandardOutput(*options.png));
  // Refused here, before any frame is rendered, rather than after a long run.
  if (toStandardOutput && tool::StandardOutputIsTerminal())
    Usage("standard output is a terminal; redirect it to a file or a pipe");
  return options;
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& reason) {
  const std::string name =
      tool::IsStandardOutput(path) ? "standard output" : platform::Quoted(path);
  platform::EndWithReport("cannot write %s: %s", name.c_str(), reason.c_str());
}

void Write(const std::string& path, std::span<const std::byte> bytes) {
  // An empty string means success; anything else is the reason, and CannotWrite ends the process
  // with it.
  if (const std::string problem = tool::WriteWholeFile(path, bytes); !problem.empty())
    CannotWrite(path, problem);
}

}  // namespace

GLOW_BEFORE_LIBRARIES_START("glow-orbs-render");

int main(int argc, char** argv) {
  platform::LibrariesStarted();
  platform::InstallRunTimeErrorHandlers();
  platform::SetReportName("glow-orbs-render");
  // The libraries, the plugins Qt looks through and the output file.
  platform::RequireOpenFiles(16);
  // A file size limit makes a write fail, reported as such, instead of
  // ending the process part way through with the temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  const Options options = ParseOptions(argc, argv);

  // Lives until main returns, because InstallForms is handed its address and the PNG is taken from
  // it after the last frame.
  platform::MemoryForms forms(kPictureWidth, kPictureHeight);
  platform::InstallForms(&forms);

  SphereTable spheres{};
  SetUpFrameLoop(spheres);
  // As the scroll bars would set the light, after set-up and before a frame.
  if (options.light) {
    mdlMain::Light.x = float(options.light->first);
    mdlMain::Light.y = float(options.light->second);
  }
  // Every frame works on the same table, and nothing is written between frames, so only the last
  // picture reaches the outputs.
  for (std::int64_t frame = 0; frame < *options.frames; ++frame) RunFrameStep(spheres);

  // A view of the pixels' own memory, without conversion or copy. This output is complete before
  // the PNG is begun, so a PNG failure leaves it in place.
  if (options.raw) Write(*options.raw, std::as_bytes(std::span(mdlMain::PixelBuffer.pixels)));
  if (options.png) {
    std::string problem;
    const std::vector<std::byte> png = forms.Area().PictureAsPng(&problem);
    // Encoded PNG data is never empty, as it starts with a signature, so emptiness can stand for
    // failure, with the reason in `problem`.
    if (png.empty()) CannotWrite(*options.png, "the picture cannot be encoded as PNG: " + problem);
    Write(*options.png, png);
  }
  return 0;
}
