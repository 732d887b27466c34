/*
 * Turns a Product into its channel count, name, JSON and log text: named kinds go through
 * variant_name, and only Unknown carries its stored text, into a one-member JSON object or a
 * quoted debug string.
 */
#include "protocol/product.hpp"

#include "log/log.hpp"

namespace vlz::protocol {

// Unknown and every other kind but VlMk8p get 0.
std::uint64_t channel_count(const Product& product) { return product.kind == Product::Kind::VlMk8p ? 8 : 0; }

std::string_view variant_name(Product::Kind kind) {
  switch (kind) {
    case Product::Kind::VlMk8p:
      return "VlMk8p";
    case Product::Kind::VlTz4p:
      return "VlTz4p";
    case Product::Kind::VlPq2:
      return "VlPq2";
    case Product::Kind::VlNb:
      return "VlNb";
    case Product::Kind::Unknown:
      break;
  }
  // Also reached by a Kind value outside the enumerators.
  return "Unknown";
}

void product_json(json::Writer& writer, const Product& product) {
  if (product.kind != Product::Kind::Unknown) {
    writer.string(variant_name(product.kind));
    return;
  }
  // Lossy: the JSON stays valid whatever bytes the text holds.
  writer.begin_object().key("Unknown").string_lossy(product.unknown_text).end_object();
}

std::string product_debug(const Product& product) {
  if (product.kind != Product::Kind::Unknown) return std::string(variant_name(product.kind));
  return "Unknown(" + log::debug(std::string_view(product.unknown_text)) + ")";
}

}  // namespace vlz::protocol
