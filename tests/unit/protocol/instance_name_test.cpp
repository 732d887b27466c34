/*
 * Checks that parse_instance_name splits an mDNS full name into an instance label, a model, a
 * product and a channel count, and that product_from_model maps model text to a product. The table
 * test strips the service suffix once, and only when its letter case matches exactly. A label made
 * of a model, a hyphen and six hex digits then yields that model. Any other shape gives no model
 * and an empty unknown product. Each parse must log exactly one debug event with five named
 * fields, and invalid UTF-8 passes through as raw bytes.
 */
#include "protocol/instance_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log/log.hpp"

namespace vlz::protocol {

// Lets GoogleTest print a Product in failure messages as its product_debug text.
void PrintTo(const Product& product, std::ostream* os) { *os << product_debug(product); }

namespace {

// Only this exact text, in this letter case, comes off the end of a full name. The cases with
// _VELTRAN, _http._tcp or a missing dot keep the whole name as the label.
const std::string kSuffix = "._veltran._udp.local.";
using Kind = Product::Kind;

struct Case {
  std::string full_name;
  std::string label;
  // nullopt when the label lacks the model-hyphen-six-hex shape. Otherwise it is the text before
  // the hyphen as written, so mk8 stays lower case.
  std::optional<std::string> model;
  Product product;
  // Only VlMk8p expects 8 here; every other named or unknown product expects 0.
  std::uint64_t channels;
};

TEST(ParseInstanceName, EdgeCases) {
  const auto none = std::nullopt;
  // The same value as for "-123456", where the shape did match with an empty model, so only the
  // model field tells those two apart.
  const Product no_shape = Product::unknown("");
  const Case cases[] = {
      {"MK8-0A1B2C" + kSuffix, "MK8-0A1B2C", "MK8", Product::named(Kind::VlMk8p), 8},
      {"mk8-0a1b2c" + kSuffix, "mk8-0a1b2c", "mk8", Product::named(Kind::VlMk8p), 8},
      {"TZ4-ABCDEF" + kSuffix, "TZ4-ABCDEF", "TZ4", Product::named(Kind::VlTz4p), 0},
      {"PQ2-000000" + kSuffix, "PQ2-000000", "PQ2", Product::named(Kind::VlPq2), 0},
      {"NB-123abc" + kSuffix, "NB-123abc", "NB", Product::named(Kind::VlNb), 0},
      {"xz9-123456" + kSuffix, "xz9-123456", "xz9", Product::unknown("XZ9"), 0},
      {"MK8+-123456" + kSuffix, "MK8+-123456", "MK8+", Product::unknown("MK8+"), 0},
      {"-123456" + kSuffix, "-123456", "", Product::unknown(""), 0},
      // Upper-casing may lengthen a character: ß becomes SS.
      {"ß-123456" + kSuffix, "ß-123456", "ß", Product::unknown("SS"), 0},
      {"MK8-0A1B2" + kSuffix, "MK8-0A1B2", none, no_shape, 0},
      {"MK8-0A1B2C3" + kSuffix, "MK8-0A1B2C3", none, no_shape, 0},
      {"MK8-0A1B2G" + kSuffix, "MK8-0A1B2G", none, no_shape, 0},
      {"MK8-12-456" + kSuffix, "MK8-12-456", none, no_shape, 0},
      {"MK8" + kSuffix, "MK8", none, no_shape, 0},
      // Six bytes, three characters.
      {"MK8-\xC3\xA9\xC3\xA9\xC3\xA9" + kSuffix, "MK8-\xC3\xA9\xC3\xA9\xC3\xA9", none, no_shape, 0},
      // No suffix, or one that differs in letter case or type: the whole name is the label.
      {"MK8-0A1B2C", "MK8-0A1B2C", "MK8", Product::named(Kind::VlMk8p), 8},
      {"MK8-0A1B2C._VELTRAN._udp.local.", "MK8-0A1B2C._VELTRAN._udp.local.", none, no_shape, 0},
      {"MK8-0A1B2C._http._tcp.local.", "MK8-0A1B2C._http._tcp.local.", none, no_shape, 0},
      {"MK8-0A1B2C_veltran._udp.local.", "MK8-0A1B2C_veltran._udp.local.", none, no_shape, 0},
      // The suffix comes off once.
      {"MK8-0A1B2C" + kSuffix + kSuffix, "MK8-0A1B2C" + kSuffix, none, no_shape, 0},
      {kSuffix, "", none, no_shape, 0},
      {kSuffix.substr(1), kSuffix.substr(1), none, no_shape, 0},
      {"", "", none, no_shape, 0},
  };
  for (const Case& c : cases) {
    // Names the failing full name, since every case shares one block of assertions.
    SCOPED_TRACE(c.full_name);
    const ParsedInstanceName parsed = parse_instance_name(c.full_name);
    EXPECT_EQ(parsed.instance_label, c.label);
    EXPECT_EQ(parsed.model, c.model);
    EXPECT_EQ(parsed.product, c.product);
    EXPECT_EQ(parsed.channels, c.channels);
  }
}

TEST(ParseInstanceName, KeepsInvalidUtf8AsBytes) {
  const std::string label = "\xFF\xC3-12ab56";
  log::ScopedCapture capture("trace");
  const ParsedInstanceName parsed = parse_instance_name(label + kSuffix);
  EXPECT_EQ(parsed.instance_label, label);
  // The model is the raw bytes before the hyphen, with no UTF-8 check; "12ab56" is six hex digits,
  // so the shape matches.
  EXPECT_EQ(parsed.model, std::optional<std::string>("\xFF\xC3"));
  // Upper-casing leaves ill-formed bytes as they are.
  EXPECT_EQ(parsed.product, Product::unknown("\xFF\xC3"));
  EXPECT_EQ(parsed.channels, 0u);

  const auto events = capture.with_message("Parsed mDNS instance name");
  ASSERT_EQ(events.size(), 1u);
  for (const char* field : {"fullname", "instance_label", "model", "product", "channels"}) {
    // Only the presence of each field is checked here, not how the ill-formed bytes are rendered
    // into it.
    EXPECT_TRUE(events[0].field(field).has_value()) << field;
  }
}

TEST(ParseInstanceName, LogsOneDebugEventWithItsFields) {
  struct LogCase {
    std::string full_name;
    const char* label;
    const char* model;
    const char* product;
    const char* channels;
  };
  const LogCase cases[] = {
      {"mk8-0a1b2c" + kSuffix, "mk8-0a1b2c", R"(Some("mk8"))", "VlMk8p", "8"},
      {"xz9-123456" + kSuffix, "xz9-123456", R"(Some("xz9"))", R"(Unknown("XZ9"))", "0"},
      {"MK8" + kSuffix, "MK8", "None", R"(Unknown(""))", "0"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.full_name);
    // A fresh capture per case, filtered to debug on the protocol target, so events from earlier
    // cases are never counted.
    log::ScopedCapture capture("vl_zaderivezu::protocol=debug");
    (void)parse_instance_name(c.full_name);
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    const log::CapturedEvent& e = events[0];
    EXPECT_EQ(e.level, log::Level::Debug);
    EXPECT_EQ(e.target, "vl_zaderivezu::protocol");
    EXPECT_EQ(e.message, "Parsed mDNS instance name");
    // Field order is fixed: fullname, instance_label, model, product, channels.
    ASSERT_EQ(e.fields.size(), 5u);
    EXPECT_EQ(e.fields[0], (std::pair<std::string, std::string>("fullname", c.full_name)));
    EXPECT_EQ(e.fields[1], (std::pair<std::string, std::string>("instance_label", c.label)));
    // model is rendered as Some("…") or None, and product as its product_debug text.
    EXPECT_EQ(e.fields[2], (std::pair<std::string, std::string>("model", c.model)));
    EXPECT_EQ(e.fields[3], (std::pair<std::string, std::string>("product", c.product)));
    EXPECT_EQ(e.fields[4], (std::pair<std::string, std::string>("channels", c.channels)));
  }
}

// Matching compares the whole upper-cased string. "Mk8" and "nb" match; a trailing space or the
// bare prefix "MK" do not. The unknown keeps the upper-cased text, so "straße" becomes "STRASSE"
// and the \xFF byte stays between upper-cased letters.
TEST(ProductFromModel, ComparesTheWholeUpperCasedText) {
  EXPECT_EQ(product_from_model("Mk8"), Product::named(Kind::VlMk8p));
  EXPECT_EQ(product_from_model("nb"), Product::named(Kind::VlNb));
  EXPECT_EQ(product_from_model("MK8 "), Product::unknown("MK8 "));
  EXPECT_EQ(product_from_model("MK"), Product::unknown("MK"));
  EXPECT_EQ(product_from_model("straße"), Product::unknown("STRASSE"));
  EXPECT_EQ(product_from_model("ß\xFFnb"), Product::unknown("SS\xFFNB"));
}

}  // namespace
}  // namespace vlz::protocol
