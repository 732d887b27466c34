#pragma once
// The owned tree that the JSON reader builds: object members in document order with duplicate
// keys kept, numbers in the kind their literal had, strings unescaped UTF-8, and for every value
// the place in the text where the reader stood after reading it.
// Immutable once built; safe to read from several threads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vlz::json {

namespace detail {
class TreeBuilder;
}  // namespace detail

// 1-based line and byte column of the last byte the reader had consumed.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

struct Member;

class Value {
 public:
  enum class Kind : std::uint8_t {
    Null,
    Bool,
    Signed,    // an integer literal with a minus sign that fits in 64 bits
    Unsigned,  // an integer literal without a minus sign that fits in 64 bits
    Float,     // a literal with a fraction or an exponent, or an integer beyond 64 bits
    String,
    Array,
    Object,
  };

  Value() = default;

  Kind kind() const;
  Position position() const { return position_; }

  bool is_null() const { return kind() == Kind::Null; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors for the matching kind only.
  bool as_bool() const { return std::get<bool>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  // Any number kind, converted to the nearest double.
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const std::vector<Value>& items() const { return std::get<std::vector<Value>>(data_); }
  const std::vector<Member>& members() const { return std::get<std::vector<Member>>(data_); }

  // For a Float written as an integer literal too large for 64 bits: that literal; else empty.
  std::string_view big_integer_literal() const;

 private:
  friend class detail::TreeBuilder;

  struct BigInteger {
    std::string literal;
    double value;
  };
  using Data = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, BigInteger,
                            std::string, std::vector<Value>, std::vector<Member>>;

  // Defined out of line: here Member is still incomplete.
  Value(Data data, Position position);

  Data data_;
  Position position_;
};

struct Member {
  std::string key;
  Position key_position;  // after the key's closing quote
  Value value;
};

}  // namespace vlz::json
