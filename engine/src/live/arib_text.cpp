#include "live/arib_text.h"

// The library's headers declare C functions without a C++ guard.
extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}

#include <memory>
#include <vector>

#include "plat/text.h"

namespace zantsim::live {
namespace {

struct InstanceDeleter {
  void operator()(arib_instance_t* p) const { arib_instance_destroy(p); }
};

// The library reports what it could not decode through this callback; the
// caller gets the text that could be decoded, so the messages are dropped.
void ignoreMessage(void*, const char*) {}

}  // namespace

std::u16string decodeAribText(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return {};
  if (length > kMaxAribTextBytes) length = kMaxAribTextBytes;
  // One instance per call: the decoder keeps state (designations, shifts)
  // that must not leak from one field into the next, and callers on
  // different threads never share one.
  std::unique_ptr<arib_instance_t, InstanceDeleter> instance(arib_instance_new(nullptr));
  if (!instance) return {};
  arib_register_messages_callback(instance.get(), ignoreMessage);
  arib_decoder_t* decoder = arib_get_decoder(instance.get());
  if (decoder == nullptr) return {};
  arib_initialize_decoder(decoder);
  // A character of the input becomes at most a few bytes of UTF-8 (macro
  // and gaiji characters expand to a handful of characters).
  std::vector<char> utf8(length * 16 + 16);
  const size_t written = arib_decode_buffer(decoder, data, length, utf8.data(), utf8.size() - 1);
  arib_finalize_decoder(decoder);
  const size_t n = written < utf8.size() ? written : utf8.size() - 1;
  std::u16string text = plat::utf8ToUtf16(std::string_view(utf8.data(), n));
  // The decoder gives the alphanumeric set in full-width forms (and its space
  // as the ideographic space) whatever the character size; lists and the
  // status line show names as receivers do, with ASCII letters and digits.
  for (char16_t& c : text) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFF01 + 0x21);
    else if (c == 0x3000) c = u' ';
  }
  return text;
}

}  // namespace zantsim::live
