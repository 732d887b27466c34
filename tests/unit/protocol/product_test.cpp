/*
 * Checks the JSON text, debug text and channel count of each kind of Product. Named kinds are
 * written as a bare string and unknown ones as an object with an Unknown member. Quotes and
 * backslashes are escaped in both texts, and only VlMk8p has channels.
 */
#include "protocol/product.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vlz::protocol {
namespace {

using Kind = Product::Kind;

struct Case {
  Product product;
  const char* json;
  const char* debug;
  std::uint64_t channels;
};

TEST(Product, JsonDebugAndChannelCount) {
  const Case cases[] = {
      {Product::named(Kind::VlMk8p), R"("VlMk8p")", "VlMk8p", 8},
      {Product::named(Kind::VlTz4p), R"("VlTz4p")", "VlTz4p", 0},
      {Product::named(Kind::VlPq2), R"("VlPq2")", "VlPq2", 0},
      {Product::named(Kind::VlNb), R"("VlNb")", "VlNb", 0},
      {Product::unknown("XZ9"), R"({"Unknown":"XZ9"})", R"(Unknown("XZ9"))", 0},
      {Product::unknown(""), R"({"Unknown":""})", R"(Unknown(""))", 0},
      {Product::unknown(R"(A"B\C)"), R"({"Unknown":"A\"B\\C"})", R"(Unknown("A\"B\\C"))", 0},
      {Product::unknown("ÄÖ"), R"({"Unknown":"ÄÖ"})", R"(Unknown("ÄÖ"))", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    std::string text;
    json::Writer writer(text);
    product_json(writer, c.product);
    EXPECT_EQ(text, c.json);
    EXPECT_EQ(product_debug(c.product), c.debug);
    EXPECT_EQ(channel_count(c.product), c.channels);
  }
}

TEST(Product, JsonStaysValidForBrokenText) {
  std::string text;
  json::Writer writer(text);
  product_json(writer, Product::unknown("A\xFF"));
  // The \xFF byte becomes U+FFFD (EF BF BD), so the JSON stays valid UTF-8.
  EXPECT_EQ(text, "{\"Unknown\":\"A\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vlz::protocol
