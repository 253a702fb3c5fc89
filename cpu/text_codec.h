// UTF-8 and UTF-16, the program's one codec: the form's texts (UTF-16 in its definition) for
// X11, Wayland and fontconfig, which take UTF-8; a dump saved as UTF-16, read as UTF-8; and on
// Windows, names and arguments between the program's UTF-8 and the system's UTF-16. Header-only
// and needing nothing, so that the report, the window layer and every backend share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr char32_t FromSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// `code` (below 0x110000) in one to four bytes. A surrogate is written as its three bytes, as
// it stands: the UTF-16 side decides what a lone one becomes.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// What becomes of a surrogate without its other half. The form's texts keep it as its three
// bytes, so that a name the form gives reaches fontconfig unchanged; Windows' own conversion
// (WideCharToMultiByte), which cpureport's arguments went through, makes it U+FFFD.
enum class TLoneSurrogate { kAsItStands, kReplaced };

// The code point that starts at text[*pos], *pos moved past it. False for bytes that are not
// UTF-8 (a stray continuation byte, a lead byte short of its continuations, an overlong form, a
// surrogate, a code above U+10FFFF), *pos then past the longest start of a sequence they make,
// at least one byte, so that each such start is one error, as Unicode recommends.
inline bool DecodeUtf8(std::string_view text, size_t* pos, char32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte((*pos)++);
  if (lead < 0x80) {
    *code = lead;
    return true;
  }
  // The continuations each lead byte takes, and the range of its first, which rules out the
  // overlong forms, the surrogates and codes above U+10FFFF.
  int more = 0;
  unsigned low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return false;
  }
  char32_t c = lead & (0x3F >> more);
  for (; more > 0; --more, low = 0x80, high = 0xBF) {
    if (*pos == text.size() || byte(*pos) < low || byte(*pos) > high) return false;
    c = c << 6 | (byte((*pos)++) & 0x3F);
  }
  *code = c;
  return true;
}

namespace text_codec {

template <class Unit>
std::string Utf16ToUtf8(std::basic_string_view<Unit> text, TLoneSurrogate lone) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (IsHighSurrogate(c) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
      c = FromSurrogates(c, static_cast<char16_t>(text[++i]));
    } else if ((IsHighSurrogate(c) || IsLowSurrogate(c)) && lone == TLoneSurrogate::kReplaced) {
      c = kReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
  return out;
}

template <class Unit>
void AppendUtf16(std::basic_string<Unit>& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<Unit>(code);
  } else {
    out += static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
}

}  // namespace text_codec

inline std::string Utf16ToUtf8(std::u16string_view text,
                               TLoneSurrogate lone = TLoneSurrogate::kAsItStands) {
  return text_codec::Utf16ToUtf8(text, lone);
}
#ifdef _WIN32
// Windows' own UTF-16 (wchar_t is 16 bits there).
inline std::string Utf16ToUtf8(std::wstring_view text,
                               TLoneSurrogate lone = TLoneSurrogate::kAsItStands) {
  return text_codec::Utf16ToUtf8(text, lone);
}
#endif

// UTF-8 as UTF-16 (Unit char16_t, or wchar_t for Windows). What is not UTF-8 (DecodeUtf8 says
// what) becomes U+FFFD, as Windows' MultiByteToWideChar makes it since Vista (how many for a
// longer bad sequence it leaves undocumented: here one for each start of a sequence), and clears
// *valid, for callers that refuse it instead (a file name on Windows).
template <class Unit = char16_t>
std::basic_string<Unit> Utf8ToUtf16(std::string_view text, bool* valid = nullptr) {
  static_assert(sizeof(Unit) == 2, "UTF-16 has 16-bit units");
  std::basic_string<Unit> out;
  if (valid != nullptr) *valid = true;
  for (size_t pos = 0; pos < text.size();) {
    char32_t code = 0;
    if (!DecodeUtf8(text, &pos, &code)) {
      code = kReplacementCharacter;
      if (valid != nullptr) *valid = false;
    }
    text_codec::AppendUtf16(out, code);
  }
  return out;
}
