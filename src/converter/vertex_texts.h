// The texts of the vertex coordinates: each one's bytes as the drawing shows them, and the
// ones already made in a pass kept by square and field, so that a coordinate met again is
// a lookup and a copy.
//
// Within one conversion pass the text of a coordinate depends only on its field and its
// square: the scale is fixed by the extent pass, and the vertex formula and format_single
// give the same bytes for the same operands. A text is kept under exactly the operands it
// was made from (the field's whole number, the square's bits, the scale's bits), so a
// kept text is the one the formula would make again.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "conventions/numeric/format_single.h"
#include "conventions/numeric/formulas.h"

namespace plenta {

// One coordinate's text, format_single of the vertex formula's result: at most 13 bytes.
// Sixteen bytes in all, copied whole: the bytes after the text are scratch.
struct CoordinateText {
  char bytes[kSingleTextMax];
  std::uint8_t length;  // 0: no text (an empty place of the cache)
  std::uint16_t tag;    // the cache's: which of the keys of its place the text belongs to

  std::string_view view() const { return {bytes, length}; }
};
static_assert(sizeof(CoordinateText) == 16);

// The text of `value` (vertex_coordinate(1869, 33.333332f, 3) -> " 106.23").
inline CoordinateText coordinate_text(float value) {
  char room[kSingleTextRoom];
  CoordinateText text{};
  text.length = static_cast<std::uint8_t>(format_single(value, std::span<char, kSingleTextRoom>(room)));
  std::memcpy(text.bytes, room, sizeof text.bytes);
  return text;
}

// The text of vertex_coordinate(field, scale, square): worked out every time.
inline CoordinateText worked_out_text(double field, float scale, float square) {
  return coordinate_text(vertex_coordinate(field, scale, square));
}

// The kept texts of one scale: a table of kPlaces places, each holding at most one text.
// A field of blanks then digits (0 to 99999) in a square that is a whole number from 0 to
// kLastSquare is kept; any other coordinate is worked out each time. A text made for a key
// replaces whatever its place held, so the table never grows: kPlaces x 16 bytes (2 MiB),
// taken when the first text is kept, whatever the file.
class VertexTextCache {
 public:
  static constexpr int kPlaceBits = 17;
  static constexpr std::size_t kPlaces = std::size_t{1} << kPlaceBits;
  static constexpr std::uint32_t kLastSquare = 255;
  static constexpr std::size_t kBytes = kPlaces * sizeof(CoordinateText);

  // The key, 25 bits: the square's 8 above the field's 17. Multiplied by an odd number
  // modulo 2^25, which maps the keys one to one onto themselves, it gives the place (its
  // upper 17 bits, which every bit of the key moves) and the tag (its lower 8): the two
  // together tell the key, so a text is found only under its own.
  static constexpr int kKeyBits = 25;
  static constexpr std::uint32_t kKeyMask = (std::uint32_t{1} << kKeyBits) - 1;
  static constexpr std::uint32_t kMix = 0x9E3779B1u & kKeyMask;
  static_assert(kMix % 2 == 1);

  // Where the text of (digits, square) is kept, and its tag. For the tests of keys that
  // share a place.
  static std::size_t place_of(std::uint32_t digits, std::uint32_t square) {
    return mixed(digits, square) >> (kKeyBits - kPlaceBits);
  }
  static std::uint16_t tag_of(std::uint32_t digits, std::uint32_t square) {
    return static_cast<std::uint16_t>(mixed(digits, square) & ((1u << (kKeyBits - kPlaceBits)) - 1));
  }

  // The texts from here on are those of `scale`: the kept ones go when it is another.
  void use_scale(float scale) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(scale);
    if (places_ != nullptr && bits != scale_bits_) std::memset(places_.get(), 0, kBytes);
    scale_bits_ = bits;
    scale_ = scale;
  }

  // The text of vertex_coordinate(digits, scale, square) for the scale in use: the kept
  // one, else worked out (raising what the formula raises) and kept when its key can be.
  CoordinateText text(std::uint32_t digits, float square) {
    // A whole square 0..255 is the pattern of its own whole number (so not -0).
    if (!(square >= 0.0f && square <= static_cast<float>(kLastSquare))) [[unlikely]] {
      return worked_out_text(digits, scale_, square);
    }
    const auto whole = static_cast<std::uint32_t>(square);
    if (std::bit_cast<std::uint32_t>(static_cast<float>(whole)) != std::bit_cast<std::uint32_t>(square)) [[unlikely]] {
      return worked_out_text(digits, scale_, square);
    }
    if (places_ == nullptr) [[unlikely]] take_places();
    const std::uint32_t key = mixed(digits, whole);
    CoordinateText& place = places_[key >> (kKeyBits - kPlaceBits)];
    const auto tag = static_cast<std::uint16_t>(key & ((1u << (kKeyBits - kPlaceBits)) - 1));
    if (place.length != 0 && place.tag == tag) return place;
    CoordinateText made = worked_out_text(digits, scale_, square);
    made.tag = tag;
    place = made;
    return made;
  }

 private:
  static std::uint32_t mixed(std::uint32_t digits, std::uint32_t square) {
    return ((square << 17 | digits) * kMix) & kKeyMask;
  }

  // Zeroed pages from the system, made resident as texts are kept.
  void take_places() {
    void* const bytes = std::calloc(kPlaces, sizeof(CoordinateText));
    if (bytes == nullptr) throw std::bad_alloc();
    places_.reset(static_cast<CoordinateText*>(bytes));
  }

  struct Free {
    void operator()(CoordinateText* places) const { std::free(places); }
  };
  std::unique_ptr<CoordinateText[], Free> places_;
  std::uint32_t scale_bits_ = 0;
  float scale_ = 0.0f;
};

}  // namespace plenta
