#include "util/json_reader.hpp"

#include <nlohmann/json.hpp>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "util/json_syntax_error.hpp"

namespace vlz::json {
namespace detail {
namespace {

// Where the parser stands in the text. nlohmann's SAX interface reports no positions, so the
// parser reads through TrackingIterator, which moves this cursor along. Owned by one parse call.
struct Cursor {
  explicit Cursor(const char* text) : begin(text), at(text), line_start(text), previous_line_start(text) {}

  // After the last byte read.
  Position position() const { return {line, static_cast<std::size_t>(at - line_start)}; }

  // Before the last byte read (the start of the text when nothing was read).
  Position position_before_last() const {
    if (at == begin) return position();
    if (at[-1] == '\n') return {line - 1, static_cast<std::size_t>(at - 1 - previous_line_start)};
    return {line, static_cast<std::size_t>(at - 1 - line_start)};
  }

  const char* begin;
  const char* at;
  const char* line_start;
  const char* previous_line_start;
  std::size_t line = 1;
};

// The input iterator nlohmann reads from: a byte pointer that updates the cursor as it advances.
// Owned by one parse call.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* p, Cursor* cursor) : p_(p), cursor_(cursor) {}

  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    if (*p_ == '\n') {
      cursor_->previous_line_start = cursor_->line_start;
      cursor_->line_start = p_ + 1;
      ++cursor_->line;
    }
    cursor_->at = ++p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) { return a.p_ == b.p_; }

 private:
  const char* p_;
  Cursor* cursor_;
};

}  // namespace

// Builds the tree from nlohmann's SAX events. Owned by one parse call.
class TreeBuilder {
 public:
  TreeBuilder(const Cursor& cursor, std::size_t max_depth) : cursor_(cursor), max_depth_(max_depth) {}

  bool null() { return add(Value::Data(std::monostate{}), cursor_.position()); }
  bool boolean(bool v) { return add(v, cursor_.position()); }
  bool number_integer(std::int64_t v) { return add(v, number_position()); }
  bool number_unsigned(std::uint64_t v) { return add(v, number_position()); }
  bool number_float(double v, const std::string& literal) {
    // The lexer reads an integer too large for 64 bits as a double; keep what was written.
    if (literal.find_first_not_of("-0123456789") == std::string::npos) {
      return add(Value::BigInteger{literal, v}, number_position());
    }
    return add(v, number_position());
  }
  bool string(std::string& v) { return add(std::move(v), cursor_.position()); }
  bool binary(nlohmann::json::binary_t&) { return false; }  // only the binary formats have these

  bool start_object(std::size_t) { return open(std::vector<Member>()); }
  bool key(std::string& k) {
    key_ = std::move(k);
    key_position_ = cursor_.position();
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(std::vector<Value>()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    const bool in_array = !open_.empty() && open_.back()->is_array();
    const bool in_empty_array = in_array && open_.back()->items().empty();
    SyntaxError syntax =
        syntax_error(e.what(), e.id, {complete_, in_array, in_empty_array, last_byte_is('\0')});
    // A bad byte that is a line feed belongs to the line it ends, not to the next one.
    const Position at =
        syntax.bad_byte_read && last_byte_is('\n') ? cursor_.position_before_last() : cursor_.position();
    error_ = Error(std::move(syntax.message), at);
    return false;
  }

  Result<Value, Error> finish(bool parsed) {
    if (error_) return fail(std::move(*error_));
    if (!parsed || !complete_) return fail(Error("expected value", cursor_.position()));
    // nlohmann ends the text at a NUL byte; JSON has no such rule.
    if (last_byte_is('\0')) return fail(Error("trailing characters", cursor_.position()));
    return std::move(root_);
  }

 private:
  bool last_byte_is(char c) const { return cursor_.at != cursor_.begin && cursor_.at[-1] == c; }

  // A number's lexer reads one byte past it, unless the text ends there; numbers end in a digit.
  Position number_position() const {
    if (cursor_.at != cursor_.begin && (cursor_.at[-1] < '0' || cursor_.at[-1] > '9')) {
      return cursor_.position_before_last();
    }
    return cursor_.position();
  }

  // Appends to the innermost open container, or becomes the root.
  Value& place(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return root_;
    }
    Value& parent = *open_.back();
    if (auto* items = std::get_if<std::vector<Value>>(&parent.data_)) {
      return items->emplace_back(std::move(v));
    }
    auto& members = std::get<std::vector<Member>>(parent.data_);
    return members.emplace_back(Member{std::move(key_), key_position_, std::move(v)}).value;
  }

  bool add(Value::Data data, Position position) {
    place(Value(std::move(data), position));
    complete_ = open_.empty();
    return true;
  }

  // Only the innermost open container grows, so pointers to the outer ones stay valid.
  bool open(Value::Data container) {
    if (open_.size() >= max_depth_) {
      error_ = Error("recursion limit exceeded", cursor_.position());
      return false;
    }
    open_.push_back(&place(Value(std::move(container), {})));
    return true;
  }

  bool close() {
    open_.back()->position_ = cursor_.position();
    open_.pop_back();
    complete_ = open_.empty();
    return true;
  }

  const Cursor& cursor_;
  const std::size_t max_depth_;
  Value root_;
  std::vector<Value*> open_;
  std::string key_;
  Position key_position_;
  bool complete_ = false;
  std::optional<Error> error_;
};

}  // namespace detail

Result<Value, Error> parse(std::string_view text, std::size_t max_depth) {
  // RFC 8259 lets a reader skip a byte order mark, and nlohmann does; our texts never carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(Error("expected value", {1, 1}));
  detail::Cursor cursor(text.data());
  detail::TreeBuilder builder(cursor, max_depth);
  const bool parsed =
      nlohmann::json::sax_parse(detail::TrackingIterator(text.data(), &cursor),
                                detail::TrackingIterator(text.data() + text.size(), &cursor), &builder);
  return builder.finish(parsed);
}

}  // namespace vlz::json
