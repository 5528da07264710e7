#pragma once

#include <string>
#include <string_view>

#include "donate/donate_texts.h"

namespace pictavo {

// How the automatic reminder behaves; the service may change all of it.
struct DonateOptions {
  bool Enabled = true;  // the automatic reminder runs at all
  bool Strict = false;  // "I have donated" closes only after "Donate" was clicked
  int Interval = 10;    // every Interval-th counted conversion; at least 1
  int Wait = 60;        // seconds "I have donated" stays disabled
};

// Unscrambles the service's reply with the shared key. A reply that does not
// start with two hexadecimal digits, or holds a pair that is not one, comes
// back unchanged; a last unpaired character is ignored. An empty key cannot
// decode anything, so the reply comes back unchanged then too.
std::string DecodeDonateReply(std::string_view reply, std::string_view key);

// Applies a decoded reply: "donate" (any case), the switch, the strict flag, a
// two-digit interval, a three-digit wait, then "|"-separated records
// "<language><one separator>hello^message^note". Returns false, changing
// nothing, when the reply does not start with "donate".
bool ApplyDonateReply(std::string_view decoded, DonateOptions& options, DonateTexts& texts);

// Whether the automatic reminder comes up at this count of earlier counted
// conversions: (count - 1) mod interval == 0, remainder signed as the dividend.
bool IsReminderDue(int count, int interval);

}  // namespace pictavo
