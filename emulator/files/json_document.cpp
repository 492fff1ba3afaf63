/*
 * Parses JSON text into a document through the library's event interface, so that each float is
 * re-read from its own text by numberFromText, falling back to the library's double only when that
 * yields none. DocumentBuilder keeps a stack of pointers to the open containers; each value goes
 * into the innermost one, or becomes the root when none is open. A parse error records a described
 * fault and stops the parse, leaving the document as far as it got.
 */
#include "files/json_document.h"

#include "files/json_numbers.h"

#include <string>
#include <utility>
#include <vector>

namespace hostemu {
namespace {

using Json = nlohmann::json;

// Builds the document from the library's events, as its own parser does.
class DocumentBuilder : public nlohmann::json_sax<Json> {
 public:
  DocumentBuilder(std::string_view text, JsonDocumentRead &result) : text_(text), result_(result) {}

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t &text) override {
    // The library has refused what does not fit a double by now.
    return add(Json(numberFromText(text).value_or(value)));
  }
  bool string(string_t &value) override { return add(Json(std::move(value))); }
  bool binary(binary_t &value) override { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t &value) override {
    key_ = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) override {
    result_.fault = describeJsonFault(error, text_, position);
    return false;
  }

 private:
  // Returns where the value now lives so that open can push it; the pointers on the stack stay
  // valid because only the innermost open container ever gains members.
  Json *place(Json value) {
    if (open_.empty()) {
      result_.document = std::move(value);
      return &result_.document;
    }
    Json &container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    // An object's member takes its name from the last key event; a repeated name replaces the
    // earlier value.
    return &(container[key_] = std::move(value));
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::string_view text_;
  JsonDocumentRead &result_;
  std::vector<Json *> open_;
  std::string key_;
};

}  // namespace

JsonDocumentRead parseJsonDocument(std::string_view text) {
  JsonDocumentRead result;
  DocumentBuilder builder(text, result);
  // A failed parse that recorded no fault still gets one, placed at the start of the text.
  if (!Json::sax_parse(text.begin(), text.end(), &builder) && !result.fault)
    result.fault = JsonFault{"line 1, column 1", "not valid JSON"};
  return result;
}

}  // namespace hostemu
