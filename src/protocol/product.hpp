#pragma once
// The kind of a device, as its DNS-SD instance name tells it. A plain value that owns its text.
// Thread-safe as any value.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "util/json_writer.hpp"

namespace vlz::protocol {

struct Product {
  enum class Kind : std::uint8_t { VlMk8p, VlTz4p, VlPq2, VlNb, Unknown };

  Kind kind = Kind::Unknown;
  // The upper-cased model text of an Unknown product (possibly empty); empty for the others.
  std::string unknown_text;

  static Product named(Kind kind) { return Product{kind, {}}; }
  static Product unknown(std::string text) { return Product{Kind::Unknown, std::move(text)}; }

  bool operator==(const Product&) const = default;
};

// Only the eight-channel converter gets channel strips.
std::uint64_t channel_count(const Product& product);

// "VlMk8p", "VlTz4p", "VlPq2", "VlNb" or "Unknown".
std::string_view variant_name(Product::Kind kind);

// "VlMk8p" as a JSON string, or {"Unknown":"TEXT"}.
void product_json(json::Writer& writer, const Product& product);

// The form log events show: VlMk8p, or Unknown("TEXT") with the text quoted and escaped.
std::string product_debug(const Product& product);

}  // namespace vlz::protocol
