// Runs the program's own set-up and frame step on an in-memory drawing area of
// the window's size, without a window, and writes the last picture out.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/mdlMain.h"
#include "platform/MemoryForms.h"
#include "platform/RunTimeError.h"
#include "render/PixelBuffer.h"
#include "scene/SceneState.h"

namespace {

constexpr int kAreaWidth = 464;
constexpr int kAreaHeight = 435;
constexpr int kLightRange = 600;
constexpr std::int64_t kMostFrames = 2'000'000'000;

constexpr const char* kUsage =
    "usage: glow-orbs-render --frames N [--light X,Y] [--raw FILE] [--png FILE]\n"
    "  Renders N frames (N >= 1) of the spheres on a 464 x 435 drawing area, as\n"
    "  the window would, and writes the last one.\n"
    "  --light X,Y  sets the light's x and y first (integers, -600..600 each)\n"
    "  --raw FILE   the pixel buffer as it lies in memory: 464 x 435 x 4 bytes,\n"
    "               bottom row first, each pixel blue, green, red, reserved\n"
    "  --png FILE   the picture as the window shows it, top row first\n"
    "  --help       this text\n";

struct Options {
  std::int64_t frames = 0;
  std::optional<std::pair<int, int>> light;
  const char* raw = nullptr;
  const char* png = nullptr;
};

[[noreturn]] void Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "glow-orbs-render: %s\n", problem);
  std::fputs(kUsage, stderr);
  std::exit(2);
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::pair<int, int>> ParseLight(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = ParseInteger(text.substr(0, comma));
  const auto y = ParseInteger(text.substr(comma + 1));
  if (!x || !y || *x < -kLightRange || *x > kLightRange || *y < -kLightRange || *y > kLightRange)
    return std::nullopt;
  return std::pair{static_cast<int>(*x), static_cast<int>(*y)};
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) Usage(("missing value after " + std::string(flag)).c_str());
    const char* value = argv[++i];
    if (flag == "--frames") {
      const auto frames = ParseInteger(value);
      if (!frames || *frames < 1 || *frames > kMostFrames)
        Usage("--frames needs a whole number >= 1");
      options.frames = *frames;
    } else if (flag == "--light") {
      options.light = ParseLight(value);
      if (!options.light) Usage("--light needs X,Y: two integers within -600..600");
    } else if (flag == "--raw") {
      options.raw = value;
    } else if (flag == "--png") {
      options.png = value;
    } else {
      Usage(("unknown option " + std::string(flag)).c_str());
    }
  }
  if (options.frames == 0) Usage("--frames is required");
  return options;
}

bool WriteRaw(const char* path, const PixelBuffer& buffer) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const std::size_t written =
      std::fwrite(buffer.pixels.data(), sizeof(PixelQuad), buffer.pixels.size(), file);
  return (std::fclose(file) == 0) && written == buffer.pixels.size();
}

[[noreturn]] void CannotWrite(const char* path) {
  std::fprintf(stderr, "glow-orbs-render: cannot write %s: %s\n", path, std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallRunTimeErrorHandlers();
  const Options options = ParseOptions(argc, argv);

  platform::MemoryForms forms(kAreaWidth, kAreaHeight);
  platform::InstallForms(&forms);

  SphereTable spheres{};
  SetUpFrameLoop(spheres);
  // As the scroll bars would set the light, after set-up and before a frame.
  if (options.light) {
    mdlMain::Light.x = float(options.light->first);
    mdlMain::Light.y = float(options.light->second);
  }
  for (std::int64_t frame = 0; frame < options.frames; ++frame) RunFrameStep(spheres);

  if (options.raw != nullptr && !WriteRaw(options.raw, mdlMain::PixelBuffer))
    CannotWrite(options.raw);
  if (options.png != nullptr &&
      !forms.Area().Image().save(QString::fromLocal8Bit(options.png), "PNG"))
    CannotWrite(options.png);
  return 0;
}
