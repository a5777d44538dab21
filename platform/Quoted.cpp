/*
 * Cuts arbitrary bytes into pieces, each holding the written form of one character and the number
 * of source bytes it came from, then joins them between quotes. Because a long text is shortened
 * by whole pieces, no escape or UTF-8 sequence is split, and the count left out is of source
 * bytes, not written ones.
 */
#include "platform/Quoted.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The length of the UTF-8 sequence at the start of `text` that stands for a
// printable character (not a C1 control), or 0.
std::size_t PrintableSequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    // 0x80 to 0xc1 are continuation bytes or could only start an overlong form; a lead above 0xf4
    // would pass 0x10ffff.
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3fu);
  }
  // Indexed by length; a smaller code is an overlong form. The bytes e0 80 af decode to 0x2f,
  // below 0x800, and are refused.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;
  return length;
}

}  // namespace

std::string Quoted(std::string_view text, std::size_t most) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Each character of the text as it is written between the quotes.
  struct Piece {
    std::string written;
    std::size_t bytes;  // of the text
  };
  std::vector<Piece> pieces;
  std::size_t total = 2;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    Piece piece{{}, 1};
    if (byte == '\'' || byte == '\\') {
      piece.written = {'\\', static_cast<char>(byte)};
    } else if (byte == '\n') {
      piece.written = "\\n";
    } else if (byte == '\t') {
      piece.written = "\\t";
    } else if (byte == '\r') {
      piece.written = "\\r";
    } else if (byte >= 0x20 && byte < 0x7f) {
      piece.written = {static_cast<char>(byte)};
    } else if (const std::size_t length = byte >= 0x80 ? PrintableSequence(text) : 0; length > 0) {
      piece = {std::string(text.substr(0, length)), length};
    } else {
      // Only one byte is consumed, so the bytes after a broken lead are each tried afresh.
      piece.written = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xfu]};
    }
    total += piece.written.size();
    text.remove_prefix(piece.bytes);
    pieces.push_back(std::move(piece));
  }
  std::string quoted = "'";
  if (total <= most) {
    for (const Piece& piece : pieces) quoted += piece.written;
    return quoted + "'";
  }
  // Too long for a line: its start and its end, and how much is left out.
  const std::size_t half = most > 64 ? (most - 32) / 2 : 16;
  // With `most` at 512 each side may hold (512 - 32) / 2 = 240 written bytes. The tail stops at
  // `first`, so no piece is written twice.
  std::size_t first = 0, last = pieces.size(), headSize = 0, tailSize = 0;
  while (first < last && headSize + pieces[first].written.size() <= half)
    headSize += pieces[first++].written.size();
  while (last > first && tailSize + pieces[last - 1].written.size() <= half)
    tailSize += pieces[--last].written.size();
  std::size_t left = 0;
  for (std::size_t i = first; i < last; ++i) left += pieces[i].bytes;
  for (std::size_t i = 0; i < first; ++i) quoted += pieces[i].written;
  quoted += "'...(" + std::to_string(left) + " bytes)...'";
  for (std::size_t i = last; i < pieces.size(); ++i) quoted += pieces[i].written;
  return quoted + "'";
}

}  // namespace platform
