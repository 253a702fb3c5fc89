/*
 * Parses the text form of a form, nested "object NAME: CLASS ... end" blocks with one property a
 * line, into a tree of TDefinitionObject. A single forward pass does it by recursive descent:
 * ReadObject calls itself for children and ReadValue picks a reader by the value's first
 * character. All readers share one position, line number and message. Each returns false on
 * failure, which unwinds the whole descent, and ReadRoot then turns the message into an error with
 * its line.
 */
#include "FormDefinition.h"

#include <cctype>

namespace {

class TDefinitionReader {
 public:
  // The text is viewed, not copied, so it must outlive the reader.
  explicit TDefinitionReader(std::string_view text) : text_(text) {}

  bool ReadRoot(TDefinitionObject* root, std::string* error) {
    if (!ReadObject(root)) return Error(error);
    SkipBlank();
    // The comma operator records the message first and then returns what Error returns.
    if (pos_ != text_.size()) return Fail("text after the last 'end'"), Error(error);
    return true;
  }

 private:
  bool Error(std::string* error) {
    *error = "line " + std::to_string(line_) + ": " + message_;
    return false;
  }
  // Keeps the first message, which is the most specific: for #9999999999 ReadInteger's "number too
  // large" survives ReadString's own complaint. Returning false lets callers write "condition ||
  // Fail(...)".
  bool Fail(const std::string& message) {
    if (message_.empty()) message_ = message;
    return false;
  }

  // The only place that steps over a newline and counts it. Other readers must stop at '\n', or
  // the line numbers drift.
  void SkipBlank() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }
  // Takes '\r' too, so lines ending in CRLF pass AtLineEnd.
  void SkipSpaces() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool AtLineEnd() {
    SkipSpaces();
    return pos_ == text_.size() || text_[pos_] == '\n';
  }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  // Skips spaces first, unlike Peek, but not newlines, so a set has to close on the line it opens.
  bool Eat(char c) {
    SkipSpaces();
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }

  // A name, dotted for nested properties: Font.Height.
  std::string Word() {
    SkipSpaces();
    const size_t start = pos_;
    // Empty when no name starts here, which callers treat as an error. A leading dot does not
    // count: ".Height" gives an empty word.
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                   text_[pos_] == '_' || (text_[pos_] == '.' && pos_ > start)))
      ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  bool ReadObject(TDefinitionObject* object) {
    SkipBlank();
    object->line = line_;
    if (Word() != "object") return Fail("'object' expected");
    object->name = Word();
    if (object->name.empty() || !Eat(':')) return Fail("'object NAME: CLASS' expected");
    object->class_name = Word();
    if (object->class_name.empty() || !AtLineEnd()) return Fail("'object NAME: CLASS' expected");
    for (;;) {
      SkipBlank();
      // Remembered so that a nested "object" can be read again from its first word by the
      // recursive call. The line number needs no restoring, since Word never crosses a newline.
      const size_t line_start = pos_;
      const int line = line_;
      const std::string word = Word();
      if (word == "end") return AtLineEnd() || Fail("'end' stands alone on its line");
      if (word == "object") {
        pos_ = line_start;
        object->children.emplace_back();
        // The pointer to the new child stays good during the call, because the child adds only to
        // its own lists.
        if (!ReadObject(&object->children.back())) return false;
        continue;
      }
      if (word.empty()) return Fail(pos_ == text_.size() ? "'end' missing" : "property expected");
      TDefinitionValue value;
      value.line = line;
      if (!Eat('=')) return Fail("'=' expected after " + word);
      if (!ReadValue(&value)) return false;
      if (!AtLineEnd()) return Fail("one property a line");
      object->properties.emplace_back(word, value);
    }
  }

  bool ReadValue(TDefinitionValue* value) {
    SkipSpaces();
    if (Peek('\'') || Peek('#')) return ReadString(value);
    if (Peek('[')) return ReadSet(value);
    if (Peek('-') || (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))))
      return ReadInteger(value);
    value->kind = TDefinitionValue::kIdentifier;
    value->identifier = Word();
    return !value->identifier.empty() || Fail("value expected");
  }

  bool ReadInteger(TDefinitionValue* value) {
    value->kind = TDefinitionValue::kInteger;
    const bool negative = Peek('-');
    if (negative) ++pos_;
    int digits = 0;
    long long x = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Nine digits at most, leading zeros included, so 999999999 is the largest value and x
      // cannot overflow.
      if (++digits > 9) return Fail("number too large");
      x = x * 10 + (text_[pos_++] - '0');
    }
    value->integer = negative ? -x : x;
    // Catches a lone '-'.
    return digits > 0 || Fail("digits expected");
  }

  // 'quoted text' ('' is a quote) and #code characters, in any sequence.
  bool ReadString(TDefinitionValue* value) {
    value->kind = TDefinitionValue::kString;
    // Parts must touch: 'It''s'#10'x' is one string, It's, a newline and x. After a space the
    // string is over, and ReadObject then refuses the rest of the line.
    for (;;) {
      if (Peek('\'')) {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') return Fail("unterminated string");
          if (text_[pos_] == '\'') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              value->string += u'\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          // Quoted parts are ASCII here; anything else is written as #code.
          if (static_cast<unsigned char>(text_[pos_]) >= 0x80) return Fail("non-ASCII in quotes");
          value->string += static_cast<char16_t>(text_[pos_++]);
        }
      } else if (Peek('#')) {
        ++pos_;
        TDefinitionValue code;
        // ReadInteger accepts a minus sign, so #-1 is refused here. Each code adds one UTF-16
        // unit; a character above 0xFFFF takes two codes.
        if (!ReadInteger(&code) || code.integer < 0 || code.integer > 0xFFFF)
          return Fail("#code of 0 to 65535 expected");
        value->string += static_cast<char16_t>(code.integer);
      } else {
        return true;
      }
    }
  }

  bool ReadSet(TDefinitionValue* value) {
    value->kind = TDefinitionValue::kSet;
    ++pos_;
    // "[]" is an empty set. Past this point each comma needs a member after it, so "[a,]" fails.
    if (Eat(']')) return true;
    do {
      const std::string word = Word();
      if (word.empty()) return Fail("set member expected");
      value->set.push_back(word);
    } while (Eat(','));
    return Eat(']') || Fail("']' expected");
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string message_;
};

}  // namespace

// On success *error is left as it was. Properties and children are appended to *root, so pass an
// empty one; after a failure it holds whatever was read so far.
bool ParseFormDefinition(std::string_view text, TDefinitionObject* root, std::string* error) {
  return TDefinitionReader(text).ReadRoot(root, error);
}
