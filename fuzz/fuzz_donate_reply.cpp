// Feeds arbitrary bytes to the donation service's reply handling, both as the
// scrambled answer and as already decoded text: the options must stay usable
// (an interval of at least 1) and a replaced text must be a piece of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "donate/donate_reply.h"
#include "donate/donate_texts.h"

namespace {

using namespace pictavo;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Apply(std::string_view decoded) {
  DonateOptions options;
  DonateTexts texts;
  const DonateTexts builtIn;
  const bool applied = ApplyDonateReply(decoded, options, texts);
  Check(options.Interval >= 1);
  Check(options.Wait >= 0 && options.Wait <= 999);
  for (int row = 0; row < DonateTexts::kLanguageCount; ++row) {
    for (DonateText id : {DonateText::Hello, DonateText::Message, DonateText::Note}) {
      const std::string& text = texts.Text(row, id);
      if (text == builtIn.Text(row, id)) continue;
      Check(applied && decoded.find(text) != std::string_view::npos);
    }
    Check(texts.Text(row, DonateText::DonateCaption) ==
          builtIn.Text(row, DonateText::DonateCaption));
  }
  // Interval 1 makes every count due.
  Check(IsReminderDue(static_cast<int>(decoded.size()), 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = DecodeDonateReply(input, "pIctAv0k");
  Check(decoded == input || decoded.size() == (size >= 2 ? (size - 2) / 2 : 0));
  Apply(decoded);
  Apply(input);
  return 0;
}
