/*
 * Parses an mDNS service instance name into a label, model, product and channel count.
 * parse_instance_name first removes a trailing dot plus service type. model_of_label then splits
 * the label at its first dash and accepts it only when exactly six ASCII hex digits follow.
 * Accepted models go through product_from_model, which upper-cases them before matching the known
 * tokens. A label without that shape keeps the defaults: no model, an unknown product with empty
 * text, and zero channels.
 */
#include "protocol/instance_name.hpp"

#include <array>
#include <utility>

#include "log/log.hpp"
#include "util/constants.hpp"
#include "util/unicode.hpp"

namespace vlz::protocol {
namespace {

constexpr const char* kTarget = "vl_zaderivezu::protocol";
constexpr std::size_t kSerialDigits = 6;

bool is_ascii_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string_view strip_service_suffix(std::string_view full_name) {
  // The suffix is the dot plus the service type. A name that is too short, or that ends otherwise,
  // is returned whole as the label.
  constexpr std::size_t kSuffixLength = 1 + kDeviceServiceType.size();
  if (full_name.size() < kSuffixLength) return full_name;
  const std::string_view tail = full_name.substr(full_name.size() - kSuffixLength);
  if (tail.front() != '.' || tail.substr(1) != kDeviceServiceType) return full_name;
  return full_name.substr(0, full_name.size() - kSuffixLength);
}

// The model part of a label shaped "<model>-<six ASCII hex digits>", or nullopt.
std::optional<std::string_view> model_of_label(std::string_view label) {
  // Only the first dash counts, so "AB-CD-123456" leaves "CD-123456", nine characters, and gives
  // nullopt.
  const auto dash = label.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view digits = label.substr(dash + 1);
  if (digits.size() != kSerialDigits) return std::nullopt;
  for (const char c : digits) {
    if (!is_ascii_hex_digit(c)) return std::nullopt;
  }
  return label.substr(0, dash);
}

}  // namespace

Product product_from_model(std::string_view model) {
  static constexpr std::array<std::pair<std::string_view, Product::Kind>, 4> kTokens{{
      {"MK8", Product::Kind::VlMk8p},
      {"TZ4", Product::Kind::VlTz4p},
      {"PQ2", Product::Kind::VlPq2},
      {"NB", Product::Kind::VlNb},
  }};
  // Upper-cased first, so "mk8" matches "MK8". An unmatched model keeps its upper-cased text in
  // the unknown product.
  std::string upper = unicode::to_upper(model);
  for (const auto& [token, kind] : kTokens) {
    if (upper == token) return Product::named(kind);
  }
  return Product::unknown(std::move(upper));
}

ParsedInstanceName parse_instance_name(std::string_view full_name) {
  const std::string_view label = strip_service_suffix(full_name);
  ParsedInstanceName parsed{
      .instance_label = std::string(label), .model = std::nullopt, .product = Product::unknown({}), .channels = 0};
  if (const auto model = model_of_label(label)) {
    parsed.model = std::string(*model);
    parsed.product = product_from_model(*model);
    // Set only when a model parsed, so zero channels marks a name with no recognised shape.
    parsed.channels = channel_count(parsed.product);
  }
  // Each service's name is parsed again whenever it is resolved again: held to a rate per name.
  VLZ_DEBUG_PER_SOURCE(full_name, kTarget, "Parsed mDNS instance name", {"fullname", full_name},
                       {"instance_label", parsed.instance_label}, {"model", log::debug(parsed.model)},
                       {"product", product_debug(parsed.product)}, {"channels", parsed.channels});
  return parsed;
}

}  // namespace vlz::protocol
