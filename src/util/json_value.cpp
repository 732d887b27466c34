/*
 * Gives the variant-backed Value its out-of-line parts: the kind reported for each stored
 * alternative, the conversion of any number to double, and the kept text of oversized integer
 * literals.
 */
#include "util/json_value.hpp"

#include <type_traits>
#include <utility>

namespace vlz::json {

Value::Value(Data data, Position position) : data_(std::move(data)), position_(position) {}

Value::Kind Value::kind() const {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return Kind::Null;
        if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
        if constexpr (std::is_same_v<T, std::int64_t>) return Kind::Signed;
        if constexpr (std::is_same_v<T, std::uint64_t>) return Kind::Unsigned;
        // A BigInteger reports Float too, so big_integer_literal is the only way to tell it from a
        // literal with a fraction or exponent.
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, BigInteger>) return Kind::Float;
        if constexpr (std::is_same_v<T, std::string>) return Kind::String;
        if constexpr (std::is_same_v<T, std::vector<Value>>) return Kind::Array;
        if constexpr (std::is_same_v<T, std::vector<Member>>) return Kind::Object;
      },
      data_);
}

double Value::as_double() const {
  if (const auto* v = std::get_if<double>(&data_)) return *v;
  if (const auto* v = std::get_if<BigInteger>(&data_)) return v->value;
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*v);
  // Any non-number kind reaches std::get here, which throws std::bad_variant_access.
  return static_cast<double>(std::get<std::uint64_t>(data_));
}

std::string_view Value::big_integer_literal() const {
  const auto* v = std::get_if<BigInteger>(&data_);
  // The view points into this Value and lasts only as long as it does.
  return v ? std::string_view(v->literal) : std::string_view();
}

}  // namespace vlz::json
